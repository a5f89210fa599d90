// board_bench: what a flood of messages costs a conversation window, and what a full window
// holds in memory, each beside Qt's QTextBrowser in the same run.
//
//   board_bench [only]     only: run the rows whose text holds it
//   BOARD_BENCH_TURNS=ms   print what ran in each turn of the event loop longer than ms
//
// Rows:
// - flood: a whole client (main window shown offscreen) signed in to a scripted server on
//   loopback; the server sends 10,000 messages from one contact as fast as the socket takes
//   them. Printed: messages absorbed per second (until the board shows the last one), the
//   longest time the event loop did not turn (a 1 ms timer probe), and beside it a
//   QTextBrowser appending the same message HTML one by one, each shown.
// - memory: a viewer showing a conversation of 2,000 messages (of 100 characters and of
//   4 KiB) next to a QTextBrowser holding the same HTML: heap bytes in use after each, and the
//   text the document holds.
// - fifty windows: the flood row's client with 50 contacts each sending one message (what the
//   windows cost by themselves), then each sending 2,000 messages of 4 KiB: the heap growth
//   against the budget all boards share; and the same load into the whole client with its
//   archive on: the peak growth of its resident memory against 1.5 times what the row without
//   the archive measured for the windows and their boards (and against 1.5 times the boards'
//   budget alone), and the longest stall against its goal.
// The rows that flood print the longest turn in the thread's processor time beside the longest
// stall, and the load average: on a loaded machine the stall holds the waits for a processor.
// They print the longest stall less the times the machine itself stood still too (what a thread
// spinning on another core saw as gaps in time: a virtual machine's host pausing it).
#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include "app/quorvale_app.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "html/append_document/append_document.h"
#include "html/images/viewer_resources.h"
#include "html/viewer/board_documents.h"
#include "html/viewer/html_view.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "bench_client.h"
#include "scripted_sign_in.h"

namespace {

using namespace benchclient;

const std::string kSource = QUORVALE_SOURCE_DIR;
std::string g_only;
bool wanted(const std::string& what) { return g_only.empty() || what.find(g_only) != std::string::npos; }

constexpr const char* SecretDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69";
constexpr int Groups = 1;

// Heap bytes in use (small blocks and mapped ones).
double heapBytes()
{
    malloc_trim(0);
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

double mb(double bytes) { return bytes / (1024.0 * 1024.0); }

// BOARD_BENCH_PERF_FIFO names the control fifo of "perf record --control fifo:PATH -D -1": the
// profile then covers the flood alone.
void perfControl(const char* command)
{
    const QByteArray fifo = qgetenv("BOARD_BENCH_PERF_FIFO");
    if (fifo.isEmpty())
        return;
    if (FILE* f = std::fopen(fifo.constData(), "w")) {
        std::fprintf(f, "%s\n", command);
        std::fclose(f);
    }
}

// Signs any user in with a roster of `contacts` online contacts user0, user1, ...; then sends
// what it is fed as fast as the client takes it, holding a few megabytes at most.
class ImServer {
public:
    explicit ImServer(int contacts) : m_contacts(contacts)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QTcpSocket::readyRead, [this] { read(); });
            QObject::connect(m_socket, &QTcpSocket::bytesWritten, [this] { pump(); });
        });
    }
    int port() const { return m_server.serverPort(); }
    bool rosterLoaded() const { return m_rosterLoaded; }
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
        for (std::size_t end; (end = m_buffer.find("\r\n")) != std::string::npos; m_buffer.erase(0, end + 2))
            answer(m_buffer.substr(0, end));
    }
    void send(const std::string& text) { m_socket->write(text.data(), qint64(text.size())); }
    void pump()
    {
        if (!m_socket)
            return;
        std::string chunk;
        while (m_feedNext < m_feedCount && m_socket->bytesToWrite() + qint64(chunk.size()) < 4 << 20) {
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
        } else if (command == "QCONTACTS") {
            std::string lines;
            for (int i = 0; i < m_contacts; ++i)
                lines += "QCONTACTS s6 * Group%200 1 Here:user" + std::to_string(i) + "|Contact " +
                         std::to_string(i) + "|0\r\n";
            send(lines);
        } else if (command == "PNDBUDDY") {
            m_rosterLoaded = true;
            send("PNDBUDDY s7 1:\r\n");
        }
    }

    int m_contacts;
    QTcpServer m_server;
    QTcpSocket* m_socket = nullptr;
    std::string m_buffer;
    bool m_rosterLoaded = false;
    long m_feedCount = 0;
    long m_feedNext = 0;
    std::function<std::string(long)> m_line;
};

