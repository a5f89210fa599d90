// The program entry: the application object, the client with its start-up forms, the splash
// timer, then the message loop until the client ends the application (or a termination signal
// ends it the same way).
#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "app/exit_signals.h"
#include "app/quorvale_app.h"
#include "core/main/program_icon.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/text.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvale Messenger"));
    // Every window and the task bar show the program's icon; desktops match the windows to
    // the installed desktop entry.
    QApplication::setWindowIcon(core::ProgramIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvale"));
    // The program ends when the client says so (the main window's close, the tray's Exit or a
    // configuration error), not when its last visible window goes: the login window and the
    // main window are hidden and shown again many times, and a silent start shows none.
    QApplication::setQuitOnLastWindowClosed(false);
    platform::InstallErrorBoxReporter();

    const platform::ProgramFolderChoice folder = platform::ChooseProgramFolder();
    if (!folder.problem.empty()) {
        // Said where a terminal sees it and where a desktop user does.
        std::fprintf(stderr, "quorvale: %s\n", folder.problem.c_str());
        platform::ShowWarning(folder.problem);
        return 1;
    }
    if (folder.created)
        std::fprintf(stderr, "quorvale: the program folder %s did not exist; it has been made from the defaults\n",
                     platform::ToUtf8(folder.path).c_str());

    app::StartupOptions options;
    options.programFolder = folder.path;
    options.arguments = QApplication::arguments().mid(1);
    app::QuorvaleApp client(std::move(options));
    // SIGTERM, SIGINT and SIGHUP end the program as Exit does.
    app::ExitSignals exitSignals([&client](int) { client.Exit(); });
    client.Start();
    return QApplication::exec();
}
