// AppendDocument::Show, with the parts of a conversation board, updates the laid-out document
// in place when parts are appended or the oldest dropped, and what it shows is, pixel for
// pixel, what a fresh viewer shows for the whole document.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QTest>

#include "html/append_document/append_document.h"
#include "html/viewer/board_documents.h"
#include "html/viewer/viewer_fixture.h"
#include "support/form_png.h"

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
        doc.Show(t.header, parts, tail, reference, reload);
        view.View->ScrollToAnchor("last");
    }
    std::string Whole() const
    {
        std::string doc = t.header;
        for (const auto& p : parts)
            doc += p.Html;
        return doc + tail;
    }
    void Add(const std::string& html) { parts.push_back({++lastId, html}); }
    void DropFirst(std::size_t n) { parts.erase(parts.begin(), parts.begin() + std::ptrdiff_t(n)); }

    // The board against a fresh viewer of its size that loads the whole document, both at
    // the last anchor or both scrolled to row ScrollTo; the event loop turns first (folding
    // runs then).
    void ExpectSameAsFullLoad(const char* step, int ScrollTo = -1)
    {
        if (ScrollTo >= 0)
            view.View->ScrollTo(ScrollTo);
        QCoreApplication::processEvents();
        viewtest::Viewer fresh(view.View->width(), view.View->height(), true);
        fresh.View->LoadFromString(Whole(), reference);
        if (ScrollTo < 0)
            fresh.View->ScrollToAnchor("last");
        else
            fresh.View->ScrollTo(ScrollTo);
        EXPECT_EQ(view.View->DocumentHeight(), fresh.View->DocumentHeight()) << step;
        EXPECT_EQ(view.View->VScrollPos(), fresh.View->VScrollPos()) << step;
        // The document as drawn (the frame around it shows which of the two has the focus).
        const QImage ours = view.View->PaintPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage theirs = fresh.View->PaintPanel()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), theirs.size()) << step;
        EXPECT_TRUE(testsupport::samePicture(ours, theirs, QStringLiteral("board_%1").arg(step)))
            << step << ": the in-place board differs from a full load";
    }

    boarddocs::Templates t;
    std::string tail = boarddocs::Tail(t);
    std::string reference = kReference;
    viewtest::Viewer view;
    html::AppendDocument doc{*view.View};
    std::vector<html::DocumentPart> parts;
    std::uint64_t lastId = 0;
};

std::string message(int i, bool stamps)
{
    return boarddocs::Record(boarddocs::LoadDefault(kSource), i % 2, i % 2 ? "peer" : "me",
                             boarddocs::MessageHtml(kSource, i), stamps ? boarddocs::TimeStamp(i) : "");
}

TEST(AppendDocument, AddsDropsAndTogglesShowWhatAFullLoadShows)
{
    Board b;
    b.Show(true);
    b.ExpectSameAsFullLoad("empty");
    int inPlace = b.doc.InPlaceUpdates();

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
    EXPECT_EQ(b.doc.InPlaceUpdates(), inPlace + 7) << "every add was made in place";
    inPlace = b.doc.InPlaceUpdates();

    // At the bound: each add drops the oldest.
    for (; i < 12; ++i)
        add(message(i, false), "at the bound");
    EXPECT_EQ(b.parts.size(), std::size_t(bound));
    EXPECT_EQ(b.doc.InPlaceUpdates(), inPlace + 8);

    // Time stamps toggled: every part changes, the board is reloaded.
    for (std::size_t k = 0; k < b.parts.size(); ++k)
        if (b.parts[k].Html.find("says:") != std::string::npos)
            b.parts[k] = {++b.lastId, message(int(k) + 100, true)};
    b.Show(true);
    b.ExpectSameAsFullLoad("toggle");
    inPlace = b.doc.InPlaceUpdates();
    for (; i < 15; ++i)
        add(message(i, true), "after the toggle");
    EXPECT_EQ(b.doc.InPlaceUpdates(), inPlace + 3);

    // A part that leaves a font open changes how the next one reads: still the same board.
    add(boarddocs::RawLine(b.t, "<font color=\"green\"><i>left open"), "open font");
    add(message(i++, true), "after the open font");
    add(message(i++, true), "two after the open font");
}

TEST(AppendDocument, ScrollsToTheLastAnchorOfTheUpdatedDocument)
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

TEST(AppendDocument, OtherChangesLoadTheWholeDocument)
{
    Board b;
    for (int i = 0; i < 5; ++i)
        b.Add(message(i, false));
    b.Show(true);
    const int inPlace = b.doc.InPlaceUpdates();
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
    // A part comes with another tail (the partner has left), and with another reference: a
    // picture named from the document's folder is found in the new one.
    b.tail = boarddocs::Notice(b.t, "bob has left the conversation") + b.tail;
    b.Add(message(11, false));
    b.Show(false);
    b.ExpectSameAsFullLoad("other tail");
    b.Add(boarddocs::RawLine(b.t, "<img src=\"smile.gif\" width=\"40\" height=\"40\"> named from the folder"));
    b.Show(false);
    b.ExpectSameAsFullLoad("a picture not found");
    b.reference = kReference + "Emoticons/default/";
    b.Add(message(12, false));
    b.Show(false);
    b.ExpectSameAsFullLoad("other reference");
    EXPECT_EQ(b.doc.InPlaceUpdates(), inPlace + 1) << "only the part added was shown in place";
}

