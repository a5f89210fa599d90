// irc_bench: what a busy IRC channel costs a whole client. The client (the start-up forms of a
// new program folder, its main window shown offscreen) connects to a scripted IRC server in
// this process, joins channels with "/join" typed in its command box, and the server sends one
// load per row: a flood of channel messages, floods of console lines (long notices, a long
// message of the day) into a console the size of a desktop window, a names reply of thousands
// of nicks, a netsplit (quits, then joins again) in a large channel. Each load ends with a
// PING; the time until the client's PONG (and until the console shows its last line) is the
// time the client took. For each row it prints the lines per second, the longest time the
// event loop did not turn (a 1 ms timer probe; the console rows print it next to its goal),
// the peak growth of the process's resident memory, and the nicks the channel lists
// afterwards; the size rows run at n and 2n nicks and print the ratio of their times.
//
//   irc_bench [quick] [word]   quick: 2,000 messages instead of 20,000 (and 5,000 MOTD lines
//                              instead of 50,000); word: only the rows
//                              whose kind (flood, console, names, netsplit, list) is word
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTimer>

#include "app/quorvale_app.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/nick_list.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "html/viewer/html_view.h"
#include "irc/console_feed.h"
#include "irc/irc_client.h"
#include "irc/irc_windows.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "bench_client.h"

namespace {

using namespace benchclient;

constexpr const char* Nick = "bench";

// The scripted server: registers the client, answers its JOIN with the join and the names
// given for that channel, and sends loads as fast as the client takes them (at most a few
// megabytes waiting at a time).
class ScriptedIrc {
public:
    ScriptedIrc()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_socket, &QTcpSocket::bytesWritten, [this] { pump(); });
        });
    }
    int port() const { return m_server.serverPort(); }
    bool registered() const { return m_registered; }
    bool pongFor(const std::string& token) const { return m_pongs.count(token) > 0; }
    bool joined(const std::string& channel) const { return m_joined.count(channel) > 0; }
    // The names the server lists when the client joins channel.
    void namesOnJoin(const std::string& channel, std::vector<std::string> nicks) { m_names[channel] = std::move(nicks); }
    void send(std::string bytes)
    {
        if (m_sent == m_out.size()) {
            m_out = std::move(bytes);
            m_sent = 0;
        } else {
            m_out += bytes;
        }
        pump();
    }
    static std::string namesReply(const std::string& channel, const std::vector<std::string>& nicks)
    {
        std::string bytes;
        std::string line;
        for (const std::string& nick : nicks) {
            line += (line.empty() ? "" : " ") + nick;
            if (line.size() > 400) {
                bytes += ":irc.bench 353 " + std::string(Nick) + " = " + channel + " :" + line + "\r\n";
                line.clear();
            }
        }
        if (!line.empty())
            bytes += ":irc.bench 353 " + std::string(Nick) + " = " + channel + " :" + line + "\r\n";
        return bytes + ":irc.bench 366 " + std::string(Nick) + " " + channel + " :End of NAMES list\r\n";
    }

private:
    // What the server sends is written from an offset: a load of megabytes is never moved
    // forward in memory, which on this thread would stall the client it measures.
    void pump()
    {
        while (m_socket && m_sent < m_out.size() && m_socket->bytesToWrite() < 4 * 1024 * 1024) {
            const std::size_t n = std::min<std::size_t>(m_out.size() - m_sent, 256 * 1024);
            m_socket->write(m_out.data() + m_sent, static_cast<qint64>(n));
            m_sent += n;
        }
    }
    void read()
    {
        m_in += m_socket->readAll().toStdString();
        for (std::size_t lf; (lf = m_in.find('\n')) != std::string::npos;) {
            std::string line = m_in.substr(0, lf);
            m_in.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            handle(line);
        }
    }
    void handle(const std::string& line)
    {
        if (line.rfind("USER ", 0) == 0) {
            send(":irc.bench 001 " + std::string(Nick) + " :Welcome\r\n:irc.bench 005 " + Nick +
                 " PREFIX=(ov)@+ CHANTYPES=# CHANMODES=beI,k,l,imnpst :are supported\r\n");
            m_registered = true;
        } else if (QByteArray::fromStdString(line.substr(0, 5)).toUpper() == "JOIN ") {
            const std::string channel = line.substr(5);
            std::string bytes = ":" + std::string(Nick) + "!b@bench JOIN " + channel + "\r\n";
            const auto names = m_names.find(channel);
            bytes += namesReply(channel, names == m_names.end() ? std::vector<std::string>{Nick} : names->second);
            bytes += "PING :joined-" + channel + "\r\n";
            send(bytes);
        } else if (line.rfind("PONG :", 0) == 0) {
            const std::string token = line.substr(6);
            m_pongs.insert(token);
            if (token.rfind("joined-", 0) == 0)
                m_joined.insert(token.substr(7));
        }
    }

    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    std::string m_in;
    std::string m_out;
    std::size_t m_sent = 0;
    bool m_registered = false;
    std::set<std::string> m_pongs;
    std::set<std::string> m_joined;
    std::map<std::string, std::vector<std::string>> m_names;
};

