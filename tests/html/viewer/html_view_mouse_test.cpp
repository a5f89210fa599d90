// The mouse on the document: selections by drag and double click, copying, link activation
// and hover, image and right-click events, middle-button panning, the auto-scroll loop and
// image-input form submission.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

#include "html/document/font_obj.h"
#include "html/document/image_obj.h"
#include "viewer_fixture.h"
#include "html/buff_text.h"

using namespace html;
using viewtest::Lines;
using viewtest::Viewer;

namespace {

// Gives the screen point of the first character of link number `which`. A link's Pos counts from
// its own section, so adding the section's FirstPosition gives the document position that PointOf
// expects. at() throws if there are fewer links.
QPoint linkPoint(Viewer& t, int which = 0)
{
    const TFontObj* link = t.View->SectionList().LinkList.at(std::size_t(which));
    return t.PointOf(link->Section->FirstPosition + link->Pos);
}

} // namespace

TEST(HtmlViewMouse, ADragSelectsAndCopiesTheText)
{
    Viewer t;
    t.View->LoadFromString("alpha beta gamma\ndelta epsilon\n");
    // Line breaks take no position: "alpha beta gamma" fills 0..15 and "delta" starts at 16. The
    // range 6..19 therefore ends after "del", and the break between sections is copied as CR LF.
    t.Press(t.PointOf(6));
    t.Move(t.PointOf(19), Qt::LeftButton);
    t.Release(t.PointOf(19));
    EXPECT_EQ(t.View->SelStart(), 6);
    EXPECT_EQ(t.View->SelEnd(), 19);
    EXPECT_EQ(t.View->GetSelText(), "beta gamma\r\ndel");
    t.View->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("beta gamma\r\ndel"));
    // The keys copy it too (the viewer of any window: the archive's, a board's).
    for (const Qt::Key k : {Qt::Key_C, Qt::Key_Insert}) {
        // The clipboard is reset to "old" first, so each key is shown to copy by itself.
        QGuiApplication::clipboard()->setText("old");
        QTest::keyClick(t.View.get(), k, Qt::ControlModifier);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("beta gamma\r\ndel")) << k;
    }

    // Dragging backwards: the anchor stays the end.
    t.Press(t.PointOf(10));
    // From 10 back to 2 the selection covers 2..10, "pha beta", and the caret follows the pointer
    // to 2.
    t.Move(t.PointOf(2), Qt::LeftButton);
    t.Release(t.PointOf(2));
    EXPECT_EQ(t.View->GetSelText(), "pha beta");
    EXPECT_EQ(t.View->CaretPos(), 2);
}

TEST(HtmlViewMouse, SelectAllAndNoSelect)
{
    Viewer t;
    t.View->LoadFromString("one\ntwo\n");
    t.View->SelectAll();
    EXPECT_EQ(t.View->GetSelText(), "one\r\ntwo\r\n");
    // Turning NoSelect on drops the current selection at once, and later SelectAll and drags
    // select nothing.
    t.View->SetNoSelect(true);
    EXPECT_EQ(t.View->SelStart(), -1);
    EXPECT_EQ(t.View->GetSelText(), "");
    t.View->SelectAll();
    EXPECT_EQ(t.View->GetSelText(), "");
    t.Press(t.PointOf(0));
    t.Move(t.PointOf(6), Qt::LeftButton);
    t.Release(t.PointOf(6));
    EXPECT_EQ(t.View->GetSelText(), "") << "no drag selection while selecting is off";
    // With nothing selected, CopyToClipboard leaves the clipboard unchanged.
    QGuiApplication::clipboard()->setText("kept");
    t.View->CopyToClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("kept"));
}