// Many parts appended and as many of the oldest dropped in one step, again and again: each
// step is one update in place, and the drops leave what a full load of the rest shows.
TEST(AppendDocument, BurstsOfAddsAndDropsAreOneUpdateEach)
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
        const int before = b.doc.InPlaceUpdates();
        if (step.adds < 0)
            b.Add("<table><tr><td><font size=\"7\"><b>never closed " + std::string(5000, 'x'));
        for (int k = 0; k < step.adds; ++k)
            b.Add(k % 4 == 3 ? boarddocs::Notice(b.t, "notice " + std::to_string(i++)) : message(i++, k % 2 == 0));
        if (b.parts.size() > bound)
            b.DropFirst(b.parts.size() - bound);
        b.Show(false);
        b.ExpectSameAsFullLoad(step.what);
        if (step.inPlace) {
            EXPECT_EQ(b.doc.InPlaceUpdates(), before + 1) << step.what;
        }
    }
}

// A long board keeps only the parts near the rows shown laid out; the others fold and are
// read again when they come into sight, selected or laid out for another width. At every
// step the board shows what a full load shows.
class AppendDocumentFolding : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < 150; ++i)
            b.Add(i % 10 == 9 ? boarddocs::Notice(b.t, "notice " + std::to_string(i)) : message(i, i % 3 == 0));
        b.Show(true);
        QCoreApplication::processEvents();
    }
    int folded() const { return b.doc.FoldedParts(); }
    Board b;
};

TEST_F(AppendDocumentFolding, FarPartsFoldAndShowAgainAsAFullLoadShowsThem)
{
    EXPECT_GT(folded(), 120) << "the parts far above the last rows are folded";
    b.ExpectSameAsFullLoad("at the end");
    const int height = b.view.View->DocumentHeight();
    for (const int row : {0, 1, height / 3, height / 2, height / 2 + kHeight / 3, height - 2 * kHeight})
        b.ExpectSameAsFullLoad(("at row " + std::to_string(row)).c_str(), row);
    EXPECT_GT(folded(), 120) << "scrolled away, parts fold again";
    b.view.View->ScrollToAnchor("last");
    b.ExpectSameAsFullLoad("back at the end");
}

TEST_F(AppendDocumentFolding, SelectingAllReadsEveryPartAndCopiesItsText)
{
    viewtest::Viewer fresh(kWidth, kHeight, true);
    fresh.View->LoadFromString(b.Whole(), kReference);
    fresh.View->SelectAll();
    const std::string whole = fresh.View->GetSelText();
    ASSERT_GT(whole.size(), 10000u);

    // Ctrl+A on the board, as the conversation window's menu does it.
    b.view.View->SelectAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(folded(), 0) << "selected parts stay whole";
    EXPECT_EQ(b.view.View->GetSelText(), whole);

    // A click ends the selection; the parts far from the rows shown fold again.
    QTest::mouseClick(b.view.View->PaintPanel(), Qt::LeftButton, {}, QPoint(30, kHeight / 2));
    QCoreApplication::processEvents();
    EXPECT_GT(folded(), 120);

    // A selection made by dragging down from the top, past folded parts, copies them too.
    b.view.View->ScrollTo(0);
    QCoreApplication::processEvents();
    QWidget* panel = b.view.View->PaintPanel();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(8, 8));
    b.view.View->ScrollTo(b.view.View->DocumentHeight());
    QCoreApplication::processEvents();
    QTest::mouseMove(panel, QPoint(kWidth - 40, kHeight - 20));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(kWidth - 40, kHeight - 20));
    QCoreApplication::processEvents();
    const std::string dragged = b.view.View->GetSelText();
    EXPECT_GT(dragged.size(), whole.size() * 9 / 10) << "the drag selected nearly everything";
    EXPECT_NE(whole.find(dragged.substr(0, 200)), std::string::npos);
    EXPECT_NE(whole.find(dragged.substr(dragged.size() - 200)), std::string::npos);
}

TEST_F(AppendDocumentFolding, ANewWidthOrFontLaysEveryPartOutAnew)
{
    b.view.View->resize(kWidth - 140, kHeight + 60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.doc.PartsToLayOut() == 0; }, 20000));
    b.ExpectSameAsFullLoad("narrower", 0);
    b.view.View->ScrollToAnchor("last");
    b.ExpectSameAsFullLoad("narrower, at the end");
    // The parts fold again a while after the last new layout (a window being resized lays out
    // step after step).
    EXPECT_TRUE(QTest::qWaitFor([&] { return folded() > 120; }, 10000));

    b.view.View->SetDefFontSize(14);
    viewtest::Viewer fresh(b.view.View->width(), b.view.View->height(), true);
    fresh.View->SetDefFontSize(14);
    fresh.View->LoadFromString(b.Whole(), kReference);
    EXPECT_EQ(b.view.View->DocumentHeight(), fresh.View->DocumentHeight()) << "a new default size";
}

