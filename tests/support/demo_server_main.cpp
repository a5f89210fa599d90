// quorvale_demo_server: the demo IM server on 127.0.0.1 for trying the client without a server
// (./build.sh demo). Accounts alice, bob and carol, password secret each, and the bot Bobby.
// Its avatar server listens on another free port, named in the answer to "QBIN".
//
//   quorvale_demo_server [--port N] [--watch-pid PID] [--quiet] [--no-bot]
//
// Prints "listening on 127.0.0.1:<port>" once it listens (port 0 or none: a free port), then
// the traffic unless --quiet. Ends on SIGINT or SIGTERM, and when the process --watch-pid names
// is gone (the script that started it and the client with it).
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "support/demo_avatar_server.h"
#include "support/demo_server.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

int usage()
{
    std::fprintf(stderr, "usage: quorvale_demo_server [--port N] [--watch-pid PID] [--quiet] [--no-bot]\n");
    return 2;
}

bool readNumber(const char* text, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char* argv[])
{
    long port = 0;
    long watchPid = 0;
    bool quiet = false;
    bool bot = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            if (!readNumber(argv[++i], port) || port > 65535)
                return usage();
        } else if (arg == "--watch-pid" && i + 1 < argc) {
            if (!readNumber(argv[++i], watchPid) || watchPid == 0)
                return usage();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--no-bot") {
            bot = false;
        } else {
            return usage();
        }
    }

    QCoreApplication app(argc, argv);
    testsupport::DemoServer server(testsupport::DemoServer::sampleAccounts());
    server.setBotEnabled(bot);
    if (!server.listen(static_cast<int>(port))) {
        std::fprintf(stderr, "quorvale_demo_server: cannot listen on 127.0.0.1:%ld: %s\n", port, server.errorText().c_str());
        return 1;
    }

    // The avatar server takes the users the IM server has signed in.
    testsupport::DemoAvatarServer avatars(
        [&server](const std::string& user, const std::string& digest) { return server.signInMatches(user, digest); });
    if (!avatars.listen()) {
        std::fprintf(stderr, "quorvale_demo_server: cannot listen for avatars on 127.0.0.1\n");
        return 1;
    }
    server.setAvatarPort(avatars.port());

    // Signals reach the event loop through a socket pair.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) {
        std::perror("quorvale_demo_server: socketpair");
        return 1;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    QTimer watch;
    if (watchPid != 0) {
        QObject::connect(&watch, &QTimer::timeout, &app, [watchPid] {
            if (::kill(static_cast<pid_t>(watchPid), 0) != 0 && errno == ESRCH)
                QCoreApplication::quit();
        });
        watch.start(1000);
    }

    if (!quiet) {
        const auto print = [](const QString& line) {
            std::printf("%s\n", line.toLatin1().constData());
            std::fflush(stdout);
        };
        QObject::connect(&server, &testsupport::DemoServer::traffic, &app, print);
        QObject::connect(&avatars, &testsupport::DemoAvatarServer::traffic, &app,
                         [print](const QString& line) { print(QStringLiteral("[avatars] ") + line); });
    }

    std::printf("listening on 127.0.0.1:%d\n", server.port());
    std::fflush(stdout);
    const int result = QCoreApplication::exec();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    return result;
}
