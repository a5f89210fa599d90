// The conversation board grows by laying out each new record below the last one, and shows
// exactly what reading the whole document again shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QScrollBar>

#include "chat_client.h"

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
    for (const QScrollBar* bar : view.findChildren<QScrollBar*>(Qt::FindDirectChildrenOnly))
        if (bar->orientation() == Qt::Vertical && !bar->isHidden())
            width = bar->x();
    return {grab.copy(0, 0, width, grab.height()).convertToFormat(QImage::Format_RGB32), view.DocumentHeight(),
            view.VScrollPos()};
}

// The board as a fresh viewer of the same size shows the whole document, at "last".
Shown reloaded(TChat& chat, const std::string& base)
{
    html::THtmlView fresh;
    fresh.SetBorderStyle(html::htNone);
    fresh.SetDefBackground(platform::clWindow);
    fresh.resize(chat.board->size());
    fresh.LoadFromString(chat.BuildDocument(), base);
    fresh.ScrollToAnchor("last");
    return pageOf(fresh.grab().toImage(), fresh);
}

} // namespace

TEST(ChatBoard, NewRecordsAreLaidOutInPlaceAndShowWhatAFullReadShows)
{
    FakeImServer server;
    ChatClient client(&server);
    client.main.MakeChat("bob");
    TChat& chat = *client.chats.FindChatWindow("bob");
    const std::string base = client.folder.path().toStdString() + "/";
    const int before = chat.board->InPlaceUpdates();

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
            const Shown shown = pageOf(chat.board->grab().toImage(), *chat.board);
            const Shown expected = reloaded(chat, base);
            ASSERT_EQ(shown.height, expected.height) << step.what << " in round " << round;
            ASSERT_EQ(shown.position, expected.position) << step.what << " in round " << round;
            ASSERT_TRUE(shown.page == expected.page) << step.what << " in round " << round;
        }
    }
    // The adds, not the toggles and removals, went in place.
    EXPECT_GE(chat.board->InPlaceUpdates() - before, 3 * 6);
}
