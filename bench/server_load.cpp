// server_load: what a busy or hostile IM server does to a signed-in client. A whole client (the
// start-up forms of a new program folder, its main window shown offscreen) signs in to a
// scripted server in this process, loads a roster, and then the server sends one load: presence
// changes by the thousand, buddy requests by the thousand, a steady stream, garbage, a line of
// a megabyte, silence after the connect. For each it prints the lines the client absorbed per
// second, the longest time the event loop did not turn (a 1 ms timer probe), the peak growth of
// the process's resident memory, and the windows the load left open. The last row sends
// SIGTERM to the real program signed in to the same kind of server.
//
//   server_load [quick] [word]   quick: smaller loads, no 30-second silence; word: only the rows
//                                whose text holds it
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "app/quorvale_app.h"
#include "core/forms/add_request_windows.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/widgets/label.h"
#include "bench_client.h"
#include "scripted_sign_in.h"

namespace {

using namespace benchclient;

constexpr int Groups = 20;
// Rows whose text holds this run (empty: all).
std::string g_only;

bool wanted(const std::string& what)
{
    return g_only.empty() || what.find(g_only) != std::string::npos;
}
constexpr const char* SecretDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69";

// Signs any user in and serves a roster of contacts contacts in 20 groups (online or not);
// then sends what it is given, as fast as the client takes it, without holding more than a few
// megabytes of it at a time. silent: accepts and never answers.
class LoadServer {
public:
    LoadServer(int contacts, bool online, bool silent = false) : m_contacts(contacts), m_online(online), m_silent(silent)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            ++m_connections;
            if (m_silent)
                return;
            m_socket = socket;
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_socket, &QTcpSocket::bytesWritten, [this] { pump(); });
            QObject::connect(m_socket, &QTcpSocket::disconnected, [this] { m_closed = true; });
        });
    }
    int port() const { return m_server.serverPort(); }
    bool rosterLoaded() const { return m_rosterLoaded; }
    bool closed() const { return m_closed; }
    int connections() const { return m_connections; }
    const std::vector<std::string>& received() const { return m_lines; }

    // Sends count lines made by line(i).
    void feed(long count, std::function<std::string(long)> line)
    {
        m_feedCount = count;
        m_feedNext = 0;
        m_line = std::move(line);
        pump();
    }

private:
    void read()
    {
        m_buffer += m_socket->readAll().toStdString();
        for (std::size_t end; (end = m_buffer.find("\r\n")) != std::string::npos; m_buffer.erase(0, end + 2)) {
            m_lines.push_back(m_buffer.substr(0, end));
            answer(m_lines.back());
        }
    }
    void send(const std::string& text) { m_socket->write(text.data(), static_cast<qint64>(text.size())); }
    void pump()
    {
        if (!m_socket)
            return;
        std::string chunk;
        while (m_feedNext < m_feedCount && m_socket->bytesToWrite() + static_cast<qint64>(chunk.size()) < 4 << 20) {
            chunk += m_line(m_feedNext++);
            if (chunk.size() > 256 * 1024) {
                send(chunk);
                chunk.clear();
            }
        }
        if (!chunk.empty())
            send(chunk);
    }
    void answer(const std::string& line)
    {
        const std::string command = line.substr(0, line.find(' '));
        if (const std::string answer = benchserver::signInAnswer(command, m_contacts, Groups); !answer.empty()) {
            send(answer);
        } else if (command == "QCONTACTS" && ++m_groupRequests == Groups) {
            std::string lines;
            for (int i = 0; i < m_contacts; ++i)
                lines += "QCONTACTS s6 * Group%20" + std::to_string(i % Groups) + (m_online ? " 1" : " 0") +
                         " Here:user" + std::to_string(i) + "|Contact " + std::to_string(i) + "|0\r\n";
            send(lines);
        } else if (command == "PNDBUDDY") {
            m_rosterLoaded = true;
            send("PNDBUDDY s7 1:\r\n");
        }
    }

    int m_contacts;
    bool m_online;
    bool m_silent;
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    std::string m_buffer;
    std::vector<std::string> m_lines;
    int m_groupRequests = 0;
    int m_connections = 0;
    bool m_rosterLoaded = false;
    bool m_closed = false;
    long m_feedCount = 0;
    long m_feedNext = 0;
    std::function<std::string(long)> m_line;
};