// A new client of its own program folder, signed in to server and shown offscreen; with
// archive, the user's messages are archived as a user who turned the archive on has them.
struct Client {
    explicit Client(const ImServer& server, bool archive = false)
    {
        platform::IniFile config = seedProgramFolder(home, server.port());
        config.writeString("ImServers", "SecondaryHost", "127.0.0.1");
        config.writeInteger("ImServers", "SecondaryPort", server.port());
        if (archive) {
            QDir(platform::ProgramFolder()).mkpath(QStringLiteral("profiles/bench"));
            platform::IniFile profile(QDir(platform::ProgramFolder()).filePath(QStringLiteral("profiles/bench/config.ini")));
            profile.writeBool("MessageArchive", "Enabled", true);
        }
        app = startClient();
        main().UserId = "bench";
        main().Password = SecretDigest;
        main().IMclient().Open();
    }
    core::TMainFrm& main() const { return *app->mainFrm(); }
    conversations::ChatWindows& chats() const { return static_cast<conversations::ChatWindows&>(*main().chatWindows()); }

    QTemporaryDir home;
    std::unique_ptr<app::QuorvaleApp> app;
};

// Text of n characters: words and blanks, numbered so that no two messages are alike.
std::string words(long i, std::size_t n)
{
    static const char* const w[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    std::string out = std::to_string(i) + " ";
    for (std::uint32_t k = 0; out.size() < n; ++k) {
        out += w[(std::size_t(i) + k) % 8];
        out += ' ';
    }
    out.resize(n);
    return out;
}

std::string message(long i, std::size_t n) { return "{<Verdana;10;$00804000}" + words(i, n); }

// The board of the window of contact `who` shows at least `records` records.
bool boardShows(const Client& client, const std::string& who, std::size_t records)
{
    conversations::TChat* chat = client.chats().FindChatWindow(who);
    return chat && chat->transcript().records().size() >= records && !chat->RenderPending();
}

void printRow(const char* what, double ours, double theirs, const char* unit)
{
    std::printf("%-58s %12.1f %12.1f %s   ratio %.2f\n", what, ours, theirs, unit, theirs > 0 ? ours / theirs : 0.0);
    std::fflush(stdout);
}

// The longest turn in the thread's processor time, and the machine's load beside it: a stall
// far longer than its processor time is the machine's (a loaded machine, the disk).
void printBusy(Probe& probe)
{
    double load[1] = {0};
    getloadavg(load, 1);
    std::printf("%-58s %.1f ms longest turn in processor time (goal 50 ms); load average %.1f\n", "",
                probe.longestBusyMs(), load[0]);
    if (probe.watchesPauses())
        std::printf("%-58s %.1f ms longest stall less the machine's own pauses (%zu over 2 ms, longest %.1f ms)\n", "",
                    probe.longestUnpausedMs(), probe.pauses(), probe.longestPauseMs());
}

// QTextBrowser appending the same messages one by one, each shown: messages per second.
double browserAppendRate(long count, std::size_t chars)
{
    QTextBrowser browser;
    browser.resize(500, 600);
    browser.show();
    browser.document()->setMaximumBlockCount(2000);
    QElapsedTimer clock;
    clock.start();
    for (long i = 0; i < count; ++i) {
        browser.append(QString::fromStdString("<font color=\"#004080\" face=\"Verdana\" size=\"2\">" + words(i, chars) +
                                              "</font>"));
        if (i % 100 == 99)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return double(count) / (double(clock.nsecsElapsed()) / 1e9);
}

void floodRow(long count, std::size_t chars)
{
    char what[160];
    std::snprintf(what, sizeof what, "flood: %ld messages of %zu chars into one window", count, chars);
    if (!wanted(what))
        return;
    ImServer server(1);
    Client client(server);
    spinUntil([&] { return server.rosterLoaded(); }, 60000);
    // One message opens the window; its first layout is not part of the flood.
    server.feed(1, [&](long) { return "SENDIM s8 user0:" + message(0, chars) + "\r\n"; });
    spinUntil([&] { return boardShows(client, "user0", 3); }, 20000);
    spinUntil([] { return false; }, 500);
    Probe probe(Probe::MachinePausesToo);
    probe.start();
    perfControl("enable");
    QElapsedTimer clock;
    clock.start();
    server.feed(count, [&](long i) { return "SENDIM s9 user0:" + message(i + 1, chars) + "\r\n"; });
    const std::size_t bound = conversations::ChatTranscript::kMaxRecords;
    conversations::TChat* chat = client.chats().FindChatWindow("user0");
    const std::string lastWords = words(count, chars).substr(0, 20);
    spinUntil(
        [&] {
            const auto& records = chat->transcript().records();
            return records.size() >= std::min<std::size_t>(bound, std::size_t(count)) && records.size() >= 2 &&
                   records[records.size() - 2].Text.find(lastWords) != std::string::npos && !chat->RenderPending();
        },
        600000);
    QCoreApplication::processEvents();
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    perfControl("disable");
    probe.stop();
    const double ours = double(count) / seconds;
    // BOARD_BENCH_OURS_ONLY=1 leaves the peer out (for profiling the client alone).
    const double theirs = qEnvironmentVariableIsSet("BOARD_BENCH_OURS_ONLY") ? 0 : browserAppendRate(count, chars);
    // BOARD_BENCH_GRAB=file.png keeps a picture of the window as the flood left it.
    if (const QByteArray grab = qgetenv("BOARD_BENCH_GRAB"); !grab.isEmpty())
        chat->grab().save(QString::fromLocal8Bit(grab));
    printRow(what, ours, theirs, "msgs/s (QTextBrowser.append)");
    std::printf("%-58s %12.1f ms longest stall; %zu records kept; board %d px high\n", "", probe.longestStallMs(),
                chat->transcript().records().size(), chat->board->DocumentHeight());
    printBusy(probe);
}

// Heap growth of a viewer showing the conversation, and of a QTextBrowser with the same HTML.
void memoryRow(int messages, std::size_t chars)
{
    char what[160];
    std::snprintf(what, sizeof what, "memory: a board of %d messages of %zu chars", messages, chars);
    if (!wanted(what))
        return;
    const boarddocs::Templates t = boarddocs::LoadDefault(kSource);
    std::vector<html::DocumentPart> parts;
    std::size_t text = 0;
    for (int i = 0; i < messages; ++i) {
        const std::string body = words(i, chars);
        text += body.size();
        parts.push_back({std::uint64_t(i + 1),
                         boarddocs::Record(t, i % 2, i % 2 ? "peer" : "me",
                                           "<font color=\"#004080\" face=\"Verdana\" size=\"2\">" + body + "</font>",
                                           boarddocs::TimeStamp(i))});
    }
    std::string doc = t.header;
    for (const auto& p : parts)
        doc += p.Html;
    doc += boarddocs::Tail(t);
    const std::string reference = kSource + "/share/quorvale/";
    auto res = std::make_shared<html::ViewerResources>(24);
    double ours = 0, theirs = 0;
    // A window dragged narrower: the time of its first step (a new width, shown), and the
    // slowest of the steps after it, each a frame's worth of the drag apart.
    auto resized = [](QWidget& w) {
        QElapsedTimer clock;
        clock.start();
        w.resize(w.width() - 20, w.height());
        QCoreApplication::processEvents();
        w.repaint();
        return double(clock.nsecsElapsed()) / 1e6;
    };
    auto drag = [&resized](QWidget& w, double& first, double& later) {
        first = resized(w);
        later = 0;
        for (int step = 0; step < 10; ++step)
            later = std::max(later, resized(w));
    };
    double oursResize = 0, theirsResize = 0, oursNext = 0, theirsNext = 0;
    {
        const double before = heapBytes();
        auto view = std::make_unique<html::THtmlView>(nullptr, res);
        auto document = std::make_unique<html::AppendDocument>(*view);
        view->SetDefBackground(platform::clWindow);
        view->SetScrollBars(html::ssVertical);
        view->resize(500, 600);
        view->show();
        document->Show(t.header, parts, boarddocs::Tail(t), reference, true);
        view->ScrollToAnchor("last");
        QCoreApplication::processEvents();
        ours = heapBytes() - before;
        drag(*view, oursResize, oursNext);
        document.reset();
    }
    if (!qEnvironmentVariableIsSet("BOARD_BENCH_OURS_ONLY")) {
        const double before = heapBytes();
        auto browser = std::make_unique<QTextBrowser>();
        browser->resize(500, 600);
        browser->setSearchPaths({QString::fromStdString(reference)});
        browser->show();
        browser->setHtml(QString::fromStdString(doc));
        browser->verticalScrollBar()->setValue(browser->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        theirs = heapBytes() - before;
        drag(*browser, theirsResize, theirsNext);
    }
    printRow(what, mb(ours), mb(theirs), "MB (QTextBrowser)");
    std::printf("%-58s %12.1f MB of message text; %.2f x the text; %.1f MB of HTML\n", "", mb(double(text)),
                ours / double(text), mb(double(doc.size())));
    printRow("  resize: the first step (20 px narrower), shown", oursResize, theirsResize, "ms (QTextBrowser)");
    printRow("  resize: the slowest of the next 10 steps", oursNext, theirsNext, "ms (QTextBrowser)");
}

// 50 contacts each sending messages until their windows are full: heap growth of the client.
// With archive, the whole client as a user runs it (every message archived too): its resident
// memory's growth beside 1.5 times the budget the boards share.
void fiftyWindowsRow(int windows, int messages, std::size_t chars, bool archive = false)
{
    char what[160];
    std::snprintf(what, sizeof what, "fifty windows%s: %d windows of %d messages of %zu chars",
                  archive ? " (whole client, archive on)" : "", windows, messages, chars);
    if (!wanted(what))
        return;
    ImServer server(windows);
    Client client(server, archive);
    spinUntil([&] { return server.rosterLoaded(); }, 60000);
    spinUntil([] { return false; }, 500);
    if (archive && !std::as_const(client.main()).settings().profile.archiveOn)
        std::printf("%-58s the archive is not on\n", "");
    const double before = heapBytes();
    Probe probe(Probe::MachinePausesToo);
    probe.start();
    QElapsedTimer clock;
    clock.start();
    const long count = long(windows) * messages;
    server.feed(count + 1, [&](long i) {
        if (i == count)
            return std::string("NOOP zEND 1:\r\n");
        return "SENDIM s9 user" + std::to_string(i % windows) + ":" + message(i, chars) + "\r\n";
    });
    spinUntil([&] { return client.main().protocol().currentSession() == "zEND"; }, 1200000);
    spinUntil([] { return false; }, 1000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    probe.stop();
    const double grown = heapBytes() - before;
    // What the same load cost without the archive (the windows and their boards), when that
    // row ran before.
    static double plainGrowth = -1;
    if (archive) {
        const double budget = 1.5 * double(conversations::ChatWindows::kBoardBudget);
        const double rss = probe.peakGrowthMb() * 1024.0 * 1024.0;
        if (plainGrowth > 0)
            printRow(what, mb(rss), mb(1.5 * plainGrowth), "MB resident growth (1.5 x the row without archive)");
        printRow(plainGrowth > 0 ? "  against the boards' budget alone" : what, mb(rss), mb(budget),
                 "MB resident growth (1.5 x the budget)");
        std::printf("%-58s %.0f msgs/s, %.1f ms longest stall (goal 50 ms): %.2f x the goal; heap grew %.1f MB\n",
                    "", double(count) / seconds, probe.longestStallMs(), probe.longestStallMs() / 50.0, mb(grown));
        printBusy(probe);
        return;
    }
    if (messages > 1)
        plainGrowth = grown;
    std::size_t records = 0, text = 0;
    int open = 0;
    double surfaces = 0; // the pixels of the windows shown (their backing stores)
    for (int w = 0; w < windows; ++w)
        if (conversations::TChat* chat = client.chats().FindChatWindow("user" + std::to_string(w))) {
            ++open;
            records += chat->transcript().records().size();
            text += chat->transcript().textBytes();
            const double ratio = chat->devicePixelRatioF();
            surfaces += double(chat->width()) * ratio * double(chat->height()) * ratio * 4;
        }
    printRow(what, mb(grown), mb(double(conversations::ChatWindows::kBoardBudget)), "MB (the budget)");
    std::printf("%-58s %d windows, %zu records, %.1f MB of record text; %.0f msgs/s, %.1f ms longest stall\n", "",
                open, records, mb(double(text)), double(count) / seconds, probe.longestStallMs());
    printBusy(probe);
    if (open > 0)
        std::printf("%-58s %.2f MB per window, of which %.2f MB its shown pixels\n", "", mb(grown) / open,
                    mb(surfaces) / open);
    // The windows' own cost (the row of one message each) aside, what the boards hold.
    static double bareWindows = -1;
    if (messages == 1)
        bareWindows = grown;
    else if (bareWindows >= 0)
        std::printf("%-58s %.1f MB beyond the windows' own %.1f MB: %.2f x the budget\n", "", mb(grown - bareWindows),
                    mb(bareWindows), (grown - bareWindows) / double(conversations::ChatWindows::kBoardBudget));
}

// BOARD_BENCH_TURNS=ms: every turn of the event loop longer than ms (between two ticks of a
// row's stall probe; a row's first turn counts from the last tick of the row before) is printed
// with the events it delivered, each with its time and the thread's processor time in it (less
// when the thread waited: a disk write, the machine's load), those delivered inside it indented.
class TurnLog final : public QApplication {
public:
    TurnLog(int& argc, char** argv) : QApplication(argc, argv)
    {
        m_limitNs = qEnvironmentVariableIntValue("BOARD_BENCH_TURNS") * 1'000'000LL;
        m_clock.start();
    }
    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_limitNs <= 0 || m_depth > 6)
            return QApplication::notify(receiver, event);
        const std::size_t index = m_entries.size();
        m_entries.push_back({m_clock.nsecsElapsed(), 0, Probe::threadProcessorNs(), m_depth, describe(receiver, event)});
        ++m_depth;
        const bool done = QApplication::notify(receiver, event);
        --m_depth;
        Entry& e = m_entries[index];
        e.end = m_clock.nsecsElapsed();
        e.cpu = Probe::threadProcessorNs() - e.cpu;
        if (m_depth == 0 && event->type() == QEvent::Timer && receiver->objectName() == QLatin1String("BenchProbe"))
            turnEnded(e.start);
        if (m_entries.size() > 100000)
            m_entries.clear();
        return done;
    }

private:
    struct Entry {
        qint64 start, end, cpu;
        int depth;
        std::string what;
    };
    // The receiver's class and name; for a socket's notifier, those of its owners too.
    static std::string describe(QObject* receiver, QEvent* event)
    {
        std::string out;
        int up = 0;
        for (QObject* o = receiver; o && up < 4; o = o->parent(), ++up) {
            out += up ? " < " : "";
            out += o->metaObject()->className();
            if (!o->objectName().isEmpty())
                out += "(" + o->objectName().toStdString() + ")";
            if (event->type() != QEvent::SockAct)
                break;
        }
        return out + ", event " + std::to_string(int(event->type()));
    }
    void turnEnded(qint64 tick)
    {
        if (m_lastTick > 0 && tick - m_lastTick > m_limitNs) {
            qint64 counted = 0;
            std::printf("turn of %.1f ms:\n", double(tick - m_lastTick) / 1e6);
            for (const Entry& e : m_entries) {
                if (e.start < m_lastTick)
                    continue;
                counted += e.depth == 0 ? e.end - e.start : 0;
                if (e.end - e.start >= (e.depth == 0 ? 300'000 : 1'000'000))
                    std::printf("  %*s%.2f ms (processor %.2f ms) %s\n", 2 * e.depth, "",
                                double(e.end - e.start) / 1e6, double(e.cpu) / 1e6, e.what.c_str());
            }
            std::printf("  (%.2f ms outside events)\n", double(tick - m_lastTick - counted) / 1e6);
        }
        m_lastTick = m_clock.nsecsElapsed();
        m_entries.clear();
    }

    qint64 m_limitNs = 0;
    qint64 m_lastTick = 0;
    int m_depth = 0;
    QElapsedTimer m_clock;
    std::vector<Entry> m_entries;
};

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TurnLog app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc > 1)
        g_only = argv[1];
    std::printf("board_bench: %-45s %12s %12s\n", "", "Quorvale", "peer");
    floodRow(10000, 100);
    memoryRow(2000, 100);
    memoryRow(2000, 4096);
    // The windows alone (one message each), then full.
    fiftyWindowsRow(50, 1, 100);
    fiftyWindowsRow(50, 2000, 4096);
    fiftyWindowsRow(50, 2000, 4096, true);
    return 0;
}
