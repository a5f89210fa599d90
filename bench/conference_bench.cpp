// conference_bench: how long a conference window takes to take a member list from the server
// ("CONFCHATTERS"), as one line of 1,000, 10,000 and 100,000 names (or the sizes given) goes
// through a whole client's session and handlers into its open conference window. The window
// shows at most its bound of members; the rest of the line must still cost no more than reading
// it. Beside each size, in the same run, the bare cost of that line: cutting it into its names.
// Prints "names milliseconds bare-milliseconds ratio" per size, the best of a few runs; then what
// a server refusing invitations without end, or naming a user of a million characters, costs; and
// what conference lines naming a user of a million characters, and a status text of a million
// characters in an open conversation, cost: the longest turn of the event loop (a 1 ms timer
// probe) and the growth of the resident memory while the client takes them one a turn.
//
//   conference_bench [names ...]
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include "app/quorvale_app.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/startup/load_frm.h"
#include "platform/paths.h"
#include "bench_client.h"

namespace {

std::string memberLine(int names)
{
    std::string line = "CONFCHATTERS s4 1 conf1:";
    line.reserve(line.size() + static_cast<std::size_t>(names) * 12);
    for (int i = 0; i < names; ++i)
        line += "member" + std::to_string(i) + " ";
    return line;
}

// The names of the line, cut at blanks: what any reading of it costs.
double bareMs(const std::string& line)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::string> names;
    const std::size_t colon = line.find(':');
    for (std::size_t start = colon + 1; start < line.size();) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos)
            end = line.size();
        if (end > start)
            names.emplace_back(line, start, end - start);
        start = end + 1;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (names.empty())
        std::fprintf(stderr, "conference_bench: no names\n");
    return ms;
}

} // namespace

// The time the user-interface thread is busy with one server line and the boxes it opens: the
// line handled, then the event loop turned until nothing is left (a box shown is laid out).
double busyMs(core::TMainFrm& main, const std::string& line)
{
    QElapsedTimer timer;
    timer.start();
    main.protocol().ParseLine(line);
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int boxesOnScreen()
{
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(w) && w->isVisible();
    return count;
}

void closeBoxes()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w))
            box->close();
    QCoreApplication::processEvents();
}

// A server refusing invitations: 2,000 refusals in the conference, and one refusal naming a user
// of 1,000,000 characters beside one of a short name. Prints the longest time the thread was
// busy with one line (the time a probe of the user-interface thread would wait) and the boxes
// on screen.
void hostileRefusals(core::TMainFrm& main)
{
    std::printf("# hostile refusals: line  busiest-ms  boxes-on-screen   (goal: <= 50 ms, boxes bounded)\n");
    double worst = 0;
    for (int i = 0; i < 2000; ++i)
        worst = std::max(worst, busyMs(main, "INVITECONF s7 conf1 u" + std::to_string(i) + ":0"));
    std::printf("2000 refusals %.3f %d\n", worst, boxesOnScreen());
    closeBoxes();
    const double shortMs = busyMs(main, "INVITECONF s7 conf1 bob:0");
    closeBoxes();
    const double hugeMs = busyMs(main, "INVITECONF s7 conf1 " + std::string(1000000, 'n') + ":0");
    std::printf("a name of 1,000,000 characters %.3f %d  (a short name %.3f ms; ratio %.1f)\n", hugeMs, boxesOnScreen(),
                shortMs, hugeMs / std::max(shortMs, 1e-6));
    closeBoxes();
}

// Hands the client lines one a turn of the event loop (each through the session's handling of
// a received line, as the read of the socket hands it on), with a probe of the loop running;
// prints the longest turn, the peak growth of the resident memory, the time for all of them
// and the windows open afterwards.
void hostileRow(core::TMainFrm& main, conversations::ChatWindows& chats, const char* what,
                const std::vector<std::string>& lines)
{
    benchclient::Probe probe;
    QElapsedTimer clock;
    std::size_t next = 0;
    QTimer feeder;
    feeder.setInterval(0);
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        if (next < lines.size())
            main.protocol().ParseLine(lines[next++]);
    });
    probe.start();
    clock.start();
    feeder.start();
    benchclient::spinUntil([&] { return next == lines.size(); }, 600000);
    feeder.stop();
    // What the last line left to lay out and paint.
    benchclient::spinUntil([] { return false; }, 200);
    probe.stop();
    std::printf("%-58s %5zu %10.1f %9.1f %9.2f %6zu\n", what, lines.size(), probe.longestStallMs(), probe.peakGrowthMb(),
                static_cast<double>(clock.nsecsElapsed()) / 1e9 - 0.2, chats.chats().size());
    std::fflush(stdout);
}