TEST(HtmlViewMouse, ADoubleClickSelectsTheWordUnderThePointer)
{
    // The pointer 2 pixels right of where character `at` begins, or (dx -3) on the last pixel
    // column of the character before it, past that character's middle.
    struct Case {
        int at;
        int dx;
        const char* word;
    };
    // The text has 19 positions, 0 to 18, and the two bytes at 8 count as one. Letters and digits
    // form words, while the comma, space, underscore and '!' do not: 16 selects nothing and 17
    // selects "y". A point past the middle of 'o' (5, -3) still picks "Hello".
    const Case cases[] = {{1, 0, "Hello"}, {8, 0, "w\xC3\xB6rld42"}, {5, 0, ""},  {16, 0, ""},
                          {17, 0, "y"},    {5, -3, "Hello"},    {7, -3, ""}, {19, -3, ""}};
    for (const auto& c : cases) {
        Viewer t;
        t.View->LoadFromString("Hello, w\xC3\xB6rld42 x_y!");
        int doubles = 0;
        t.View->OnMouseDouble = [&](QObject*, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
            EXPECT_EQ(b, Qt::LeftButton);
            ++doubles;
        };
        // Position 19 has no character, so its point is built 20 pixels right of the last one.
        const QPoint at = c.at < 19 ? t.PointOf(c.at) : t.PointOf(18) + QPoint(20, 0);
        t.DoubleClick(at + QPoint(c.dx, 0));
        // OnMouseDouble fires once for every double click, even one that selects nothing.
        EXPECT_EQ(doubles, 1);
        EXPECT_EQ(t.View->GetSelText(), c.word) << c.at;
        if (*c.word) {
            EXPECT_EQ(t.View->CaretPos(), t.View->SelEnd());
        }
    }
}

TEST(HtmlViewMouse, AClickThatEndsADragDoesNotFollowTheLink)
{
    Viewer t;
    std::vector<std::string> clicks;
    t.View->OnHotSpotClick = [&](QObject*, const std::string& src, bool& handled) {
        clicks.push_back(src);
        // The handler marks the click as handled and records the link's source.
        handled = true;
    };
    t.View->LoadFromString("before text\n@link target.htm|a link here\n");
    const QPoint link = linkPoint(t);
    // A press on plain text dragged onto the link selects text, and the release over the link is
    // not taken as a link click.
    t.Press(t.PointOf(0));
    t.Move(link, Qt::LeftButton);
    t.Release(link);
    EXPECT_FALSE(t.View->GetSelText().empty());
    EXPECT_TRUE(clicks.empty());
    // A plain click follows the link once, and LinkUrl keeps its target.
    t.Click(link);
    EXPECT_EQ(clicks, std::vector<std::string>{"target.htm"});
    EXPECT_EQ(t.View->LinkUrl(), "target.htm");
}

TEST(HtmlViewMouse, ADoubleClickRightAfterFollowingALinkSelectsNothing)
{
    Viewer t;
    t.View->OnHotSpotClick = [](QObject*, const std::string&, bool& handled) { handled = true; };
    int doubles = 0;
    t.View->OnMouseDouble = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++doubles; };
    t.View->LoadFromString("@link somewhere.htm|linkword\n");
    // The first click of the pair follows the link. The second click then selects no word and
    // raises no OnMouseDouble.
    t.DoubleClick(linkPoint(t));
    EXPECT_EQ(t.View->GetSelText(), "");
    EXPECT_EQ(doubles, 0);
}

TEST(HtmlViewMouse, HoveringALinkReportsItAndTheHoverTimerEndsIt)
{
    Viewer t;
    std::vector<std::string> covered;
    t.View->OnHotSpotCovered = [&](QObject*, const std::string& src) { covered.push_back(src); };
    t.View->LoadFromString("plain words\n@link first.htm|first link\n@link second.htm|second link\n");
    t.Move(linkPoint(t, 0));
    // Moving within one link reports it once. Only entering the second link adds a report.
    t.Move(linkPoint(t, 0) + QPoint(3, 0));
    t.Move(linkPoint(t, 1));
    EXPECT_EQ(covered, (std::vector<std::string>{"first.htm", "second.htm"}));
    // While a link is covered the hover timer runs at 200 ms and the panel shows resource cursor
    // 1.
    EXPECT_TRUE(t.View->HoverTimer()->isActive());
    EXPECT_EQ(t.View->HoverTimer()->interval(), 200);
    EXPECT_EQ(t.View->PaintPanel()->cursor().pixmap().toImage(), t.Resources->Cursor(1).pixmap().toImage());

    // HoverTimerTimer is called by hand. While the panel counts as under the mouse, the timer
    // keeps running.
    t.View->PaintPanel()->setAttribute(Qt::WA_UnderMouse, true);
    t.View->HoverTimerTimer();
    EXPECT_TRUE(t.View->HoverTimer()->isActive()) << "still over the panel";
    t.View->PaintPanel()->setAttribute(Qt::WA_UnderMouse, false);
    // Once the pointer has left, the timer stops, an empty source is reported and LinkUrl is
    // cleared.
    t.View->HoverTimerTimer();
    EXPECT_FALSE(t.View->HoverTimer()->isActive());
    EXPECT_EQ(covered.back(), "");
    EXPECT_EQ(t.View->LinkUrl(), "");

    t.Move(t.PointOf(1));
    EXPECT_EQ(t.View->PaintPanel()->cursor().shape(), Qt::ArrowCursor);
    // After the view's own cursor is set to an I-beam, the panel shows resource cursor 2 over text
    // instead of the arrow.
    t.View->setCursor(Qt::IBeamCursor);
    t.Move(t.PointOf(2));
    EXPECT_EQ(t.View->PaintPanel()->cursor().pixmap().toImage(), t.Resources->Cursor(2).pixmap().toImage());
}

