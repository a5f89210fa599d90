// Layout for the control's size, the scroll bars, scrolling by wheel, keys and bars, and the
// position kept across re-layouts.

#include <gtest/gtest.h>

#include <QFrame>
#include <QKeyEvent>
#include <QWheelEvent>

#include "viewer_fixture.h"

using namespace html;
using viewtest::Lines;
using viewtest::Viewer;

namespace {

// Sends a key press with no modifiers and no text straight to the view, so the view reacts before
// the call returns; the arrow and page keys below give no text to OnKeyPress.
void key(THtmlView& v, int k)
{
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(&v, &e);
}

// Sends a wheel event at (10, 10) with a zero pixel delta, so only the vertical angle delta
// counts: a negative delta scrolls down, and -120 is one notch.
void wheel(THtmlView& v, int delta)
{
    QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&v, &e);
}

} // namespace

// Each case sets the scroll style and options before loading, then checks the bars and the paint
// panel. The panel sits inside a one-pixel border, hence (1, 1) and the 2 taken off each side. It
// loses the vertical bar's width whenever the bar is shown, even when it is shown but disabled
// because nothing needs scrolling. The horizontal bar never appears because these lines are
// narrow.
TEST(HtmlViewScroll, ScrollBarsFollowTheDocumentAndTheStyle)
{
    struct Case {
        const char* what;
        TScrollStyle style;
        THtmlViewOptions options;
        int lines;
        bool vVisible, vEnabled;
    };
    const Case cases[] = {
        {"short, both", ssBoth, 0, 2, false, true},
        {"long, both", ssBoth, 0, 60, true, true},
        {"long, vertical", ssVertical, 0, 60, true, true},
        {"long, none", ssNone, 0, 60, false, true},
        {"long, horizontal", ssHorizontal, 0, 60, false, true},
        {"short, vertical, always shown", ssVertical, htShowVScroll, 2, true, false},
        {"long, vertical, always shown", ssVertical, htShowVScroll, 60, true, true},
    };
    for (const auto& c : cases) {
        Viewer t;
        t.View->SetScrollBars(c.style);
        t.View->SetHtOptions(c.options);
        t.View->LoadFromString(Lines(c.lines));
        THtmlView& v = *t.View;
        EXPECT_EQ(v.VScrollBar()->isVisibleTo(&v), c.vVisible) << c.what;
        EXPECT_EQ(v.VScrollBar()->isEnabled(), c.vEnabled) << c.what;
        EXPECT_FALSE(v.HScrollBar()->isVisibleTo(&v)) << c.what;
        const int expectedPanelWidth = v.width() - 2 - (c.vVisible ? v.VScrollBar()->width() : 0);
        EXPECT_EQ(v.PaintPanel()->width(), expectedPanelWidth) << c.what;
        EXPECT_EQ(v.PaintPanel()->height(), v.height() - 2) << c.what;
        EXPECT_EQ(v.PaintPanel()->pos(), QPoint(1, 1)) << c.what;
    }
}

// The content height runs from the top margin to the last section's bottom. With both bars the
// test expects margins of 5 at the top and bottom; with ssNone only one margin is counted.
TEST(HtmlViewScroll, DocumentHeightCountsTheMarginsAsTheStyleSays)
{
    Viewer both;
    both.View->LoadFromString(Lines(3));
    Viewer none;
    none.View->SetScrollBars(ssNone);
    none.View->LoadFromString(Lines(3));
    const TSectionList& list = both.View->SectionList();
    const TSectionBase* last = list.Items(list.Count() - 1);
    const int content = last->TopY + last->FlowHeight - both.View->MarginHeight();
    EXPECT_EQ(both.View->DocumentHeight(), content + 2 * 5);
    EXPECT_EQ(none.View->DocumentHeight(), content + 5);
}

// A line of 200 letters with no break is wider than the view, so the horizontal bar shows. Without
// a border the panel starts at (0, 0) and is only shortened by that bar.
TEST(HtmlViewScroll, AWideDocumentGetsTheHorizontalBarAndBorderlessHasNoFrame)
{
    Viewer t(200, 120);
    t.View->SetBorderStyle(htNone);
    t.View->LoadFromString(std::string(200, 'w'));
    THtmlView& v = *t.View;
    EXPECT_TRUE(v.HScrollBar()->isVisibleTo(&v));
    EXPECT_EQ(v.PaintPanel()->pos(), QPoint(0, 0));
    EXPECT_FALSE(v.BorderPanel()->isVisibleTo(&v));
    EXPECT_EQ(v.PaintPanel()->height(), v.height() - v.HScrollBar()->height());
    // Right steps 15 pixels. Two Lefts stop at 0 rather than going negative.
    key(v, Qt::Key_Right);
    EXPECT_EQ(v.HScrollPos(), 15);
    key(v, Qt::Key_Left);
    key(v, Qt::Key_Left);
    EXPECT_EQ(v.HScrollPos(), 0);
    // The bar's Max is the document's width, so the position clamps to Max less the visible width.
    v.HScrollBar()->setValue(100000);
    EXPECT_EQ(v.HScrollPos(), v.HScrollBar()->Max() - v.PaintPanel()->width());
}

// One notch of 120 moves 60 pixels. The second notch up clamps at the top, and the section list's
// ScrollY follows.
TEST(HtmlViewScroll, AWheelNotchScrollsSixtyPixels)
{
    Viewer t;
    t.View->LoadFromString(Lines(60));
    wheel(*t.View, -120);
    EXPECT_EQ(t.View->VScrollPos(), 60);
    wheel(*t.View, 120);
    wheel(*t.View, 120);
    EXPECT_EQ(t.View->VScrollPos(), 0);
    EXPECT_EQ(t.View->SectionList().ScrollY, 0);
}