// A new client of its own program folder, signed in to server and shown offscreen.
struct BenchClient {
    explicit BenchClient(const LoadServer& server, int secondaryPort = 0)
    {
        platform::IniFile config = seedProgramFolder(home, server.port());
        config.writeString("ImServers", "SecondaryHost", "127.0.0.1");
        config.writeInteger("ImServers", "SecondaryPort", secondaryPort ? secondaryPort : server.port());
        app = startClient();
        main().UserId = "bench";
        main().Password = SecretDigest;
        main().IMclient().Open();
    }
    core::TMainFrm& main() const { return *app->mainFrm(); }

    QTemporaryDir home;
    std::unique_ptr<app::QuorvaleApp> app;
};

void printHeader()
{
    std::printf("server_load: a whole client (main window shown offscreen) against a scripted server on loopback\n");
    std::printf("%-52s %10s %12s %11s %10s  %s\n", "what the server sends", "lines", "lines/s", "stall ms",
                "peak MB", "what stays open");
}

void printRow(const std::string& what, long lines, double seconds, const Probe& probe, const std::string& open)
{
    const std::string rate = seconds > 0 ? std::to_string(static_cast<long>(lines / seconds)) : "-";
    std::printf("%-52s %10ld %12s %11.1f %10.1f  %s\n", what.c_str(), lines, rate.c_str(), probe.longestStallMs(),
                probe.peakGrowthMb(), open.c_str());
    std::fflush(stdout);
}

std::string openWindows(const BenchClient& client)
{
    const core::AddRequestWindows& requests = *client.app->addRequests();
    return std::to_string(client.main().popups().size()) + " notices (" +
           std::to_string(client.main().notices().waiting().size()) + " waiting), " +
           std::to_string(requests.openWindows().size()) + " request windows (" +
           std::to_string(requests.waiting().size()) + " waiting)";
}

// One row: a new client with a roster of rosterSize contacts (online or not), then count lines
// of line(i) and a last line whose session marks the end.
void loadRow(const std::string& what, int rosterSize, bool online, long count, const std::function<std::string(long)>& line)
{
    if (!wanted(what))
        return;
    LoadServer server(rosterSize, online);
    BenchClient client(server);
    spinUntil([&] { return server.rosterLoaded(); }, 600000);
    if (!server.rosterLoaded()) {
        std::printf("%-52s the roster of %d contacts did not load\n", what.c_str(), rosterSize);
        return;
    }
    // What the load left to do (the list's first painting) is over before the probe starts.
    spinUntil([] { return false; }, 1000);
    Probe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    server.feed(count + 1, [&](long i) { return i < count ? line(i) : std::string("NOOP zEND 1:\r\n"); });
    spinUntil([&] { return client.main().protocol().currentSession() == "zEND"; }, 600000);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    printRow(what, count, seconds, probe, openWindows(client));
}

std::string presenceFlip(long i, int contacts)
{
    const bool online = (i / contacts) % 2 == 0;
    return "QSTATUS s8 user" + std::to_string(i % contacts) + (online ? " 1:Here" : " 0:") + "\r\n";
}

void silentRow()
{
    if (!wanted("silence"))
        return;
    LoadServer server(0, false, true);
    BenchClient client(server);
    Probe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    // The secondary server is the same silent one: the first give-up tries it.
    spinUntil([&] { return server.connections() >= 2; }, 90000);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    char what[128];
    std::snprintf(what, sizeof what, "silence after the connect: secondary tried after %.1f s", seconds);
    printRow(what, 0, 0, probe, "status \"" + client.main().ConStatus->caption().toStdString() + "\"");
}