TEST(HtmlViewMouse, ImageEventsAndTheRightClickParameters)
{
    Viewer t;
    const std::string pic = t.File("p.png", Viewer::Encoded(viewtest::Checker(30, 20, qRgb(0, 200, 0), qRgb(0, 0, 0), 5), "PNG"));
    t.View->LoadFromString("@img " + pic + "\nsome words\n@link far.htm|linked\n", t.Path("doc.htm"));
    auto* section = dynamic_cast<TSection*>(t.View->SectionList().Items(0));
    ASSERT_NE(section, nullptr);
    const TImageObj* image = section->Images.Items(0);
    TImageObj* over = nullptr;
    TImageObj* clicked = nullptr;
    Qt::MouseButton button = Qt::NoButton;
    std::vector<TRightClickParameters> rights;
    t.View->OnImageOver = [&](QObject*, TImageObj* o, Qt::KeyboardModifiers, int, int) { over = o; };
    t.View->OnImageClick = [&](QObject*, TImageObj* o, Qt::MouseButton b, Qt::KeyboardModifiers, int, int) {
        clicked = o;
        button = b;
    };
    t.View->OnRightClick = [&](QObject*, const TRightClickParameters& p) { rights.push_back(p); };
    // The point lies 7 pixels right of the picture's left edge (margin plus HSpace), and that 7
    // comes back as ImageX.
    const QPoint inImage(t.View->MarginWidth() + image->HSpace + 7, t.View->MarginHeight() + 4);
    t.Move(inImage);
    EXPECT_EQ(over, image);
    // A right click on the picture gives OnImageClick with the right button, then one OnRightClick
    // with the image and no URL.
    t.Click(inImage, Qt::RightButton);
    EXPECT_EQ(clicked, image);
    EXPECT_EQ(button, Qt::RightButton);
    ASSERT_EQ(rights.size(), 1u);
    EXPECT_EQ(rights[0].Image, image);
    EXPECT_EQ(rights[0].ImageX, 7);
    EXPECT_EQ(rights[0].URL, "");

    const QPoint onLink = linkPoint(t);
    // On the link, a right click carries the link's URL and the word under the pointer, and no
    // image.
    t.Click(onLink + QPoint(8, 0), Qt::RightButton);
    ASSERT_EQ(rights.size(), 2u);
    EXPECT_EQ(rights[1].Image, nullptr);
    EXPECT_EQ(rights[1].URL, "far.htm");
    EXPECT_EQ(rights[1].ClickWord, "linked");
}

