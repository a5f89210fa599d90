// The conversation board grows by laying out each new record below the last one, and shows
// exactly what reading the whole document again shows.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "chat_client.h"
#include "core/protocol/chat_protocol.h"
#include "platform/clock.h"
#include "support/board_shown.h"
#include "support/form_png.h"
#include "support/wait.h"

using chattest::ChatClient;
using conversations::TChat;
using testsupport::FakeImServer;

namespace {

// What a viewer shows of its document: the page (its scroll bars are drawn in the colours of
// the window they are in), the document's height and the scroll position.
struct Shown {
    QImage page;
    int height = 0;
    int position = 0;
    bool operator==(const Shown&) const = default;
};

Shown pageOf(const QImage& grab, const html::THtmlView& view)
{
    int width = view.width();
    int height = grab.height();
    for (const QScrollBar* bar : view.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly)) {
        if (bar->orientation() == Qt::Vertical && !bar->isHidden())
            width = bar->x();
        if (bar->orientation() == Qt::Horizontal && !bar->isHidden())
            height = bar->y();
    }
    return {grab.copy(0, 0, width, height).convertToFormat(QImage::Format_RGB32), view.DocumentHeight(),
            view.VScrollPos()};
}

// The board as a fresh viewer of the same size shows the whole document, at "last" or at
// row Row.
Shown reloaded(TChat& chat, const std::string& base, int Row = -1)
{
    html::THtmlView fresh;
    fresh.SetBorderStyle(html::htNone);
    fresh.SetDefBackground(platform::clWindow);
    fresh.SetBreakLongWords(chat.board->BreakLongWords());
    fresh.resize(chat.board->size());
    fresh.LoadFromString(chat.BuildDocument(), base);
    fresh.show();
    if (Row < 0)
        fresh.ScrollToAnchor("last");
    else
        fresh.ScrollTo(Row);
    QCoreApplication::processEvents();
    return pageOf(fresh.grab().toImage(), fresh);
}

// A client with bob's conversation window shown.
struct BobsWindow {
    BobsWindow() { chat.show(); }
    FakeImServer server;
    ChatClient client{&server};
    TChat& chat = client.openChat("bob");
    const std::string base = client.folder.path().toStdString() + "/";
};

} // namespace

TEST(ChatBoard, NewRecordsAreLaidOutInPlaceAndShowWhatAFullReadShows)
{
    FakeImServer server;
    ChatClient client(&server);
    TChat& chat = client.openChat("bob");
    const std::string base = client.folder.path().toStdString() + "/";
    const int before = chat.boardDocument().InPlaceUpdates();

    struct Step {
        const char* what;
        std::function<void()> run;
    };
    int n = 0;
    const std::vector<Step> steps = {
        {"received", [&] { chat.AddMessage("bob", "hi <a href=\"http://example.com\">http://example.com</a> " + std::to_string(++n), 1); }},
        {"sent", [&] { chat.AddMessage("alice", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">well " + std::to_string(++n) + "</font>", 0); }},
        {"notice", [&] { chat.AddNotice("a notice", "k"); }},
        {"small notice", [&] { chat.AddSmallNotice("bob has closed the conversation window"); }},
        {"raw line", [&] { chat.AddRawLine(TChat::BuzzLine); }},
        {"received again", [&] { chat.AddMessage("bob", "and more " + std::to_string(++n), 1); }},
        {"time stamps off", [&] { chat.Showtimestamps1->trigger(); }},
        {"after the toggle", [&] { chat.AddMessage("bob", "no stamp " + std::to_string(++n), 1); }},
        {"removed by key", [&] { chat.RemoveMessages("k"); }},
        {"after the removal", [&] { chat.AddMessage("alice", "last " + std::to_string(++n), 0); }},
    };
    for (int round = 0; round < 3; ++round) {
        for (const Step& step : steps) {
            step.run();
            ASSERT_TRUE(testsupport::waitBoardShown(chat)) << step.what;
            const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
            const Shown expected = reloaded(chat, base);
            ASSERT_EQ(shown.height, expected.height) << step.what << " in round " << round;
            ASSERT_EQ(shown.position, expected.position) << step.what << " in round " << round;
            ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_step")))
                << step.what << " in round " << round;
        }
    }
    // The adds, not the toggles and removals, went in place.
    EXPECT_GE(chat.boardDocument().InPlaceUpdates() - before, 3 * 6);
}