// Conference lines naming users of 1,000,000 characters, and such a status text for a partner
// whose conversation is open.
void hostileNames(core::TMainFrm& main, conversations::ChatWindows& chats)
{
    std::printf("# hostile names: what  lines  longest-turn-ms  resident-growth-MB  seconds  windows\n");
    const auto huge = [](int i) { return std::string(1000000, static_cast<char>('a' + i % 26)) + std::to_string(i); };
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i)
        lines.push_back("INITCONF s3 " + huge(i) + ":hconf" + std::to_string(i));
    hostileRow(main, chats, "50 INITCONF answers, partners of 1,000,000 characters", lines);
    for (conversations::TChat* chat : std::vector<conversations::TChat*>(chats.chats()))
        if (chat->Partner != "#conf1")
            chat->close();
    benchclient::spinUntil([] { return false; }, 200);
    hostileRow(main, chats, "CONFCHATTERS naming one of 1,000,000 characters",
               {"CONFCHATTERS s4 1 conf1:bob " + huge(1) + " carol"});
    hostileRow(main, chats, "NOTIFY 23 (joined) of one of 1,000,000 characters", {"NOTIFY s5 #conf1 " + huge(2) + ":23"});
    hostileRow(main, chats, "NOTIFY 24 (left) of one of 1,000,000 characters", {"NOTIFY s6 #conf1 x:24 " + huge(2)});
    hostileRow(main, chats, "NOTIFY 21 (invited) of one of 1,000,000 characters",
               {"NOTIFY s7 #conf1 bob:21 " + huge(3)});
    hostileRow(main, chats, "INVF and CONFCHATTERS naming one of 1,000,000 characters",
               {"INVF s8 " + huge(4) + ":hcard", "CONFCHATTERS s9 1 hcard:" + huge(5)});
    main.MakeChat("dave");
    benchclient::spinUntil([] { return false; }, 200);
    hostileRow(main, chats, "QSTATUS with a status of 1,000,000 characters, window open",
               {"QSTATUS s10 dave 1:" + std::string(1000000, 'w')});
}

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};

    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qunsetenv("QUORVALE_HOME");
    auto client = benchclient::startClient(platform::ProgramFolder(), false);
    core::TMainFrm& main = *client->mainFrm();
    main.UserId = "bench";
    // The server turns a conversation into the conference conf1.
    main.protocol().ParseLine("INITCONF s3 bob:conf1");
    conversations::TChat* chat = client->chatWindows()->FindChatWindow("#conf1");
    if (!chat) {
        std::fprintf(stderr, "conference_bench: no conference window\n");
        return 1;
    }
    QCoreApplication::processEvents();

    std::printf("# names  ms  bare-ms  ratio   (one CONFCHATTERS line into an open conference window)\n");
    for (const int names : sizes) {
        const std::string line = memberLine(names);
        double best = -1;
        double bare = -1;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer timer;
            timer.start();
            main.protocol().ParseLine(line);
            const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            best = best < 0 ? ms : std::min(best, ms);
            const double b = bareMs(line);
            bare = bare < 0 ? b : std::min(bare, b);
            QCoreApplication::processEvents();
        }
        if (chat->ConfChatters->count() != std::min(names, conversations::TChat::MaxMembers)) {
            std::fprintf(stderr, "conference_bench: %d members shown for %d names\n", chat->ConfChatters->count(), names);
            return 1;
        }
        std::printf("%d %.3f %.3f %.1f\n", names, best, bare, best / std::max(bare, 1e-6));
    }
    hostileRefusals(main);
    hostileNames(main, *client->chatWindows());
    return 0;
}