// A new width lays out the rows shown at once and the other parts a share at a time as the
// event loop turns; the rows shown stay where they are meanwhile, and once every part is laid
// out the board is what a full load shows. Parts added and dropped between the steps keep
// their order.
TEST_F(AppendDocumentFolding, ANewWidthLaysOutTheRowsShownFirstAndTheRestInSteps)
{
    struct Case {
        const char* what;
        int row; // -1: at the last anchor
        int widen;
        int adds;
    };
    const std::vector<Case> cases = {
        {"at the end, narrower", -1, -40, 0},
        {"at the top, wider", 0, 30, 0},
        {"in the middle, narrower", 1, -25, 0},
        {"at the end, parts added and dropped between the steps", -1, -15, 12},
    };
    int i = 5000;
    for (const Case& c : cases) {
        if (c.row < 0)
            b.view.View->ScrollToAnchor("last");
        else
            b.view.View->ScrollTo(c.row * b.view.View->DocumentHeight() / 2);
        QCoreApplication::processEvents();
        b.view.View->resize(b.view.View->width() + c.widen, kHeight);
        EXPECT_GT(b.doc.PartsToLayOut(), 100) << c.what << ": the parts far from the rows shown wait";
        const QImage first = b.view.View->PaintPanel()->grab().toImage();
        for (int k = 0; k < c.adds; ++k) {
            b.Add(message(i++, k % 2 == 0));
            b.DropFirst(1);
            b.Show(false);
            QCoreApplication::processEvents();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return b.doc.PartsToLayOut() == 0; }, 20000)) << c.what;
        if (c.adds == 0) {
            EXPECT_TRUE(b.view.View->PaintPanel()->grab().toImage() == first) << c.what << ": the rows shown stayed";
            b.ExpectSameAsFullLoad(c.what, b.view.View->VScrollPos());
        } else {
            b.ExpectSameAsFullLoad(c.what);
        }
        EXPECT_GT(folded(), 100) << c.what;
    }
}

TEST_F(AppendDocumentFolding, AddsAndDropsAmongFoldedPartsShowWhatAFullLoadShows)
{
    const std::size_t bound = b.parts.size();
    int i = 1000;
    for (const int adds : {1, 7, 40, 160}) {
        const int before = b.doc.InPlaceUpdates();
        for (int k = 0; k < adds; ++k)
            b.Add(message(i++, k % 2 == 0));
        b.DropFirst(b.parts.size() - bound);
        b.Show(false);
        EXPECT_EQ(b.doc.InPlaceUpdates(), before + 1) << adds;
        b.ExpectSameAsFullLoad(("after " + std::to_string(adds)).c_str());
        EXPECT_GT(folded(), 100) << adds;
        b.ExpectSameAsFullLoad(("after " + std::to_string(adds) + ", at the top").c_str(), 0);
        b.view.View->ScrollToAnchor("last");
    }
}

// Parts that cannot be read again alone (an anchor, a form, a float reaching past them) and a
// huge one among ordinary ones: the board stays what a full load shows wherever it is scrolled.
TEST(AppendDocumentFoldingHostile, PartsThatCannotBeReadAloneStayWhole)
{
    Board b;
    const std::string emoticon = boarddocs::EmoticonFile(kSource, "smile.gif");
    const std::vector<std::string> odd = {
        boarddocs::RawLine(b.t, "<a name=\"here\"></a>anchored"),
        boarddocs::RawLine(b.t, "<form action=\"x\"><input name=\"q\" value=\"form\"></form>"),
        boarddocs::RawLine(b.t, "<img src=\"" + emoticon + "\" align=\"left\" height=\"200\">a float"),
        boarddocs::RawLine(b.t, "<p>paragraph <b>left bold"),
        message(7, true) + std::string(200000, 'w'),
    };
    for (int i = 0; i < 120; ++i)
        b.Add(i % 20 == 10 ? odd[std::size_t(i / 20) % odd.size()] : message(i, false));
    b.Show(true);
    QCoreApplication::processEvents();
    EXPECT_GT(b.doc.FoldedParts(), 40);
    const int height = b.view.View->DocumentHeight();
    for (const int row : {0, height / 4, height / 2, 3 * height / 4})
        b.ExpectSameAsFullLoad(("hostile at row " + std::to_string(row)).c_str(), row);
    EXPECT_TRUE(b.view.View->ScrollToAnchor("here"));
    b.ExpectSameAsFullLoad("hostile at the anchor", b.view.View->VScrollPos());
    b.view.View->ScrollToAnchor("last");
    b.ExpectSameAsFullLoad("hostile at the end");
}

} // namespace