void signalRow()
{
    if (!wanted("SIGTERM"))
        return;
    LoadServer server(50, true);
    // A program folder seeded as on a first start (the program finds it the same way).
    QTemporaryDir home;
    {
        platform::IniFile config = seedProgramFolder(home, server.port());
        config.writeString("AutoLogin", "Enabled", "1");
        config.writeString("AutoLogin", "Username", "bench");
        config.writeString("AutoLogin", "Password", SecretDigest);
    }
    const QString folder = platform::ProgramFolder();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(QUORVALE_PROGRAM), {QStringLiteral("-silent")});
    if (!program.waitForStarted()) {
        std::printf("SIGTERM: the program did not start\n");
        return;
    }
    spinUntil([&] { return server.rosterLoaded(); }, 60000);
    const QString positions = QDir(folder).filePath(QStringLiteral("cfgpos.ini"));
    QFile::remove(positions);
    Probe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    // A pid of 0 would signal this whole process group.
    if (program.state() != QProcess::Running || program.processId() <= 0) {
        std::printf("SIGTERM: the program ended before the signal (exit %d)\n", program.exitCode());
        return;
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    spinUntil([&] { return program.state() == QProcess::NotRunning; }, 60000);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    probe.stop();
    char what[128];
    std::snprintf(what, sizeof what, "SIGTERM to the signed-in program: ended in %.0f ms", ms);
    const bool normal = program.state() == QProcess::NotRunning && program.exitStatus() == QProcess::NormalExit;
    printRow(what, 0, 0, probe,
             std::string(normal ? "exit " + std::to_string(program.exitCode()) : "killed by the signal") +
                 (server.closed() ? ", signed out" : ", connection left open") +
                 (QFileInfo::exists(positions) ? ", cfgpos.ini written" : ", cfgpos.ini not written"));
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    bool quick = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "quick")
            quick = true;
        else
            g_only = argv[i];
    }
    const long scale = quick ? 10 : 1;

    printHeader();
    for (const long changes : {5000L, 20000L, 200000L}) {
        const long n = std::max(1000L, changes / scale);
        loadRow(std::to_string(n) + " presence changes, each a flip (1,000 contacts)", 1000, false, n,
                [](long i) { return presenceFlip(i, 1000); });
    }
    {
        std::string names;
        for (int i = 0; i < 2000; ++i)
            names += (i ? " " : "") + std::string("requester") + std::to_string(i);
        loadRow("one PNDBUDDY line naming 2,000 users, sent twice", 100, true, 2,
                [&](long) { return "PNDBUDDY s9 1:" + names + "\r\n"; });
    }
    loadRow(std::to_string(200000 / scale) + " steady presence lines (1,000 contacts online)", 1000, true,
            200000 / scale, [](long i) {
                return "QSTATUS s8 user" + std::to_string(i % 1000) + " 1:Status " + std::to_string(i) + "\r\n";
            });
    loadRow(std::to_string(200000 / scale) + " presence changes after a 20,000-contact roster", 20000, false,
            200000 / scale, [](long i) { return presenceFlip(i, 20000); });
    loadRow(std::to_string(50000 / scale) + " garbage lines", 1000, true, 50000 / scale, [](long i) {
        std::string line;
        for (int k = 0; k < 60; ++k)
            line += static_cast<char>(0x21 + (i * 7919 + k * 104729) % 0x5E);
        return line + "\r\n";
    });
    loadRow("one line of 1 MiB, then presence", 1000, true, 1001, [](long i) {
        if (i == 0)
            return "QSTATUS s8 user1 1:" + std::string(1024 * 1024 - 19, 'x') + "\r\n";
        return "QSTATUS s8 user" + std::to_string(i % 1000) + " 1:Back\r\n";
    });
    if (!quick)
        silentRow();
    signalRow();
    return 0;
}