// Records that arrive together are shown as one change: the board shows them in one showing
// and lays them out once, whichever way they come.
TEST(ChatBoard, ABurstOfRecordsIsShownAsOneChange)
{
    FakeImServer server;
    ChatClient client(&server);
    client.main.contactGroups().AddGroup("Friends")->AddContact("bob");
    // The session's read budget is counted on a clock that stands still, so the server's lines
    // that come in one write are handled in one read, however slow the machine.
    platform::ManualClock still;
    client.main.protocol().setClock(&still);
    TChat& chat = client.openChat("bob");
    chat.show();
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    const std::string base = client.folder.path().toStdString() + "/";

    struct Burst {
        const char* what;
        std::function<void(int)> add; // adds record i of the burst
        int count;
    };
    const std::string head = "{<Verdana;10;$00804000}";
    const std::vector<Burst> bursts = {
        {"added in one turn", [&](int i) { chat.AddMessage("bob", "message " + std::to_string(i), 1); }, 40},
        {"mixed kinds", [&](int i) {
             if (i % 3 == 0)
                 chat.AddNotice("notice " + std::to_string(i), "");
             else if (i % 3 == 1)
                 chat.AddRawLine("<b>raw " + std::to_string(i) + "</b>");
             else
                 chat.AddMessage("alice", "sent " + std::to_string(i), 0);
         }, 30},
        {"from the server in one write", [&](int i) {
             if (i == 0) {
                 std::string lines;
                 for (int k = 0; k < 60; ++k)
                     lines += "SENDIM s9 bob:" + head + "line " + std::to_string(k) + "\r\n";
                 server.sendNow(lines);
             }
         }, 1},
        // Hostile: markup that opens and never closes, a huge word, a flood of empty lines.
        {"hostile markup", [&](int i) {
             chat.AddMessage("bob", i % 2 ? "<table><tr><td><font size=7><b><i>open" : std::string(3000, 'w'), 1);
         }, 20},
    };
    for (const Burst& burst : bursts) {
        const int renders = chat.BoardRenders();
        const int layouts = chat.boardDocument().InPlaceUpdates();
        const std::size_t records = chat.transcript().records().size();
        for (int i = 0; i < burst.count; ++i)
            burst.add(i);
        if (std::string(burst.what) == "from the server in one write") {
            ASSERT_TRUE(testsupport::waitUntil([&] { return chat.transcript().records().size() >= records + 60; }));
        }
        ASSERT_TRUE(testsupport::waitBoardShown(chat)) << burst.what;
        EXPECT_EQ(chat.BoardRenders() - renders, 1) << burst.what;
        EXPECT_LE(chat.boardDocument().InPlaceUpdates() - layouts, 1) << burst.what;
        const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
        const Shown expected = reloaded(chat, base);
        ASSERT_EQ(shown.height, expected.height) << burst.what;
        ASSERT_EQ(shown.position, expected.position) << burst.what;
        ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_burst")))
            << burst.what;
    }
}

// All boards together keep within one budget: past it the largest boards give up their oldest
// records first, and each board still shows what a full read of its records shows.
TEST(ChatBoard, AllBoardsKeepWithinOneBudget)
{
    FakeImServer server;
    ChatClient client(&server);
    const std::string base = client.folder.path().toStdString() + "/";
    for (const char* who : {"bob", "carol", "dave"})
        client.main.MakeChat(who);
    TChat& bob = *client.chats.FindChatWindow("bob");
    TChat& carol = *client.chats.FindChatWindow("carol");
    TChat& dave = *client.chats.FindChatWindow("dave");
    auto fill = [](TChat& chat, int count, std::size_t size) {
        for (int i = 0; i < count; ++i)
            chat.AddMessage("x", std::to_string(i) + " " + std::string(size, 'm'), 1);
        testsupport::waitBoardShown(chat);
    };
    // About a hundred short records.
    const std::size_t budget = 100 * (TChat::BoardBytesPerRecord + 64);
    client.chats.setBoardBudget(budget);

    // Within the budget nothing goes.
    fill(bob, 50, 10);
    fill(carol, 20, 10);
    fill(dave, 10, 10);
    EXPECT_EQ(bob.transcript().records().size(), 51u);
    EXPECT_LE(client.chats.boardBytes(), budget);

    struct Case {
        const char* what;
        TChat* to;
        int count;
        std::size_t size;
        bool within; // false: a record larger than the budget is on a board
    };
    const std::vector<Case> cases = {
        // The largest board (bob) gives up its oldest first; the small ones keep theirs.
        {"the smallest grows past the budget", &dave, 25, 10, true},
        {"the largest grows", &bob, 60, 10, true},
        // Hostile: one record larger than the whole budget. It stays (the newest always does),
        // the others go down to their newest record.
        {"one record larger than the budget", &carol, 1, budget / 3, false},
        {"a flood of tiny records beside it", &dave, 400, 0, false},
    };
    for (const Case& c : cases) {
        const std::uint64_t daveOldest = dave.transcript().records().front().Id;
        fill(*c.to, c.count, c.size);
        for (TChat* chat : {&bob, &carol, &dave})
            testsupport::waitBoardShown(*chat);
        const std::size_t total = client.chats.boardBytes();
        if (c.within) {
            EXPECT_LE(total, budget) << c.what;
        } else {
            // Only the newest records are left.
            for (TChat* chat : {&bob, &carol, &dave})
                EXPECT_LE(chat->transcript().records().size(), 2u) << c.what;
        }
        if (std::string(c.what) == "the smallest grows past the budget") {
            EXPECT_EQ(dave.transcript().records().front().Id, daveOldest) << "the small board kept its oldest";
            EXPECT_LT(bob.transcript().records().size(), 51u) << "the largest gave up its oldest";
        }
        // Every window's newest record stays and each board shows its records.
        for (TChat* chat : {&bob, &carol, &dave}) {
            ASSERT_GE(chat->transcript().records().size(), 2u) << c.what;
            const Shown shown = pageOf(chat->board->grab().toImage(), *chat->board);
            const Shown expected = reloaded(*chat, base);
            ASSERT_EQ(shown.height, expected.height) << c.what << " " << chat->Partner;
            ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_budget")))
                << c.what << " " << chat->Partner;
        }
    }
}