// A whole client with its own program folder, its main window shown offscreen, connected to
// the scripted server.
struct BenchClient {
    explicit BenchClient(ScriptedIrc& server)
    {
        {
            platform::IniFile config = seedProgramFolder(home, 1);
            config.writeString("IrcSettings", "Nickname1", Nick);
        }
        app = startClient();
        irc().ConnectFromPreferences({"127.0.0.1", server.port(), "", Nick});
        spinUntil([&] { return server.registered(); }, 10000);
    }
    core::TMainFrm& main() const { return *app->mainFrm(); }
    irc::IrcClient& irc() const { return *app->ircClient(); }
    // Types "/join channel" in the command box and waits until the names are in.
    conversations::TChat* join(ScriptedIrc& server, const std::string& channel)
    {
        main().IRCcommand->setText(QString::fromStdString("/join " + channel));
        irc().IRCcommandKeyDown();
        spinUntil([&] { return server.joined(channel); }, 30000);
        return app->ircWindows()->find(channel);
    }

    QTemporaryDir home;
    std::unique_ptr<app::QuorvaleApp> app;
};

// The CPU time of this thread (the client and the scripted server both run on it): what a load
// cost, whatever else the machine runs meanwhile.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0;
    double stallMs = 0;
    double peakMb = 0;
};

// Sends bytes and a PING; the time until the PONG and until shown() says what the client shows
// has caught up.
Timing timed(ScriptedIrc& server, const std::string& bytes, const std::string& token,
             const std::function<bool()>& shown)
{
    // The load is made before the clock starts: copying megabytes is not the client's work.
    std::string load = bytes + "PING :" + token + "\r\n";
    Probe probe;
    probe.start();
    QElapsedTimer clock;
    clock.start();
    const double cpu = threadCpuSeconds();
    server.send(std::move(load));
    spinUntil([&] { return server.pongFor(token) && shown(); }, 600000);
    // What the window shows is painted too.
    QCoreApplication::processEvents();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    return {seconds, threadCpuSeconds() - cpu, probe.longestStallMs(), probe.peakGrowthMb()};
}

void printRow(const std::string& what, long lines, const Timing& t, const std::string& after)
{
    std::printf("%-58s %8ld %10.0f %10.1f %8.1f %10.1f %8.1f  %s\n", what.c_str(), lines, lines / std::max(t.seconds, 1e-9),
                t.seconds * 1000, t.cpuSeconds * 1000, t.stallMs, t.peakMb, after.c_str());
    std::fflush(stdout);
}

double ratio(double a, double b)
{
    return a / std::max(b, 1e-9);
}

std::vector<std::string> nicks(int count, const std::string& stem)
{
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i)
        all.push_back((i % 50 == 0 ? "@" : i % 10 == 0 ? "+" : "") + stem + std::to_string((i * 7919) % count));
    return all;
}

// A channel window shows every change: its nick list and every record on its board.
std::function<bool()> windowShown(const conversations::TChat* chat)
{
    return [chat] { return !chat || (!chat->IrcNicksPending() && !chat->RenderPending()); };
}