TEST(HtmlViewMouse, MiddleButtonPanning)
{
    Viewer t;
    t.View->LoadFromString(Lines(80));
    const QPoint start(50, 100);
    // A middle click without moving turns panning on, and the panel shows resource cursor 3.
    t.Click(start, Qt::MiddleButton);
    EXPECT_TRUE(t.View->Panning()) << "a click without moving keeps panning on";
    EXPECT_EQ(t.View->PaintPanel()->cursor().pixmap().toImage(), t.Resources->Cursor(3).pixmap().toImage());

    // The loop is stepped by hand, and farther rows give bigger steps. 70 below scrolls 32, 30
    // below adds only 8 (32 to 40), 61 above takes 32 back (40 to 8), and 25 above takes the last
    // 8 down to 0.
    t.Move(start + QPoint(0, 70));
    ASSERT_TRUE(t.View->AutoScrollRunning());
    EXPECT_TRUE(t.View->AutoScrollStep());
    EXPECT_EQ(t.View->VScrollPos(), 32);
    EXPECT_TRUE(t.View->AutoScrollStep());
    EXPECT_EQ(t.View->VScrollPos(), 32) << "at most one step per 100 ms";
    // Clock is advanced by hand, because a step moves at most once per 100 ms.
    t.Clock.advance(100);
    t.Move(start + QPoint(0, 30));
    EXPECT_TRUE(t.View->AutoScrollStep());
    EXPECT_EQ(t.View->VScrollPos(), 40);
    EXPECT_EQ(t.View->PaintPanel()->cursor().pixmap().toImage(), t.Resources->Cursor(5).pixmap().toImage());
    t.Clock.advance(100);
    t.Move(start + QPoint(0, -61));
    t.View->AutoScrollStep();
    EXPECT_EQ(t.View->VScrollPos(), 8);
    t.Clock.advance(100);
    t.Move(start + QPoint(0, -25));
    t.View->AutoScrollStep();
    EXPECT_EQ(t.View->VScrollPos(), 0);
    // Within 5 rows of the start the step returns false and the loop stops, but panning stays on.
    t.Move(start + QPoint(0, 5));
    EXPECT_FALSE(t.View->AutoScrollStep()) << "back near the start row the loop ends";
    EXPECT_FALSE(t.View->AutoScrollRunning());
    EXPECT_TRUE(t.View->Panning());

    // A left press ends panning and makes no selection.
    t.Press(start, Qt::LeftButton);
    EXPECT_FALSE(t.View->Panning()) << "the next press of any button ends panning";
    EXPECT_EQ(t.View->GetSelText(), "") << "and does nothing else";

    t.Press(start, Qt::MiddleButton);
    // A middle release 3 rows away from the press ends panning.
    t.Release(start + QPoint(0, 3), Qt::MiddleButton);
    EXPECT_FALSE(t.View->Panning()) << "a release away from the start row ends it";

    t.Click(start, Qt::MiddleButton);
    ASSERT_TRUE(t.View->Panning());
    const int before = t.View->VScrollPos();
    // A Down key ends panning without scrolling the view.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(t.View.get(), &down);
    EXPECT_FALSE(t.View->Panning()) << "a key ends panning";
    EXPECT_EQ(t.View->VScrollPos(), before) << "and does nothing else";
}

TEST(HtmlViewMouse, DraggingBelowThePanelAutoScrollsAndExtends)
{
    Viewer t;
    t.View->LoadFromString(Lines(80));
    t.Press(t.PointOf(2));
    // Five rows below the panel, one step scrolls one single step of 16.
    const int below = t.View->height() + 5;
    t.Move(QPoint(40, below), Qt::LeftButton);
    ASSERT_TRUE(t.View->AutoScrollRunning());
    EXPECT_TRUE(t.View->AutoScrollStep());
    EXPECT_EQ(t.View->VScrollPos(), 16);
    t.Clock.advance(100);
    // Forty rows below, one step scrolls eight steps of 16 at once.
    t.Move(QPoint(40, t.View->height() + 40), Qt::LeftButton);
    t.View->AutoScrollStep();
    EXPECT_EQ(t.View->VScrollPos(), 16 + 8 * 16);
    // The selection grows with the scroll while its start stays at 2.
    const int end = t.View->SelEnd();
    EXPECT_GT(end, 2);
    EXPECT_EQ(t.View->SelStart(), 2);
    // A release inside the panel stops the loop, and later steps return false.
    t.Release(QPoint(40, t.View->height() - 10));
    EXPECT_FALSE(t.View->AutoScrollRunning());
    EXPECT_FALSE(t.View->AutoScrollStep());
}