// A flood larger than one showing can lay out in its share of a frame is shown over several
// showings with the event loop turning between them; records that newer ones push out of the
// transcript before their turn are never turned into HTML or laid out; once the board has caught
// up it shows what a full read shows, and a select-all takes every record at once.
TEST(ChatBoard, AFloodIsShownAShareAtATimeAndRecordsPushedOutFirstAreNeverRendered)
{
    BobsWindow bob;
    TChat& chat = bob.chat;
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    const std::string& base = bob.base;
    const int bound = int(conversations::ChatTranscript::kMaxRecords);
    // The event loop's turns, counted by a timer that fires whenever it turns.
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    int n = 0;
    // Adds a flood in one turn and waits for the first showing after it; the board must then
    // show only a share of it.
    auto flood = [&](int count, const char* what) {
        const int renders = chat.BoardRenders();
        for (int i = 0; i < count; ++i)
            chat.AddMessage("bob", "flood " + std::to_string(++n), 1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return chat.BoardRenders() > renders; }, 60000)) << what;
        ASSERT_TRUE(chat.RenderPending()) << what;
        ASSERT_LT(chat.BoardRecordsShown(), chat.transcript().records().size() - 1) << what;
    };
    // Waits until the board has caught up; it then shows what a full read shows.
    auto caughtUp = [&](const char* what) {
        const int turnsBefore = turns;
        const int renders = chat.BoardRenders();
        ASSERT_TRUE(testsupport::waitBoardShown(chat, 120000)) << what;
        // The event loop turned between the showings.
        EXPECT_GE(turns - turnsBefore, chat.BoardRenders() - renders - 1) << what;
        EXPECT_EQ(chat.BoardRecordsShown(), chat.transcript().records().size() - 1) << what;
        const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
        const Shown expected = reloaded(chat, base);
        ASSERT_EQ(shown.height, expected.height) << what;
        ASSERT_EQ(shown.position, expected.position) << what;
        ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_flood"))) << what;
    };

    const std::uint64_t renderedAtStart = chat.RecordsRendered();
    flood(bound - 1, "a flood that fills the transcript");
    const std::uint64_t shownOfFirst = chat.BoardRecordsShown();
    EXPECT_EQ(chat.RecordsRendered() - renderedAtStart, shownOfFirst);
    // Hostile: a second flood before the board has caught up with the first. The first one's
    // records not shown yet are pushed out before their turn and never rendered.
    flood(bound, "a second flood while the board is behind");
    caughtUp("the second flood");
    // Only the records near the rows shown stay laid out (the far ones fold once the event
    // loop turns); Home on the board goes back to the oldest, which are
    // read again and show what a full read shows.
    EXPECT_TRUE(testsupport::waitUntil([&] { return chat.boardDocument().FoldedParts() > bound / 2; }))
        << chat.boardDocument().FoldedParts() << " parts folded";
    chat.board->setFocus();
    QTest::keyClick(chat.board, Qt::Key_Home);
    QCoreApplication::processEvents();
    ASSERT_EQ(chat.board->VScrollPos(), 0);
    {
        const Shown top = pageOf(chat.board->grab().toImage(), *chat.board);
        const Shown expected = reloaded(chat, base, 0);
        EXPECT_EQ(top.height, expected.height);
        EXPECT_TRUE(testsupport::samePicture(top.page, expected.page, QStringLiteral("board_top")))
            << "the oldest records, read again";
    }
    QTest::keyClick(chat.board, Qt::Key_End);
    QCoreApplication::processEvents();
    EXPECT_LE(chat.RecordsRendered() - renderedAtStart, shownOfFirst + std::uint64_t(bound - 1));
    EXPECT_LT(chat.RecordsRendered() - renderedAtStart, std::uint64_t(2 * (bound - 1)));

    // Select all while the board is behind selects every record.
    flood(bound, "a third flood");
    chat.Selectall1->trigger();
    EXPECT_FALSE(chat.RenderPending());
    EXPECT_EQ(chat.BoardRecordsShown(), chat.transcript().records().size() - 1);
    const std::string selected = chat.board->GetSelText();
    auto holds = [&](int k) {
        const std::string text = "flood " + std::to_string(k);
        for (std::size_t at = selected.find(text); at != std::string::npos; at = selected.find(text, at + 1))
            if (at + text.size() == selected.size() || !std::isdigit(static_cast<unsigned char>(selected[at + text.size()])))
                return true;
        return false;
    };
    EXPECT_TRUE(holds(n)) << "the newest record";
    EXPECT_TRUE(holds(n - bound + 2)) << "the oldest record kept";
    EXPECT_FALSE(holds(n - bound + 1)) << "a record no longer kept";
}

