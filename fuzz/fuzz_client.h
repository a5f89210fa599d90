#pragma once
// A whole client for the fuzz targets that reach what the composition root wires together: every
// form and handler of a started client (the login window showing, not signed in), in a program
// folder of its own seeded with the default one, its sounds going to ALSA's null device.
//
// Made once per process (a client takes far longer to make than an input to run), in a folder in
// memory where the system has one; after each
// input reset() closes what the input opened, so that inputs stay independent and the windows
// they open do not pile up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include "fuzz_options.h"
#include "app/quorvale_app.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/chat/chat_frm.h"
#include "core/startup/load_frm.h"
#include "irc/irc_windows.h"
#include "platform/exception.h"
#include "support/copy_tree.h"

// Qt's font machinery (Qt, fontconfig, freetype, harfbuzz) and ALSA keep caches that are still
// held when the leak check runs at exit; allocations made by our own code are never matched here.
// (Each target is one source file, so this is defined once per program.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n"
           "leak:libasound.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::KeptStateFlagsUnlessAsked(argc, argv);
    return 0;
}

namespace fuzzing {

// How long a target waits for what must happen before it calls it a fault: a bound on a hang
// only, so that a replay on a busy machine never fails for being slow (a wait that is met
// returns at once).
constexpr int MustHappenMs = 60000;

// Runs the event loop until done() or about ms milliseconds have passed; whether done().
template <typename Done>
bool runUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// What a peer (a server, a partner, another program) sends: the bytes written to its end of a
// connection in pieces of step bytes (maxPieces at most), the client reading between them;
// what the client sends back is read and dropped. each() runs after every piece.
template <typename Socket, typename Each>
void writeInPieces(Socket& socket, const std::uint8_t* data, std::size_t size, std::size_t step,
                   std::size_t maxPieces, Each each)
{
    step = std::max(step, (size + maxPieces - 1) / maxPieces);
    for (std::size_t at = 0; at < size && socket.state() == Socket::ConnectedState; at += step) {
        socket.write(reinterpret_cast<const char*>(data + at), static_cast<qint64>(std::min(step, size - at)));
        socket.flush();
        QCoreApplication::processEvents();
        // (readAll() on an empty socket still makes a buffer of a read's size.)
        if (socket.bytesAvailable() > 0)
            socket.readAll();
        each();
    }
}

class WholeClient {
public:
    // listenForMessages: the client takes the user's message socket (in the folder's runtime
    // folder, so that it is the client's own).
    explicit WholeClient(bool listenForMessages = false)
    {
        testsupport::copyTree(QStringLiteral(QUORVALE_DEFAULT_FOLDER), m_folder.path());
        const QString runtime = m_folder.path() + QStringLiteral("/run");
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        qputenv("QUORVALE_HOME", m_folder.path().toLocal8Bit());
        if (!qEnvironmentVariableIsSet("QUORVALE_PCM"))
            qputenv("QUORVALE_PCM", "null");
        app::StartupOptions options;
        options.programFolder = m_folder.path();
        options.terminate = [] {};
        options.openUrl = [](const std::string&) {};
        options.listenForMessages = listenForMessages;
        m_app = std::make_unique<app::QuorvaleApp>(std::move(options));
        m_app->Start();
        // The splash window's time is up: the remaining forms are made and the login window
        // shows.
        if (!QMetaObject::invokeMethod(m_app->loadFrm()->Timer, "timeout", Qt::DirectConnection))
            std::abort();
        QCoreApplication::processEvents();
    }

    app::QuorvaleApp& app() { return *m_app; }
    core::TMainFrm& main() { return *m_app->mainFrm(); }
    QString folder() const { return m_folder.path(); }

    // Closes the conversation windows (unless told to keep them) and the dialogs and message
    // boxes an input opened, and deletes what waits for deletion.
    void reset(bool closeChats = true)
    {
        if (closeChats)
            m_app->chatWindows()->CloseAllChats();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible() && !isForm(dialog))
                dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // What the input posted is handled now: a target that never turns the event loop would
        // otherwise let posted events pile up, and every object deleted later searches them.
        QCoreApplication::sendPostedEvents();
    }

    // The IRC channel and private windows an input left open stay for the next input, as a
    // user's windows outlive a reconnect, with their boards emptied: the first keep of them
    // (the oldest); the others are closed as the user would close them.
    void keepIrcWindows(std::size_t keep)
    {
        const std::vector<conversations::TChat*> windows = m_app->ircWindows()->windows();
        for (std::size_t i = 0; i < windows.size(); ++i) {
            conversations::TChat* chat = windows[i];
            if (i >= keep)
                chat->close();
            else if (chat->BoardRecordsShown() > 0 || chat->RenderPending())
                chat->ClearMessages();
        }
    }

private:
    bool isForm(const QWidget* widget) const
    {
        for (const QWidget* form : m_app->forms())
            if (form == widget)
                return true;
        return false;
    }

    // The program folder is kept in memory where the system offers a memory file system: the
    // client syncs what it writes (settings, archives, profiles) to the disk, which on a disk
    // costs more than the rest of an input.
    static QString scratchRoot()
    {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        return shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    }

    QTemporaryDir m_folder{scratchRoot() + QStringLiteral("/quorvale-fuzz-XXXXXX")};
    std::unique_ptr<app::QuorvaleApp> m_app;
};

// The application object and the client, made on the first call.
inline WholeClient& wholeClient(bool listenForMessages = false)
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* application = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)application;
    // Only bad input may fail; anything else reported is a fault.
    // The client lives to the end of the process (its windows go after Qt's own teardown); its
    // program folder is removed at exit.
    static WholeClient* client = [listenForMessages] {
        platform::SetErrorReporter([](const std::string&) { std::abort(); });
        auto* made = new WholeClient(listenForMessages);
        static QString folder = made->folder();
        std::atexit([] { QDir(folder).removeRecursively(); });
        return made;
    }();
    return *client;
}

} // namespace fuzzing