TEST(HtmlViewMouse, AnImageInputSubmitsAfterTheClickReturns)
{
    Viewer t;
    const std::string pic = t.File("go.png", Viewer::Encoded(viewtest::Checker(20, 20, qRgb(200, 0, 0), qRgb(0, 0, 0), 4), "PNG"));
    t.View->LoadFromString("@imginput " + pic + "|send.cgi\n", t.Path("form.htm"));
    std::vector<std::string> lines;
    std::string action;
    int submits = 0;
    // The handler records the action and the result lines of each submission.
    t.View->SetOnFormSubmit([&](QObject*, const std::string& a, const std::string&, const std::string&,
                                const std::string&, platform::StringList results) {
        ++submits;
        action = a;
        lines = results.lines();
    });
    const QPoint inImage(t.View->MarginWidth() + 6, t.View->MarginHeight() + 4);
    t.Click(inImage);
    // The submission is queued and arrives only when pending events are processed.
    EXPECT_EQ(submits, 0) << "delivered after the click has returned";
    QCoreApplication::processEvents();
    ASSERT_EQ(submits, 1);
    EXPECT_EQ(action, "send.cgi");
    // The results give the click point relative to the picture, 6 and 4, the same offsets added to
    // the margins above.
    EXPECT_EQ(lines, (std::vector<std::string>{"pic.x=6", "pic.y=4"}));

    // With no handler set, a click on the input submits nothing.
    t.View->SetOnFormSubmit(nullptr);
    t.Click(inImage);
    QCoreApplication::processEvents();
    EXPECT_EQ(submits, 1) << "without a handler forms submit nothing";
}

TEST(HtmlViewMouse, AnImageClickThatReplacesTheDocumentEndsTheClick)
{
    Viewer t;
    const std::string pic = t.File("p.png", Viewer::Encoded(viewtest::Checker(30, 20, qRgb(0, 200, 0), qRgb(0, 0, 0), 5), "PNG"));
    t.View->LoadFromString("@img " + pic + "\n", t.Path("doc.htm"));
    int rights = 0;
    // The image handler replaces the document in the middle of the click.
    t.View->OnImageClick = [&](QObject*, TImageObj*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        t.View->LoadFromString("replaced", t.Path("other.htm"));
    };
    t.View->OnRightClick = [&](QObject*, const TRightClickParameters&) { ++rights; };
    const QPoint inImage(t.View->MarginWidth() + 5, t.View->MarginHeight() + 5);
    t.Click(inImage, Qt::RightButton);
    // After the replacement the click stops: OnRightClick never fires, and the new document stays
    // loaded.
    EXPECT_EQ(rights, 0);
    EXPECT_EQ(t.View->CurrentFile(), t.Path("other.htm"));
}

TEST(HtmlViewMouse, CopiedTextLeavesOutPicturesAndControlsOfNoBreakRuns)
{
    Viewer t(400, 200, true);
    const std::string pic = t.File("p.png", Viewer::Encoded(viewtest::Checker(12, 12, qRgb(0, 200, 0), qRgb(0, 0, 0), 3), "PNG"));
    t.View->LoadFromString("<p><nobr>one <img src=\"" + pic + "\"> two <input type=text name=a value=v> three</nobr></p>"
                           "<table><tr><td nowrap>cell <img src=\"" + pic + "\"> text <input type=checkbox name=c> end"
                           "</td></tr></table>",
                           t.Path("n.htm"));
    // Returns false for any control character below 32 other than CR and LF, so marker characters
    // from the buffer must not reach the copied text.
    auto printable = [](const std::string& s) {
        for (const char c : s)
            if (static_cast<unsigned char>(c) < 32 && c != '\r' && c != '\n')
                return false;
        return true;
    };
    // A drag across the no-break line.
    const TSection* line = nullptr;
    // Picks the first TSection whose buffer contains "one", which is the no-break line.
    for (const auto& s : t.View->SectionList())
        if (const auto* p = dynamic_cast<const TSection*>(s.get()); p && !line && p->Buff.find(U"one") != std::u32string::npos)
            line = p;
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line->Buff.find(U'\x07'), std::u32string::npos) << "a no-break picture";
    ASSERT_NE(line->Buff.find(U'\x06'), std::u32string::npos) << "a no-break control";
    // The drag ends on the last character, and that end is exclusive, so "three" is cut to "thre".
    // Each picture and control copies as nothing, which leaves two spaces between words.
    t.Press(t.PointOf(line->FirstPosition));
    t.Move(t.PointOf(line->FirstPosition + line->Len() - 1), Qt::LeftButton);
    t.Release(t.PointOf(line->FirstPosition + line->Len() - 1));
    const std::string dragged = t.View->GetSelText();
    EXPECT_TRUE(printable(dragged)) << dragged;
    EXPECT_EQ(dragged, "one  two  thre");

    t.View->SelectAll();
    t.View->CopyToClipboard();
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(printable(copied)) << copied;
    // A full copy brings back "three", and the table cell follows the paragraph's empty line.
    EXPECT_EQ(copied, "one  two  three\r\n\r\ncell  text  end\r\n") << "the paragraph's space is a line of its own";
}