// The window resized step by step, wider and narrower, while a flood arrives: the board lays its
// records out for each new width a share at a time while new ones are appended and the oldest
// dropped. Once it has caught up it holds every record kept, in order, and shows what a full
// read shows.
TEST(ChatBoard, AResizeWhileAFloodArrivesKeepsEveryRecordInOrder)
{
    BobsWindow bob;
    TChat& chat = bob.chat;
    ASSERT_TRUE(testsupport::waitBoardShown(chat));
    const std::string& base = bob.base;
    const int bound = int(conversations::ChatTranscript::kMaxRecords);
    const QSize start = chat.size();
    int n = 0;
    for (int step = 0; step < 12; ++step) {
        for (int i = 0; i < bound / 6; ++i) {
            ++n;
            chat.AddMessage("bob", "flood " + std::to_string(n) + ". " + std::string(std::size_t(n % 7) * 40, 'w'), 1);
        }
        // Every other step the board catches up first, so that the resize finds it long.
        const bool caughtUp = step % 2 == 1;
        if (caughtUp) {
            ASSERT_TRUE(testsupport::waitBoardShown(chat, 120000)) << step;
        }
        const int widths[] = {-40, 20, -60, 10, -30, 40, -50};
        chat.resize(start.width() + widths[step % 7], start.height());
        QCoreApplication::processEvents();
        if (caughtUp) {
            EXPECT_GT(chat.boardDocument().PartsToLayOut(), 0) << step << ": the far records wait for their layout";
        }
    }
    ASSERT_TRUE(testsupport::waitBoardShown(chat, 120000));
    EXPECT_EQ(chat.boardDocument().PartsToLayOut(), 0);
    chat.board->ScrollToAnchor("last");
    {
        const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
        const Shown expected = reloaded(chat, base);
        ASSERT_EQ(shown.height, expected.height);
        ASSERT_EQ(shown.position, expected.position);
        ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_caught_up")));
    }
    // Every record kept, newest last, none twice and none missing between.
    const std::string text = testsupport::boardTextJoined(chat);
    std::size_t after = std::string::npos;
    int found = 0;
    for (int k = n; k > 0; --k) {
        const std::size_t at = text.find("flood " + std::to_string(k) + ".");
        if (at == std::string::npos)
            break;
        ASSERT_LT(at, after) << "record " << k << " out of order";
        EXPECT_EQ(text.find("flood " + std::to_string(k) + ".", at + 1), std::string::npos) << "record " << k;
        after = at;
        ++found;
    }
    const auto& records = chat.transcript().records();
    const auto floods = std::count_if(records.begin(), records.end(),
                                      [](const auto& r) { return r.Text.find("flood ") != std::string::npos; });
    EXPECT_GT(floods, bound / 2);
    EXPECT_EQ(found, floods) << "every record kept is shown";
    EXPECT_EQ(text.find("flood " + std::to_string(n - found) + "."), std::string::npos) << "older ones went";
}

