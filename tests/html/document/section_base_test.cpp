/*
 * Checks the defaults TSectionBase gives a section kind, and how moving a section to another list
 * applies settings again. The first test lays out, draws and queries a subclass that overrides
 * nothing. The second uses the fixture's FixedSection, whose counters record each time settings
 * are applied.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "document_fixture.h"
#include "html/document/section_base.h"
#include "html/utils/indent_manager.h"

using namespace html;
using doctest::Document;
using doctest::FixedSection;

namespace {

// A section kind that overrides nothing.
class PlainSection : public TSectionBase {
public:
    using TSectionBase::TSectionBase;
};

} // namespace

// With Reset(10, 310) the available width is 310 - 10 = 300. The base kind takes FlowHeight as its
// height and records the cursor as FirstPosition without moving it.
TEST(SectionBase, AKindThatOverridesNothingOnlyTakesItsHeight)
{
    Document doc;
    PlainSection s(doc.List.get());
    s.FlowHeight = 17;
    IndentManager im;
    im.Reset(10, 310);
    int maxWidth = -1, curs = 42;
    EXPECT_EQ(s.LayoutContent(100, im, maxWidth, curs), 17);
    EXPECT_EQ(s.FirstPosition, 42);
    EXPECT_EQ(curs, 42);
    EXPECT_EQ(s.TopY, 100);
    EXPECT_EQ(s.PaintHeight, 17);
    EXPECT_EQ(maxWidth, 300);

    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        // The draw records 5 as DrawY and returns DrawY plus the height, 5 + 17 = 22.
        EXPECT_EQ(s.Draw(p, QRect(0, 0, 20, 20), 20, 0, 5), 22);
    }
    EXPECT_EQ(s.DrawY, 5);
    // The pixel stays white, so the base kind paints nothing.
    EXPECT_EQ(canvas.pixel(3, 8), qRgb(255, 255, 255));

    TUrlTarget url;
    TFormControlObj* control = nullptr;
    std::string title;
    // Each hit test, search and position mapping of the base kind finds nothing and returns false
    // or -1; MeasureWidths gives 0 for both widths.
    EXPECT_FALSE(s.UrlAtPoint(1, 101, url, control, title));
    ViewerObject* obj = nullptr;
    int ix = 0, iy = 0;
    EXPECT_FALSE(s.ObjectAtPoint(1, 101, obj, ix, iy));
    int yPos = 0, xPos = 0;
    bool inText = true;
    EXPECT_EQ(s.CursorAtPoint(1, 101, yPos, xPos, inText), -1);
    EXPECT_EQ(s.FindString(0, "a", false), -1);
    EXPECT_EQ(s.DocToSourcePos(42), -1);
    EXPECT_EQ(s.SourceToDocPos(3, true), -1);
    int x = 0, y = 0;
    EXPECT_FALSE(s.PositionToPoint(42, x, y));
    char32_t ch = 0;
    TSectionBase* holder = nullptr;
    EXPECT_FALSE(s.CharAtPosition(42, ch, holder));
    int mn = -1, mx = -1;
    s.MeasureWidths(mn, mx);
    EXPECT_EQ(mn, 0);
    EXPECT_EQ(mx, 0);
    s.CopyToClipboard();
    s.UpdateFonts();
}

TEST(SectionBase, ANewListAppliesItsSettingsAtOnce)
{
    Document first, second;
    second.List->DefaultSize = 18;
    FixedSection s(first.List.get(), 10, "abc");
    // Construction on the first list applies no settings. SetParent to the second list applies
    // them exactly once and reads its DefaultSize of 18.
    EXPECT_EQ(s.SettingsApplied, 0);
    s.SetParent(second.List.get());
    EXPECT_EQ(s.ParentSectionList, second.List.get());
    EXPECT_EQ(s.SettingsApplied, 1);
    EXPECT_EQ(s.SizeSeen, 18);
    // Updating fonts applies the settings again.
    s.UpdateFonts();
    EXPECT_EQ(s.SettingsApplied, 2);
}
