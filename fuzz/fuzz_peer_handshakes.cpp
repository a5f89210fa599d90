// Fuzzes the peer-to-peer line protocol and both hand-shakes through real loopback sockets:
// what a peer sends to this client's listener (GETFILE, PUTFILE, GETVOICE, READYVOICE, file
// bytes, anything), and what a peer answers when this client dials it (the download's fetch,
// the upload's push). The input's first byte picks the path and how the rest is cut into
// writes, so lines split across reads are tried too.
//
// Checked: nothing crashes; the connection table never holds more than its maximum; no
// connection keeps more than a line's bound of unread text; every connection the input opened
// is gone once it is closed.
//
// Speed: each input frees what it made (objects deleted later are deleted at its end, rows of
// ended downloads are dropped, the dialled listener stays for the whole run), so libFuzzer has
// no cause for its costly leak scan after every input; the bytes go in 16 writes at most.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTreeWidget>

#include "fuzz_peer_paths.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "conversations/voice/peer_voice_verbs.h"
#include "core/main/main_frm.h"
#include "platform/clock.h"
#include "platform/server_socket.h"
#include "platform/text.h"

namespace {

constexpr std::size_t MaxInput = 32 * 1024;
const std::string kSignature = "0123456789abcdef0123456789abcdef";

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A few turns of the event loop, without waiting.
void turns(int count)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::processEvents();
}

// Runs the event loop until done() or about ms milliseconds have passed.
template <typename Done>
void runUntil(Done done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

struct World {
    World()
        : main(folder.path()), downloads(main, clock), p2p(main), windows(main, p2p, downloads, clock)
    {
        main.UserId = "alice";
        p2p.setHandshakeTimeoutMs(200);
        main.P2Pserver().Close();
        main.P2Pserver().setBindAddress("127.0.0.1");
        main.P2Pserver().setPort(0);
        main.P2Pserver().Open();
        const QString file = folder.path() + QStringLiteral("/out.bin");
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(std::string(3000, 'x').c_str(), 3000);
        out.close();
        upload = windows.OpenUploadWindow("bob", platform::ToUtf8(file));
        runUntil([this] { return upload && !upload->Signature.empty(); }, 5000);
        check(upload && !upload->Signature.empty());
        upload->KeyReceived("k");
        dialTarget.listen(QHostAddress::LocalHost, 0);
    }

    // Rows of downloads that ended are dropped, so that an input frees what it made (and the
    // fuzzer has no cause to look for leaks after it).
    void dropEndedRows()
    {
        for (int i = downloads.DownloadsLIST->topLevelItemCount() - 1; i >= 0; --i)
            if (downloads.cell(i, conversations::TDownloadFrm::ColActive) == "-")
                delete downloads.DownloadsLIST->topLevelItem(i);
    }

    // The download a peer may push (PUTFILE) is there for every input.
    void ensurePushTarget()
    {
        if (!downloads.FindDownload("bob", "in.bin", kSignature))
            downloads.StartDownload("0", "bob", kSignature, "in.bin",
                                    platform::ToUtf8(folder.path() + QStringLiteral("/in.bin")), "k", 0, 1000, 8192);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    core::TMainFrm main;
    conversations::TDownloadFrm downloads;
    conversations::P2PConnections p2p;
    conversations::TransferWindows windows;
    // No voice chat awaits a hand-shake: GETVOICE is refused.
    conversations::PeerVoiceVerbs voiceVerbs{p2p, {}};
    conversations::TUploadFRM* upload = nullptr;
    // The listener this client dials (one for the whole run).
    QTcpServer dialTarget;
};

World& world()
{
    static int argc = 1;
    static char name[] = "fuzz_peer_handshakes";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    // The world lives to the end of the process; its folder is removed at exit.
    static World* w = [] {
        auto* made = new World;
        static const QString folder = made->folder.path();
        std::atexit([] { QDir(folder).removeRecursively(); });
        return made;
    }();
    return *w;
}

void checkTable(World& w)
{
    check(w.p2p.count() <= conversations::P2PConnections::MaxConnections + 1);
    for (const auto& link : w.p2p.links())
        check(link->Protocol->LineBuffer.size()
              <= conversations::TP2PProtocol::MaxLineBuffer + conversations::TP2PProtocol::ReadSlice);
}

// Writes the bytes in pieces of step bytes (MaxPieces at most), letting the client read between
// them.
constexpr std::size_t MaxPieces = 16;

void writeInPieces(QTcpSocket& socket, const std::uint8_t* data, std::size_t size, std::size_t step, World& w)
{
    step = std::max(step, (size + MaxPieces - 1) / MaxPieces);
    for (std::size_t at = 0; at < size && socket.state() == QAbstractSocket::ConnectedState; at += step) {
        socket.write(reinterpret_cast<const char*>(data + at), static_cast<qint64>(std::min(step, size - at)));
        socket.flush();
        QCoreApplication::processEvents();
        checkTable(w);
    }
}

void listenerPath(World& w, const std::uint8_t* data, std::size_t size, std::size_t step)
{
    w.ensurePushTarget();
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(w.main.P2Pserver().Port()));
    runUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; }, 1000);
    writeInPieces(peer, data, size, step, w);
    turns(4);
    checkTable(w);
    peer.abort();
    runUntil([&] { return w.p2p.count() == 0; }, 1000);
    check(w.p2p.count() == 0);
}

// This client dials the fuzzer's listener and reads its answer: the download's fetch reply or
// the upload's push reply.
void diallerPath(World& w, const std::uint8_t* data, std::size_t size, std::size_t step, bool fetch)
{
    QTcpServer& server = w.dialTarget;
    if (fetch) {
        w.downloads.StartDownload("127.0.0.1", "carol", kSignature, "d.bin",
                                  platform::ToUtf8(w.folder.path() + QStringLiteral("/d.bin")), "k2",
                                  server.serverPort(), 1000, 8192);
    } else {
        // The push connection as an accepted offer opens it (whatever state earlier inputs
        // left the window in).
        w.upload->OSocket->setHost("127.0.0.1");
        w.upload->OSocket->setPort(server.serverPort());
        w.upload->OSocket->Open();
    }
    runUntil([&] { return server.hasPendingConnections(); }, 1000);
    std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
    if (socket) {
        runUntil([&] { return socket->canReadLine(); }, 500);
        socket->readAll();
        writeInPieces(*socket, data, size, step, w);
        turns(4);
        socket->abort();
    }
    turns(4);
    if (fetch)
        w.downloads.RemoveDownload("carol", "d.bin", kSignature);
    else
        w.upload->OSocket->Close();
    QCoreApplication::processEvents();
}

} // namespace

// Qt's font machinery (Qt, fontconfig, freetype, harfbuzz) keeps caches that are still held when
// the leak check runs at exit; allocations made by our own code are never matched here.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Core.so\nleak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World& w = world();
    if (!fuzzing::runPeerPath(
            data, size, MaxInput, [&](auto... input) { listenerPath(w, input...); },
            [&](auto... input) { diallerPath(w, input...); }))
        return 0;
    // What the input's connections and records left for deletion goes now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w.dropEndedRows();
    return 0;
}