// Windows flooded together take turns: each turn of the event loop shows boards only as long as
// the turn's budget lasts (none here: one board a turn), those waiting longest first, and each
// board still ends showing every record, in order, as a full read shows it. A hostile server
// writes to several windows at once in one write.
TEST(ChatBoard, WindowsFloodedTogetherTakeTurnsShowingTheirBoards)
{
    FakeImServer server;
    ChatClient client(&server);
    const std::string base = client.folder.path().toStdString() + "/";
    const std::vector<std::string> senders = {"bob", "carol", "dave", "erin"};
    for (const std::string& who : senders)
        client.openChat(who).show();
    for (const std::string& who : senders)
        ASSERT_TRUE(testsupport::waitBoardShown(*client.chats.FindChatWindow(who))) << who;
    client.chats.showings().setTurnBudget(0);

    struct Case {
        const char* what;
        int messages; // a window
        std::string markup;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {"a message each", 1, "", 10},
        {"a flood each", 40, "", 300},
        {"hostile: long unclosed markup", 10, "<b><i><font size=7>", 4000},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::map<std::string, std::string> last; // the newest message of each window
        std::string lines;
        for (int i = 0; i < c.messages; ++i)
            for (const std::string& who : senders) {
                last[who] = "m" + std::to_string(++n) + " ";
                lines += "SENDIM s9 " + who + ":{<Verdana;10;$00804000}" + c.markup + last[who] + std::string(c.size, 'x') + "\r\n";
            }
        server.sendNow(lines);
        auto waiting = [&](const std::string& who) {
            const TChat& chat = *client.chats.FindChatWindow(who);
            const auto& records = chat.transcript().records();
            return chat.RenderPending() || records.size() < 2 ||
                   records[records.size() - 2].Text.find(last[who]) == std::string::npos;
        };
        auto anyWaiting = [&] { return std::any_of(senders.begin(), senders.end(), waiting); };
        // One turn at a time: no turn shows two boards.
        QElapsedTimer limit;
        limit.start();
        while (anyWaiting() && limit.elapsed() < 120000) {
            std::map<std::string, int> before;
            for (const std::string& who : senders)
                before[who] = client.chats.FindChatWindow(who)->BoardRenders();
            QCoreApplication::processEvents();
            const auto shown = std::count_if(senders.begin(), senders.end(), [&](const std::string& who) {
                return client.chats.FindChatWindow(who)->BoardRenders() > before[who];
            });
            ASSERT_LE(shown, 1) << c.what;
        }
        ASSERT_FALSE(anyWaiting()) << c.what;
        EXPECT_EQ(client.chats.showings().waiting(), 0u) << c.what;
        for (const std::string& who : senders) {
            TChat& chat = *client.chats.FindChatWindow(who);
            const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
            const Shown expected = reloaded(chat, base);
            ASSERT_EQ(shown.height, expected.height) << c.what << " " << who;
            ASSERT_EQ(shown.position, expected.position) << c.what << " " << who;
            ASSERT_TRUE(testsupport::samePicture(shown.page, expected.page, QStringLiteral("board_case")))
                << c.what << " " << who;
        }
    }
}

// A showing that comes late, after the loop was held up, lets the loop pass once first: what
// fell due meanwhile (a timer due after the showing, input) runs before the board is shown, so
// the hold-up and the showing do not add up in one turn. The next pass shows the board.
TEST(ChatBoard, ALateShowingLetsTheLoopPassFirst)
{
    BobsWindow w;
    ASSERT_TRUE(testsupport::waitBoardShown(w.chat));
    const int before = w.chat.BoardRenders();
    w.chat.AddMessage("bob", "after a hold-up", 1); // to be shown within a frame (16 ms)
    ASSERT_EQ(w.client.chats.showings().waiting(), 1u);
    int rendersWhenDue = -1;
    QTimer later; // due after the showing
    later.setSingleShot(true);
    QObject::connect(&later, &QTimer::timeout, [&] { rendersWhenDue = w.chat.BoardRenders(); });
    later.start(50);
    // The loop is held up past both and past a turn's budget; a slower machine only holds it up
    // longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.chat.BoardRenders() > before; }, testsupport::DefaultWaitMs));
    EXPECT_EQ(rendersWhenDue, before);
}
