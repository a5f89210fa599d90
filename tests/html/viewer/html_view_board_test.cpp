// The conversation board: ShowParts updates the laid-out document in place when parts are
// appended or the oldest dropped, and what it shows is, pixel for pixel, what a fresh viewer
// shows for the whole document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QImage>

#include "html/viewer/board_documents.h"
#include "html/viewer/viewer_fixture.h"

namespace {

const std::string kSource = QUORVALE_SOURCE_DIR;
const std::string kReference = kSource + "/share/quorvale/";
constexpr int kWidth = 420;
constexpr int kHeight = 320;

class Board {
public:
    Board() : t(boarddocs::LoadDefault(kSource)), view(kWidth, kHeight, true) {}

    void Show(bool reload)
    {
        view.View->ShowParts(t.header, parts, boarddocs::Tail(t), kReference, reload);
        view.View->ScrollToAnchor("last");
    }
    std::string Whole() const
    {
        std::string doc = t.header;
        for (const auto& p : parts)
            doc += p.Html;
        return doc + boarddocs::Tail(t);
    }
    void Add(const std::string& html) { parts.push_back({++lastId, html}); }
    void DropFirst(std::size_t n) { parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(n)); }

    // The board against a fresh viewer that loads the whole document.
    void ExpectSameAsFullLoad(const char* step)
    {
        viewtest::Viewer fresh(kWidth, kHeight, true);
        fresh.View->LoadFromString(Whole(), kReference);
        fresh.View->ScrollToAnchor("last");
        EXPECT_EQ(view.View->DocumentHeight(), fresh.View->DocumentHeight()) << step;
        EXPECT_EQ(view.View->VScrollPos(), fresh.View->VScrollPos()) << step;
        const QImage ours = view.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage theirs = fresh.View->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), theirs.size()) << step;
        if (ours != theirs) {
            ours.save(QString("/tmp/board_%1_inplace.png").arg(step));
            theirs.save(QString("/tmp/board_%1_full.png").arg(step));
        }
        EXPECT_TRUE(ours == theirs) << step << ": the in-place board differs from a full load";
    }

    boarddocs::Templates t;
    viewtest::Viewer view;
    std::vector<html::TBoardPart> parts;
    std::uint64_t lastId = 0;
};

std::string message(int i, bool stamps)
{
    return boarddocs::Record(boarddocs::LoadDefault(kSource), i % 2, i % 2 ? "peer" : "me",
                             boarddocs::MessageHtml(kSource, i), stamps ? boarddocs::TimeStamp(i) : "");
}

TEST(HtmlViewBoard, AddsDropsAndTogglesShowWhatAFullLoadShows)
{
    Board b;
    b.Show(true);
    b.ExpectSameAsFullLoad("empty");
    int inPlace = b.view.View->InPlaceUpdates();

    // Messages both ways with links and emoticons, notices, a small notice and a raw line.
    const int bound = 8;
    int i = 0;
    auto add = [&](const std::string& html, const char* step) {
        b.Add(html);
        if (b.parts.size() > std::size_t(bound))
            b.DropFirst(b.parts.size() - bound);
        b.Show(false);
        b.ExpectSameAsFullLoad(step);
    };
    for (; i < 4; ++i)
        add(message(i, false), "message");
    add(boarddocs::Notice(b.t, "The contact is offline"), "notice");
    add(boarddocs::SmallNotice(b.t, "peer is typing"), "small notice");
    add(boarddocs::RawLine(b.t, "<font color=\"red\"><b>BUZZ!</b></font>"), "raw line");
    EXPECT_EQ(b.view.View->InPlaceUpdates(), inPlace + 7) << "every add was made in place";
    inPlace = b.view.View->InPlaceUpdates();

    // At the bound: each add drops the oldest.
    for (; i < 12; ++i)
        add(message(i, false), "at the bound");
    EXPECT_EQ(b.parts.size(), std::size_t(bound));
    EXPECT_EQ(b.view.View->InPlaceUpdates(), inPlace + 8);

    // Time stamps toggled: every part changes, the board is reloaded.
    for (std::size_t k = 0; k < b.parts.size(); ++k)
        if (b.parts[k].Html.find("says:") != std::string::npos)
            b.parts[k] = {++b.lastId, message(int(k) + 100, true)};
    b.Show(true);
    b.ExpectSameAsFullLoad("toggle");
    inPlace = b.view.View->InPlaceUpdates();
    for (; i < 15; ++i)
        add(message(i, true), "after the toggle");
    EXPECT_EQ(b.view.View->InPlaceUpdates(), inPlace + 3);

    // A part that leaves a font open changes how the next one reads: still the same board.
    add(boarddocs::RawLine(b.t, "<font color=\"green\"><i>left open"), "open font");
    add(message(i++, true), "after the open font");
    add(message(i++, true), "two after the open font");
}