// An arrow moves 16 pixels, and a page moves the panel's height less one arrow step. End goes to
// the document height less the panel height, and neither end can be passed.
TEST(HtmlViewScroll, KeysMoveByTheirSteps)
{
    Viewer t;
    t.View->LoadFromString(Lines(60));
    THtmlView& v = *t.View;
    const int bottom = v.DocumentHeight() - v.PaintPanel()->height();
    const int page = v.PaintPanel()->height() - 16;
    struct Step {
        int key;
        int expected;
    };
    const Step steps[] = {
        {Qt::Key_Down, 16}, {Qt::Key_Down, 32}, {Qt::Key_Up, 16}, {Qt::Key_PageDown, 16 + page},
        {Qt::Key_PageUp, 16}, {Qt::Key_End, bottom}, {Qt::Key_Down, bottom}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0},
    };
    // The view, the section list's ScrollY and the bar's value must agree after each key.
    for (const auto& s : steps) {
        key(v, s.key);
        EXPECT_EQ(v.VScrollPos(), s.expected) << s.key;
        EXPECT_EQ(v.SectionList().ScrollY, s.expected);
        EXPECT_EQ(v.VScrollBar()->value(), s.expected);
    }
}

// The bar's own single step is the arrow key's 16, and its maximum is the same bottom End reaches.
TEST(HtmlViewScroll, TheBarScrollsTheDocument)
{
    Viewer t;
    t.View->LoadFromString(Lines(60));
    t.View->VScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(t.View->VScrollPos(), 16);
    t.View->VScrollBar()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(t.View->VScrollPos(), t.View->DocumentHeight() - t.View->PaintPanel()->height());
}

// Position packs the section's index above 16 bits and the pixel offset below, so 40 * 65536 + 3
// is the anchor's section 40 plus 3 pixels. SetPosition turns that back into the section's TopY
// plus the offset.
TEST(HtmlViewScroll, PositionsSurviveReLayoutAndRoundTrip)
{
    Viewer t;
    t.View->LoadFromString(Lines(80, "here", 40));
    ASSERT_TRUE(t.View->ScrollToAnchor("here"));
    t.View->ScrollTo(t.View->VScrollPos() + 3);
    const std::int32_t pos = t.View->Position();
    EXPECT_EQ(pos, 40 * 65536 + 3);
    t.View->ScrollTo(0);
    t.View->SetPosition(pos);
    TSectionBase* s = nullptr;
    // The anchor was loaded as "here" and is looked up in capitals.
    ASSERT_TRUE(t.View->AnchorList().Find("HERE", s));
    EXPECT_EQ(t.View->VScrollPos(), s->TopY + 3);
    t.View->resize(260, 220);
    EXPECT_EQ(t.View->Position(), pos) << "a resize keeps the section and offset";
    t.View->SetMarginHeight(20);
    EXPECT_EQ(t.View->Position(), pos);
    // Section 500 does not exist, so the stored position stays as it was.
    t.View->SetPosition(500 * 65536);
    EXPECT_EQ(t.View->Position(), pos) << "a section beyond the document is ignored";
}

// Once the view is taller than the document, the old offset is out of range and scrolling returns
// to 0.
TEST(HtmlViewScroll, AShortDocumentAfterAResizeGoesBackToTheTop)
{
    Viewer t;
    t.View->LoadFromString(Lines(20));
    t.View->ScrollTo(1000);
    ASSERT_GT(t.View->VScrollPos(), 0);
    t.View->resize(300, 2000);
    EXPECT_EQ(t.View->VScrollPos(), 0);
}

// The first section lies below the 5-pixel top margin. A re-layout at the very top must keep 0
// rather than jump to that section's TopY. An offset of 2, still inside the margin, also comes
// back as 0.
TEST(HtmlViewScroll, AReLayoutAtTheTopStaysAtTheTop)
{
    Viewer t;
    t.View->LoadFromString(Lines(60));
    ASSERT_EQ(t.View->VScrollPos(), 0);
    ASSERT_EQ(t.View->SectionList().Items(0)->TopY, 5);
    t.View->resize(280, 190);
    EXPECT_EQ(t.View->VScrollPos(), 0) << "not moved down to the first section below the margin";
    t.View->ScrollTo(2);
    t.View->SetMarginWidth(12);
    EXPECT_EQ(t.View->VScrollPos(), 0);
}

TEST(HtmlViewScroll, KeyEventsComeFirstAndMayTakeTheKey)
{
    Viewer t;
    t.View->LoadFromString(Lines(60));
    std::vector<int> downs, ups;
    std::string typed;
    bool swallow = true;
    // OnKeyDown runs before the view handles the key. Setting the key to 0 takes it, so that Down
    // does not scroll, though the handler still records it.
    t.View->OnKeyDown = [&](QObject*, int& k, Qt::KeyboardModifiers) {
        downs.push_back(k);
        if (swallow)
            k = 0;
    };
    t.View->OnKeyUp = [&](QObject*, int& k, Qt::KeyboardModifiers) { ups.push_back(k); };
    t.View->OnKeyPress = [&](QObject*, const std::string& s) { typed += s; };
    key(*t.View, Qt::Key_Down);
    EXPECT_EQ(t.View->VScrollPos(), 0) << "the handler took the key";
    swallow = false;
    key(*t.View, Qt::Key_Down);
    EXPECT_EQ(t.View->VScrollPos(), 16);
    // Only a press that carries text reaches OnKeyPress, which gets that text.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(t.View.get(), &a);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(t.View.get(), &up);
    EXPECT_EQ(downs, (std::vector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_A}));
    EXPECT_EQ(ups, std::vector<int>{Qt::Key_A});
    EXPECT_EQ(typed, "a");
}
