// roster_bench: how long the contact list takes to load, from the first "QCONTACTS" line to
// "PNDBUDDY", as a user signing in meets it. A whole client (the start-up forms of a new
// program folder, its main window shown offscreen) signs in to a server on loopback that
// answers with a roster of N contacts in 20 groups; the lines go through the client's socket,
// its session and its handlers into the real contact list. Prints the time per 1,000 contacts
// at 500, 5,000 and 20,000 contacts (or the sizes given), and how that figure grows; beside the
// elapsed time, the user-interface thread's processor time, which other programs on a busy
// machine disturb less.
//
//   roster_bench [contacts ...]
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "app/quorvale_app.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "scripted_sign_in.h"

namespace {

constexpr int Groups = 20;

// Processor time of the calling thread, in seconds.
double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timing {
    double elapsed = -1; // seconds, wall clock
    double processor = -1; // seconds of the user-interface thread
};

// A server that signs any user in and serves a roster of contacts contacts; it times the
// roster's contact lines until the client asks for its pending requests.
class RosterServer {
public:
    explicit RosterServer(int contacts) : m_contacts(contacts)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
        });
    }
    int port() const { return m_server.serverPort(); }
    bool done() const { return m_done; }
    Timing timing() const { return {m_nanoseconds / 1e9, m_processor}; }

private:
    void read()
    {
        m_buffer += m_socket->readAll().toStdString();
        for (std::size_t end; (end = m_buffer.find("\r\n")) != std::string::npos; m_buffer.erase(0, end + 2))
            line(m_buffer.substr(0, end));
    }
    void send(const std::string& text) { m_socket->write(text.data(), static_cast<qint64>(text.size())); }

    void line(const std::string& line)
    {
        const std::string command = line.substr(0, line.find(' '));
        if (const std::string answer = benchserver::signInAnswer(command, m_contacts, Groups); !answer.empty()) {
            send(answer);
        } else if (command == "QCONTACTS" && ++m_groupRequests == Groups) {
            // Every group asked for: the whole roster, as a server writes it.
            std::string lines;
            for (int i = 0; i < m_contacts; ++i) {
                const bool online = i % 3 == 0;
                lines += "QCONTACTS s6 * Group%20" + std::to_string(i % Groups) + (online ? " 1" : " 0") +
                         (online ? " Out%20to%20lunch" : "") + ":user" + std::to_string(i) + "|Contact " +
                         std::to_string(i) + "|" + (i % 7 == 0 ? "1" : "0") + "\r\n";
            }
            m_clock.start();
            m_processorStart = threadSeconds();
            send(lines);
        } else if (command == "PNDBUDDY") {
            m_nanoseconds = m_clock.nsecsElapsed();
            m_processor = threadSeconds() - m_processorStart;
            m_done = true;
            send("PNDBUDDY s7 1:\r\n");
        }
    }

    int m_contacts;
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    std::string m_buffer;
    int m_groupRequests = 0;
    QElapsedTimer m_clock;
    qint64 m_nanoseconds = 0;
    double m_processorStart = 0;
    double m_processor = 0;
    bool m_done = false;
};

// One sign-in of a new client with a roster of contacts contacts; the seconds from the first
// contact line to "PNDBUDDY" (negative when the load did not end).
Timing loadRoster(int contacts)
{
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qunsetenv("QUORVALE_HOME");
    const QString folder = platform::ProgramFolder();
    RosterServer server(contacts);
    platform::IniFile config(QDir(folder).filePath(QStringLiteral("Config.ini")));
    config.writeString("ImServers", "PrimaryHost", "127.0.0.1");
    config.writeInteger("ImServers", "PrimaryPort", server.port());

    app::StartupOptions options;
    options.programFolder = folder;
    options.arguments = {QStringLiteral("-silent")};
    options.terminate = [] {};
    options.listenForMessages = false;
    auto client = std::make_unique<app::QuorvaleApp>(std::move(options));
    client->Start();
    // The splash timer's 2000 ms, at once.
    client->loadFrm()->Timer->stop();
    client->RunStartup(*client->loadFrm());
    core::TMainFrm& main = *client->mainFrm();
    main.show();
    main.UserId = "bench";
    main.Password = "5ebe2294ecd0e0f08eab7690d2a6ee69";
    main.IMclient().Open();

    QElapsedTimer limit;
    limit.start();
    while (!server.done() && limit.elapsed() < 600000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const int loaded = static_cast<int>(main.contactGroups().ContactNames().count());
    if (!server.done() || loaded != contacts) {
        std::fprintf(stderr, "roster_bench: the load of %d contacts did not end (%d loaded)\n", contacts, loaded);
        return {};
    }
    return server.timing();
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {500, 5000, 20000};

    std::printf("roster_bench: first QCONTACTS line to PNDBUDDY, %d groups, main window shown offscreen\n", Groups);
    std::printf("%10s %10s %10s %14s %14s\n", "contacts", "seconds", "cpu s", "ms/1,000", "cpu ms/1,000");
    double firstPerThousand = 0;
    for (const int contacts : sizes) {
        // The best of a few runs, so that a busy moment of the machine weighs less.
        const int runs = contacts <= 1000 ? 5 : contacts <= 5000 ? 3 : 1;
        Timing best;
        for (int r = 0; r < runs; ++r) {
            const Timing t = loadRoster(contacts);
            if (t.elapsed < 0)
                return 1;
            if (best.elapsed < 0 || t.processor < best.processor)
                best = t;
        }
        const double perThousand = best.elapsed * 1e6 / contacts;
        const double cpuPerThousand = best.processor * 1e6 / contacts;
        if (firstPerThousand == 0)
            firstPerThousand = cpuPerThousand;
        std::printf("%10d %10.3f %10.3f %14.1f %14.1f   (cpu per 1,000: x%.2f of %d's)\n", contacts, best.elapsed,
                    best.processor, perThousand, cpuPerThousand, cpuPerThousand / firstPerThousand, sizes.front());
        std::fflush(stdout);
    }
    return 0;
}