std::string listed(const conversations::TChat* chat)
{
    return chat ? std::to_string(chat->UserList->count()) + " listed" : "no window";
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    bool quick = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "quick")
            quick = true;
        else
            only = argv[i];
    }
    const auto wanted = [&](const char* kind) { return only.empty() || only == kind; };

    ScriptedIrc server;
    BenchClient client(server);
    std::printf("irc_bench: a whole client (main window offscreen) against a scripted IRC server on loopback\n");
    std::printf("%-58s %8s %10s %10s %8s %10s %8s  %s\n", "what the server sends", "lines", "lines/s", "ms", "cpu ms",
                "stall ms", "peak MB", "after");

    // A flood of channel messages of about 80 characters.
    if (wanted("flood")) {
        conversations::TChat* chat = client.join(server, "#flood");
        const long count = quick ? 2000 : 20000;
        std::string bytes;
        for (long i = 0; i < count; ++i)
            bytes += ":talker" + std::to_string(i % 40) + "!t@host PRIVMSG #flood :message " + std::to_string(i) +
                     " of the flood, some words to make it about eighty chars\r\n";
        const Timing t = timed(server, bytes, "flood", windowShown(chat));
        printRow(std::to_string(count) + " PRIVMSG lines to a joined channel", count, t,
                 chat ? std::to_string(chat->transcript().records().size()) + " records kept, " +
                            std::to_string(chat->BoardRenders()) + " showings, " +
                            std::to_string(chat->boardDocument().InPlaceUpdates()) + " in place"
                      : "no window");
    }

    // Floods of console lines: long server notices, and a message of the day of many lines. The
    // console is shown at the size of a desktop's window; a row ends when the console shows
    // the last line.
    if (wanted("console")) {
        const QSize size = client.main().size();
        client.main().resize(1600, 1000);
        client.main().ShowTab("Irc");
        const irc::ConsoleFeed& feed = client.irc().consoleFeed();
        const auto consoleShown = [&feed] { return feed.pendingLines() == 0; };
        const long notices = quick ? 2000 : 20000;
        const long motd = quick ? 5000 : 50000;
        const struct {
            long count;
            std::string line;
            std::string what;
        } floods[] = {
            {notices, ":irc.bench NOTICE " + std::string(Nick) + " :notice # " + std::string(1200, 'n'),
             std::to_string(notices) + " server NOTICEs of 1.2 KB to the console"},
            {motd, ":irc.bench 372 " + std::string(Nick) + " :- # the message of the day, a line of some sixty chars",
             std::to_string(motd) + " MOTD lines to the console"},
        };
        for (const auto& flood : floods) {
            std::string bytes;
            const std::size_t at = flood.line.find('#');
            for (long i = 0; i < flood.count; ++i)
                bytes += flood.line.substr(0, at) + std::to_string(i) + flood.line.substr(at + 1) + "\r\n";
            const std::uint64_t dropped = feed.dropped();
            const Timing t = timed(server, bytes, "console" + std::to_string(flood.count), consoleShown);
            const QTextDocument* doc = client.main().IRCdebugger->document();
            char stall[64];
            std::snprintf(stall, sizeof stall, "stall %.1f ms (goal 50 ms), ", t.stallMs);
            printRow(flood.what, flood.count, t,
                     stall + std::to_string(doc->blockCount()) + " console lines, " +
                         std::to_string(feed.dropped() - dropped) + " dropped waiting");
        }
        client.main().resize(size);
    }

    // Names replies of n and 2n nicks: the channel window is ready when the PONG comes.
    Timing namesTimes[2];
    for (int scale = 1; scale <= 2 && wanted("names"); ++scale) {
        const int n = 5000 * scale;
        const std::string channel = "#names" + std::to_string(n);
        const std::string bytes = ScriptedIrc::namesReply(channel, nicks(n, "member"));
        client.join(server, channel);
        conversations::TChat* chat = client.app->ircWindows()->find(channel);
        const long lines = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n'));
        // The names again, as after a reconnect: the list is made anew.
        const Timing t = timed(server, ":" + std::string(Nick) + "!b@bench JOIN " + channel + "\r\n" + bytes, "names" + std::to_string(n), windowShown(chat));
        namesTimes[scale - 1] = t;
        printRow("a names reply of " + std::to_string(n) + " nicks", lines, t, listed(chat));
    }
    if (wanted("names"))
        std::printf("  names: twice the nicks cost %.2fx the time (%.2fx the CPU time)\n", ratio(namesTimes[1].seconds, namesTimes[0].seconds),
                    ratio(namesTimes[1].cpuSeconds, namesTimes[0].cpuSeconds));

    // A netsplit: k quit, then join again, in a channel of 4k nicks.
    // Twice the nicks: twice the channel and twice the split, then twice the channel alone.
    // Each row runs SplitRuns times in a channel of its own; the fastest run counts (a short
    // load on a busy machine is easily slowed down, never sped up).
    constexpr int SplitRuns = 3;
    Timing splitTimes[3];
    const int splits[3][2] = {{4000, 1000}, {8000, 2000}, {8000, 1000}};
    for (int row = 0; row < 3 && wanted("netsplit"); ++row) {
        const int n = splits[row][0];
        const int k = splits[row][1];
        Timing best;
        std::string after;
        for (int run = 0; run < SplitRuns; ++run) {
            const std::string channel = "#split" + std::to_string(n) + std::string(1, static_cast<char>('a' + row)) +
                                        std::to_string(run);
            // Nicks of their own in each channel: a quit leaves every channel its nick is in,
            // and the channels of the runs before stay open.
            const std::string stem = "user" + std::string(1, static_cast<char>('a' + row)) + std::to_string(run) + "_";
            server.namesOnJoin(channel, nicks(n, stem));
            conversations::TChat* chat = client.join(server, channel);
            std::string bytes;
            for (int i = 0; i < k; ++i)
                bytes += ":" + stem + std::to_string(i) + "!u@split.host QUIT :irc.one irc.two\r\n";
            for (int i = 0; i < k; ++i)
                bytes += ":" + stem + std::to_string(i) + "!u@split.host JOIN " + channel + "\r\n";
            const Timing t = timed(server, bytes, "split" + channel, windowShown(chat));
            if (run == 0 || t.seconds < best.seconds) {
                best.seconds = t.seconds;
                best.stallMs = t.stallMs;
                best.peakMb = t.peakMb;
            }
            if (run == 0 || t.cpuSeconds < best.cpuSeconds)
                best.cpuSeconds = t.cpuSeconds;
            after = listed(chat);
        }
        splitTimes[row] = best;
        printRow("a netsplit: " + std::to_string(k) + " QUIT then " + std::to_string(k) + " JOIN, " + std::to_string(n) +
                     " nicks (best of " + std::to_string(SplitRuns) + ")",
                 2L * k, best, after);
    }
    if (wanted("netsplit"))
        std::printf("  netsplit: twice the channel and the split cost %.2fx the time (%.2fx the CPU time); twice the channel "
                    "alone %.2fx (%.2fx)\n",
                    ratio(splitTimes[1].seconds, splitTimes[0].seconds), ratio(splitTimes[1].cpuSeconds, splitTimes[0].cpuSeconds),
                    ratio(splitTimes[2].seconds, splitTimes[0].seconds), ratio(splitTimes[2].cpuSeconds, splitTimes[0].cpuSeconds));
    // The nick list alone (no board lines): what a names reply and a netsplit cost the list.
    double listTimes[2] = {0, 0};
    for (int scale = 1; scale <= 2 && wanted("list"); ++scale) {
        const int n = 4000 * scale;
        const int k = 1000 * scale;
        QListWidget view;
        view.resize(150, 400);
        view.show();
        conversations::NickList list(view);
        list.setSymbols("@+");
        Probe probe;
        probe.start();
        QElapsedTimer clock;
        clock.start();
        const double cpu = threadCpuSeconds();
        list.addMany(nicks(n, "user"), 100000);
        list.flush();
        for (int i = 0; i < k; ++i)
            list.remove("user" + std::to_string(i));
        for (int i = 0; i < k; ++i)
            list.add("user" + std::to_string(i), 100000);
        // The rows show the changes.
        list.flush();
        QCoreApplication::processEvents();
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        probe.stop();
        listTimes[scale - 1] = seconds;
        printRow("nick list alone: " + std::to_string(n) + " names, " + std::to_string(k) + " removed and added", n + 2L * k,
                 {seconds, threadCpuSeconds() - cpu, probe.longestStallMs(), probe.peakGrowthMb()}, std::to_string(view.count()) + " listed");
    }
    if (wanted("list"))
        std::printf("  nick list: twice the nicks cost %.2fx the time\n", listTimes[1] / std::max(listTimes[0], 1e-9));
    std::printf("goals: >= 30000 lines/s and no stall over 50 ms for the flood; no stall over 50 ms for the console; names of 5000 < 100 ms; "
                "netsplit in 4000 < 200 ms; twice the nicks <= 2.2x\n");
    return 0;
}