TEST(HtmlViewBoard, ScrollsToTheLastAnchorOfTheUpdatedDocument)
{
    Board b;
    for (int i = 0; i < 30; ++i)
        b.Add(message(i, false));
    b.Show(true);
    const int before = b.view.View->VScrollPos();
    b.Add(message(30, false));
    b.Show(false);
    EXPECT_GT(b.view.View->VScrollPos(), before);
    html::TSectionBase* last = nullptr;
    ASSERT_TRUE(b.view.View->AnchorList().Find("LAST", last));
    EXPECT_EQ(b.view.View->AnchorList().Count(), 1);
    b.ExpectSameAsFullLoad("scrolled");
}

TEST(HtmlViewBoard, OtherChangesLoadTheWholeDocument)
{
    Board b;
    for (int i = 0; i < 5; ++i)
        b.Add(message(i, false));
    b.Show(true);
    const int inPlace = b.view.View->InPlaceUpdates();
    // A part removed from the middle, another head, and a document loaded in between.
    b.parts.erase(b.parts.begin() + 2);
    b.Show(false);
    b.ExpectSameAsFullLoad("middle removed");
    b.t.header += "<b>";
    b.Add(message(9, false));
    b.Show(false);
    b.ExpectSameAsFullLoad("other head");
    b.view.View->LoadFromString("<p>something else</p>", kReference);
    b.Add(message(10, false));
    b.Show(false);
    b.ExpectSameAsFullLoad("after another document");
    EXPECT_EQ(b.view.View->InPlaceUpdates(), inPlace);
}

// Many parts appended and as many of the oldest dropped in one step, again and again: each
// step is one update in place, and the drops leave what a full load of the rest shows.
TEST(HtmlViewBoard, BurstsOfAddsAndDropsAreOneUpdateEach)
{
    Board b;
    const std::size_t bound = 12;
    int i = 0;
    for (; i < int(bound); ++i)
        b.Add(message(i, i % 3 == 0));
    b.Show(true);
    struct Step {
        const char* what;
        int adds;
        bool inPlace;
    };
    // Bursts of different sizes; a hostile part (an open table and fonts) that the board can
    // only show by reading the whole document; bursts after it.
    const std::vector<Step> steps = {
        {"five at once", 5, true},       {"one", 1, true},           {"the whole bound", int(bound), true},
        {"more than the bound", 20, true}, {"hostile open table", -1, false}, {"after the hostile part", 4, false},
        {"three", 3, false},
    };
    for (const Step& step : steps) {
        const int before = b.view.View->InPlaceUpdates();
        if (step.adds < 0)
            b.Add("<table><tr><td><font size=\"7\"><b>never closed " + std::string(5000, 'x'));
        for (int k = 0; k < step.adds; ++k)
            b.Add(k % 4 == 3 ? boarddocs::Notice(b.t, "notice " + std::to_string(i++)) : message(i++, k % 2 == 0));
        if (b.parts.size() > bound)
            b.DropFirst(b.parts.size() - bound);
        b.Show(false);
        b.ExpectSameAsFullLoad(step.what);
        if (step.inPlace) {
            EXPECT_EQ(b.view.View->InPlaceUpdates(), before + 1) << step.what;
        }
    }
}

} // namespace
