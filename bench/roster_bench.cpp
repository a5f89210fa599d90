// roster_bench: how long the contact list takes to load, from the first "QCONTACTS" line to
// "PNDBUDDY", as a user signing in meets it. A whole client (the start-up forms of a new
// program folder, its main window shown offscreen) signs in to a server on loopback that
// answers with a roster of N contacts in 20 groups; the lines go through the client's socket,
// its session and its handlers into the real contact list. Prints the time per 1,000 contacts
// at 500, 5,000 and 20,000 contacts (or the sizes given), and how that figure grows; beside the
// elapsed time, the user-interface thread's processor time, which other programs on a busy
// machine disturb less.
//
// Beside each size, in the same run, the toolkit alone: as many bare widgets as the list's
// controls (a panel and five controls per contact, in 20 group panels on a hidden page of a
// shown window, made a read turn's worth at a time and shown at the end). Its growth is what
// the memory of that many widgets costs by itself, whatever the client does with them.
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
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app/quorvale_app.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "bench_client.h"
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

// The toolkit alone: contacts entries of six bare widgets, made as the list makes its entries
// and shown as the contacts page is at the end of the load; processor seconds.
double bareWidgets(int contacts)
{
    constexpr int ControlsPerEntry = 5;
    constexpr int EntriesPerTurn = 130; // about what the client handles in one 8 ms read turn
    QWidget window;
    window.resize(300, 600);
    auto* page = new QWidget(&window);
    page->setGeometry(0, 0, 300, 600);
    page->hide();
    window.show();
    QCoreApplication::processEvents();
    std::vector<QWidget*> groups;
    for (int g = 0; g < Groups; ++g) {
        auto* group = new QWidget(page);
        group->setGeometry(0, g * 25, 300, 25);
        group->show();
        groups.push_back(group);
    }
    const double start = threadSeconds();
    for (int i = 0; i < contacts; ++i) {
        auto* entry = new QWidget(groups[static_cast<std::size_t>(i % Groups)]);
        entry->setGeometry(0, 25 + 40 * (i / Groups), 300, 40);
        for (int k = 0; k < ControlsPerEntry; ++k)
            (new QWidget(entry))->setGeometry(0, 0, 300, 40);
        entry->show();
        if (i % EntriesPerTurn == EntriesPerTurn - 1)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    page->show();
    QCoreApplication::processEvents();
    return threadSeconds() - start;
}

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

    auto client = benchclient::startClient();
    core::TMainFrm& main = *client->mainFrm();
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

// Measures one size (the best of a few runs, so that a busy moment of the machine weighs less)
// and prints "contacts elapsed processor bare" on one line; false when a load did not end.
bool measureOne(int contacts)
{
    const int runs = contacts <= 1000 ? 5 : contacts <= 5000 ? 3 : 2;
    Timing best;
    double bare = -1;
    for (int r = 0; r < runs; ++r) {
        const Timing t = loadRoster(contacts);
        if (t.elapsed < 0)
            return false;
        if (best.elapsed < 0 || t.processor < best.processor)
            best = t;
    }
    for (int r = 0; r < runs; ++r) {
        const double b = bareWidgets(contacts);
        if (bare < 0 || b < bare)
            bare = b;
    }
    std::printf("%d %.6f %.6f %.6f\n", contacts, best.elapsed, best.processor, bare);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && std::string(argv[1]) == "--one")
        return measureOne(std::max(1, std::atoi(argv[2]))) ? 0 : 1;

    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {500, 5000, 20000};

    std::printf("roster_bench: first QCONTACTS line to PNDBUDDY, %d groups, main window shown offscreen\n", Groups);
    std::printf("%10s %10s %10s %14s %14s %10s %16s %10s\n", "contacts", "seconds", "cpu s", "ms/1,000",
                "cpu ms/1,000", "growth", "bare cpu ms/1,000", "growth");
    std::fflush(stdout);
    double firstPerThousand = 0;
    double firstBarePerThousand = 0;
    for (const int contacts : sizes) {
        // Each size in a process of its own, so that every size starts from the same heap
        // rather than from what the sizes before it left behind.
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        one.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), QString::number(contacts)});
        if (!one.waitForFinished(-1) || one.exitStatus() != QProcess::NormalExit || one.exitCode() != 0)
            return 1;
        int measured = 0;
        double elapsed = 0;
        double processor = 0;
        double bare = 0;
        const QByteArray line = one.readAllStandardOutput().trimmed().split('\n').last();
        if (std::sscanf(line.constData(), "%d %lf %lf %lf", &measured, &elapsed, &processor, &bare) != 4)
            return 1;
        const double perThousand = elapsed * 1e6 / contacts;
        const double cpuPerThousand = processor * 1e6 / contacts;
        const double barePerThousand = bare * 1e6 / contacts;
        if (firstPerThousand == 0) {
            firstPerThousand = cpuPerThousand;
            firstBarePerThousand = barePerThousand;
        }
        std::printf("%10d %10.3f %10.3f %14.1f %14.1f %9.2fx %16.1f %9.2fx\n", contacts, elapsed, processor,
                    perThousand, cpuPerThousand, cpuPerThousand / firstPerThousand, barePerThousand,
                    barePerThousand / firstBarePerThousand);
        std::fflush(stdout);
    }
    std::printf("growth: cpu ms per 1,000 contacts against the first size's\n");
    return 0;
}
