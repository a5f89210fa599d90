// Paragraph and heading spaces, the horizontal rule, and the markers of list items.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "html/document/section_list.h"
#include "paragraph_fixture.h"
#include "html/sections/block_sections.h"
#include "html/sections/list_items.h"
#include "html/utils/sel_text.h"
#include "platform/colors.h"

using namespace html;
using doctest::Attrs;
using doctest::Document;
using A = AttrSymb;

namespace {

// Each case sets DefaultSize before it constructs the spaces, and the expected heights follow the
// size in force at construction. For example, size 18 gives a paragraph space of 21 and a level 1
// heading space of 24, while size 9 gives 11 and 12.
TEST(BlockSections, SpacesScaleWithTheDefaultSize)
{
    Document doc;
    const struct {
        int size;
        int paragraph;
        // Indexed by the level handed to THeadingSpace, so levels 0 and 7 are pinned as well as
        // the HTML levels 1 to 6.
        int headings[8]; // levels 0..7
    } cases[] = {
        {12, 14, {8, 16, 12, 10, 8, 6, 4, 8}},
        {18, 21, {12, 24, 18, 15, 12, 9, 6, 12}},
        {9, 11, {6, 12, 9, 8, 6, 5, 3, 6}},
    };
    for (const auto& c : cases) {
        doc.List->DefaultSize = c.size;
        TParagraphSpace p(doc.List.get());
        EXPECT_EQ(p.FlowHeight, c.paragraph) << c.size;
        for (int level = 0; level < 8; ++level) {
            THeadingSpace h(doc.List.get(), level);
            EXPECT_EQ(h.FlowHeight, c.headings[level]) << c.size << " H" << level;
        }
    }
    // A new default size is taken when the fonts are updated.
    doc.List->DefaultSize = 12;
    // Built at size 12, so by the first case its height starts at 14. Changing DefaultSize alone
    // is not checked. After UpdateFonts the expected height is 28, the size 24 value.
    TParagraphSpace p(doc.List.get());
    doc.List->DefaultSize = 24;
    p.UpdateFonts();
    EXPECT_EQ(p.FlowHeight, 28);
}

// Selection offsets 1 and 5 take "ne" from the first paragraph and "tw" from the second. The
// expected copy holds three CRLF pairs between them, so the paragraph space and the rule each add
// a line end beside the first paragraph's own, without adding characters of their own.
TEST(BlockSections, SpacesAndRulesCopyALineEnd)
{
    Document doc;
    doc.List->Add(paratest::Paragraph(doc.List.get(), "one"));
    doc.List->Add(std::make_unique<TParagraphSpace>(doc.List.get()));
    doc.List->Add(std::make_unique<THorzLine>(doc.List.get(), TAttributeList()));
    doc.List->Add(paratest::Paragraph(doc.List.get(), "two"));
    int maxWidth = 0, curs = 0;
    doc.List->LayoutDocument(0, 300, maxWidth, curs);
    doc.List->SelectionStart = 1;
    doc.List->SelectionEnd = 5;
    EXPECT_EQ(doc.List->GetSelText(), "ne\r\n\r\n\r\ntw");
}

// One rule's attributes and what the constructor and layout are expected to make of them. Width is
// -1 when no usable width was read. Align is 1 for left, 2 for centre and 3 for right.
struct RuleCase {
    const char* name;
    std::vector<std::pair<AttrSymb, std::string>> attrs;
    int vsize;
    int width;
    bool percent;
    int align;
    int left, right; // ends from the cell's left for a 400-pixel width
};

class Rules : public ::testing::TestWithParam<RuleCase> {};

// The expected FlowHeight is 20 - 2 + VSize, so 20 for the default size 2 and 23 for size 5.
// LayoutContent at row 10 must return that height and leave the cursor at 3, untouched by the
// rule.
TEST_P(Rules, ReadTheirAttributesAndPlaceTheirEnds)
{
    Document doc;
    const RuleCase& c = GetParam();
    THorzLine hr(doc.List.get(), Attrs(c.attrs));
    EXPECT_EQ(hr.VSize, c.vsize);
    EXPECT_EQ(hr.Width, c.width);
    EXPECT_EQ(hr.AsPercent, c.percent);
    EXPECT_EQ(hr.Align, c.align);
    EXPECT_EQ(hr.FlowHeight, 20 - 2 + c.vsize);
    IndentManager im;
    im.Reset(0, 400);
    int maxWidth = 0, curs = 3;
    EXPECT_EQ(hr.LayoutContent(10, im, maxWidth, curs), hr.FlowHeight);
    EXPECT_EQ(curs, 3);
    int left = 0, right = 0;
    // The ends are measured in the 400-pixel width set by Reset. With no width the rule keeps a
    // 10-pixel margin each side (10 to 390). Width 100 centred spans (400 - 100) / 2 = 150 to 250,
    // and 50% is 200 pixels centred, 100 to 300.
    hr.RuleEnds(left, right);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}

// SIZE 0 and SIZE 30 both leave VSize at 2, while 5 is taken. A 150% width sets AsPercent yet
// leaves Width at -1. Width 0 is ignored. ALIGN is matched without regard to case, and an unknown
// value such as "middle" centres.
INSTANTIATE_TEST_SUITE_P(
    BlockSections, Rules,
    ::testing::Values(
        RuleCase{"Default", {}, 2, -1, false, 2, 10, 390},
        RuleCase{"SizeZeroKeepsTwo", {{A::Size, "0"}}, 2, -1, false, 2, 10, 390},
        RuleCase{"SizeThirtyKeepsTwo", {{A::Size, "30"}}, 2, -1, false, 2, 10, 390},
        RuleCase{"SizeFive", {{A::Size, "5"}}, 5, -1, false, 2, 10, 390},
        RuleCase{"PixelsCentred", {{A::Width, "100"}}, 2, 100, false, 2, 150, 250},
        RuleCase{"PixelsLeft", {{A::Width, "100"}, {A::Align, "LEFT"}}, 2, 100, false, 1, 0, 100},
        RuleCase{"PixelsRight", {{A::Width, "100"}, {A::Align, "right"}}, 2, 100, false, 3, 300, 400},
        RuleCase{"Percent", {{A::Width, "50%"}}, 2, 50, true, 2, 100, 300},
        RuleCase{"PercentAboveHundred", {{A::Width, "150%"}}, 2, -1, true, 2, 10, 390},
        RuleCase{"ZeroWidthIgnored", {{A::Width, "0"}}, 2, -1, false, 2, 10, 390},
        RuleCase{"UnknownAlignCentres", {{A::Width, "100"}, {A::Align, "middle"}}, 2, 100, false, 2, 150, 250}),
    [](const auto& info) { return std::string(info.param.name); });

// Masks off the alpha byte so pixels compare against plain 0xRRGGBB values.
QRgb at(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// On a white page the shaded rule is expected to draw 0xA0A0A0 along its top edge and 0xC0C0C0
// along its bottom. NOSHADE gives black on both edges, and COLOR gives that colour on both.
TEST(BlockSections, RulesDrawEngravedColouredOrBlack)
{
    Document doc;
    doc.List->SetBackground(platform::clWhite);
    const struct {
        std::vector<std::pair<AttrSymb, std::string>> attrs;
        QRgb top, bottom;
    } cases[] = {
        {{{A::Size, "4"}}, 0xA0A0A0, 0xC0C0C0},
        {{{A::Size, "4"}, {A::NoShade, ""}}, 0x000000, 0x000000},
        {{{A::Size, "4"}, {A::Color, "#00FF00"}}, 0x00FF00, 0x00FF00},
    };
    for (const auto& c : cases) {
        THorzLine hr(doc.List.get(), Attrs(c.attrs));
        IndentManager im;
        im.Reset(0, 200);
        int maxWidth = 0, curs = 0;
        hr.LayoutContent(0, im, maxWidth, curs);
        QImage canvas(200, 40, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        {
            QPainter p(&canvas);
            EXPECT_EQ(hr.Draw(p, QRect(0, 0, 200, 40), 200, 0, 0), hr.FlowHeight);
        }
        // A size 4 rule has FlowHeight 20 - 2 + 4 = 22 and sits centred in it. yt = (22 - 4) / 2 =
        // 9, so rows 9 to 12 hold the rule and row 8 must stay white.
        const int yt = (hr.FlowHeight - 4) / 2;
        EXPECT_EQ(at(canvas, 100, yt), c.top);
        EXPECT_EQ(at(canvas, 100, yt + 3), c.bottom);
        EXPECT_EQ(at(canvas, 100, yt - 1), 0xFFFFFFu);
        EXPECT_EQ(at(canvas, 5, yt + 1), 0xFFFFFFu); // the 10-pixel margin
        EXPECT_EQ(at(canvas, 10, yt + 1), c.top);    // left edge
        EXPECT_EQ(at(canvas, 189, yt + 1), c.bottom); // right edge
    }
}

// The default rule has FlowHeight 20, so its middle row is 10. The clip covers only rows 30 to 39,
// so that row must keep the white fill even though the rule is red.
TEST(BlockSections, RuleOutsideTheClipDrawsNothing)
{
    Document doc;
    THorzLine hr(doc.List.get(), Attrs({{A::Color, "red"}}));
    IndentManager im;
    im.Reset(0, 200);
    int maxWidth = 0, curs = 0;
    hr.LayoutContent(0, im, maxWidth, curs);
    QImage canvas(200, 40, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        hr.Draw(p, QRect(0, 30, 200, 10), 200, 0, 0);
    }
    EXPECT_EQ(at(canvas, 100, hr.FlowHeight / 2), 0xFFFFFFu);
}

// Letter styles stop at the last letter: 26, 30 and 40 give "Z." or "z.". Roman styles follow
// their case, and an unknown style such as 'x' falls back to the decimal number.
TEST(ListItems, OrderedMarkers)
{
    const struct {
        char style;
        int number;
        const char* marker;
    } cases[] = {
        {'1', 7, "7."},     {'A', 1, "A."},   {'A', 26, "Z."},  {'A', 30, "Z."},  {'a', 3, "c."},
        {'a', 40, "z."},    {'I', 4, "IV."},  {'i', 19, "xix."}, {'I', 25, "XX."}, {'x', 12, "12."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrderedListMarker(c.style, c.number), c.marker) << c.style << c.number;
}

// ListType is expected to be 1 for ordered, 2 for unordered and 3 for definition items. An ordered
// item at level 3 is indented by 3 * ListIndent.
TEST(ListItems, KindsAndFields)
{
    Document doc;
    TUListItem u(doc.List.get(), TUrlTarget(), paratest::Font(), 1);
    TDListItem d(doc.List.get(), TUrlTarget(), paratest::Font(), 2);
    TOListItem o(doc.List.get(), TUrlTarget(), paratest::Font(), 'a', 4, 3);
    EXPECT_EQ(u.ListType, 2);
    EXPECT_EQ(d.ListType, 3);
    EXPECT_EQ(o.ListType, 1);
    EXPECT_EQ(o.ListNumb, 4);
    EXPECT_EQ(o.ListStyleType, 'a');
    EXPECT_EQ(u.Justify, 1);
    EXPECT_EQ(o.Indent, 3 * ListIndent);
    EXPECT_FALSE(u.Plain);
}

} // namespace

namespace {

// A list item alone in a document of the given background, drawn at (0, 0).
QImage drawItem(Document& doc, std::unique_ptr<TSection> item, TSection*& drawn)
{
    // The raw pointer is taken before ownership moves into the list, so the caller can still read
    // the item's Lines after layout.
    drawn = item.get();
    doc.List->Add(std::move(item));
    int maxWidth = 0, curs = 0;
    const int height = doc.List->LayoutDocument(0, 300, maxWidth, curs);
    // Keeps the canvas at least one row tall should the layout report a height of zero.
    QImage canvas(300, std::max(height, 1), QImage::Format_RGB32);
    canvas.fill(platform::ToQColor(doc.List->Background));
    QPainter p(&canvas);
    doc.List->Draw(p, QRect(0, 0, 300, canvas.height()), 6000, 0, 0);
    return canvas;
}

// On white, button-face and silver pages the bullet colour cycles with the level: red at 1, navy
// at 2, maroon at 3 and red again at 4. A plain item leaves the centre in the page colour. For the
// last page colour the centre is expected to read 0xFFFF00 and the pixel two to its left the green
// text colour.
TEST(ListItems, BulletColoursFollowTheNestingLevel)
{
    const struct {
        int level;
        bool plain;
        platform::TColor background;
        QRgb centre;
    } cases[] = {
        {1, false, platform::clWhite, 0xFF0000}, {2, false, platform::clWhite, 0x000080},
        {3, false, platform::clWhite, 0x800000}, {4, false, platform::clWhite, 0xFF0000},
        {1, false, platform::clBtnFace, 0xFF0000}, {2, false, platform::clSilver, 0x000080},
        {1, true, platform::clWhite, 0xFFFFFF},
        // On another page colour the bullet is an outline in the text colour.
        {1, false, 0x00FFFF, 0xFFFF00},
    };
    for (const auto& c : cases) {
        Document doc;
        doc.List->SetBackground(c.background);
        doc.List->DefaultColour = platform::clGreen;
        auto item = std::make_unique<TUListItem>(doc.List.get(), TUrlTarget(), paratest::Font(), c.level);
        item->Plain = c.plain;
        item->AddTextRun(paratest::Token("item"), false);
        TSection* s = nullptr;
        const QImage img = drawItem(doc, std::move(item), s);
        const LineRec& l = s->Lines[0];
        // The bullet's centre is taken 8 pixels left of where the text starts (DrawXX), halfway
        // down the first line's height below its SpaceBefore.
        const int cx = l.DrawXX - 8, cy = l.SpaceBefore + l.LineHt / 2;
        // The first line's indent is expected to be level * ListIndent, for example 2 * ListIndent
        // at level 2.
        EXPECT_EQ(l.LineIndent, c.level * ListIndent);
        EXPECT_EQ(at(img, cx, cy), c.centre) << c.level << " " << c.plain << " " << c.background;
        if (c.background == 0x00FFFF) {
            EXPECT_EQ(at(img, cx - 2, cy), 0x008000u);
        }
        // Nothing is drawn outside the bullet's 5-pixel box.
        EXPECT_EQ(at(img, cx - 4, cy), platform::ToQColor(c.background).rgb() & 0xFFFFFF);
        EXPECT_EQ(at(img, cx + 4, cy), platform::ToQColor(c.background).rgb() & 0xFFFFFF);
    }
}

// "7." is expected to fill the marker span of W(2) pixels ending 5 pixels left of DrawXX. The four
// columns just before DrawXX must be empty, and so must everything left of the span. Column DrawXX
// - 5 and the column just before the span are not checked either way.
TEST(ListItems, NumbersEndFivePixelsLeftOfTheText)
{
    Document doc;
    doc.List->SetBackground(platform::clWhite);
    auto item = std::make_unique<TOListItem>(doc.List.get(), TUrlTarget(), paratest::Font(), '1', 7, 1);
    item->AddTextRun(paratest::Token("seventh"), false);
    TSection* s = nullptr;
    const QImage img = drawItem(doc, std::move(item), s);
    const LineRec& l = s->Lines[0];
    const int markerWidth = paratest::W(2);
    // True when any row of the first line has a non-white pixel in column x.
    auto column = [&](int x) {
        for (int y = 0; y < l.Height(); ++y)
            if (at(img, x, y) != 0xFFFFFF)
                return true;
        return false;
    };
    // "7." occupies the columns before the 5-pixel gap; the gap itself is empty.
    bool ink = false;
    for (int x = l.DrawXX - 5 - markerWidth; x < l.DrawXX - 5; ++x)
        ink = ink || column(x);
    EXPECT_TRUE(ink);
    for (int x = l.DrawXX - 4; x < l.DrawXX; ++x)
        EXPECT_FALSE(column(x)) << x;
    for (int x = 0; x < l.DrawXX - 5 - markerWidth - 1; ++x)
        EXPECT_FALSE(column(x)) << x;
}

} // namespace
