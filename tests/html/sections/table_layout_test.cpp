/*
 * Drives ThtmlTable through TableBuilder to pin down each stage of table handling. It checks how
 * attributes are read and capped, how Initialize regularises the grid with dummy cells for spans,
 * how column widths and row heights are shared out, how the table is placed or floated, how a
 * caption fits in, and that random hostile input stays inside the grid. Each test builds a fresh
 * document with NewTable, then NewRow, then NewCell, in that order, since NewCell appends to the
 * current row. It then checks either Initialize, MeasureWidths, the table's LayoutContent, or the
 * whole holding cell's Layout.
 */
#include <gtest/gtest.h>

#include <random>

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "html/utils/html_helpers.h"
#include "table_fixture.h"

using namespace html;
using tabletest::AttrPairs;
using tabletest::TableBuilder;
using A = AttrSymb;

namespace {

// ---- attributes ----

struct AttrCase {
    const char* name;
    AttrPairs attrs;
    // A percent height reads differently when nested: the "PercentHeightNested" case keeps 110
    // with no percent flag.
    bool nested; // the table sits in a table cell, not in the document
    int padding, spacing, width;
    // A percent width is stored in tenths of a percent, so 50% is read as 500.
    bool widthPercent;
    int height;
    bool heightPercent;
    int hspace, vspace, placement;
    bool floats;
};
// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const AttrCase& c, std::ostream* os) { *os << c.name; }

class TableAttributes : public ::testing::TestWithParam<AttrCase> {};

TEST_P(TableAttributes, AreReadAndBounded)
{
    const AttrCase& c = GetParam();
    TableBuilder b;
    TCellObj holder(b.List(), 0, TAttributeList());
    // The container is either the holder's cell or the document list itself. Passing b.List()
    // works because the section list is a TCell.
    ThtmlTable* t = b.NewTable(c.attrs, 1, c.nested ? holder.Cell.get() : b.List());
    EXPECT_EQ(t->CellPadding, c.padding);
    EXPECT_EQ(t->CellSpacing, c.spacing);
    EXPECT_EQ(t->RequestedWidth, c.width);
    EXPECT_EQ(t->WidthIsPercent, c.widthPercent);
    EXPECT_EQ(t->RequestedHeight, c.height);
    EXPECT_EQ(t->HeightIsPercent, c.heightPercent);
    EXPECT_EQ(t->HSpace, c.hspace);
    EXPECT_EQ(t->VSpace, c.vspace);
    EXPECT_EQ(t->Placement, c.placement);
    EXPECT_EQ(t->Floats, c.floats);
    EXPECT_TRUE(t->CaptionOnTop);
}

// The cases pin the limits. Defaults are padding 1, spacing 2, HSpace 5, placement 1. Padding is
// capped at 50 and a negative value is ignored. Spacing is capped at 40. Border 1 adds 2 to the
// default spacing, but an explicit spacing of 0 with a border gives 2. Pixel width is capped at
// 32000. A percent over 100 keeps the flag with width 0. A top-level 110% height becomes 1100,
// while 111% is dropped entirely. HSpace takes the absolute value capped at 40, and VSpace caps at
// 200. Left and right alignment float.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableAttributes,
    ::testing::Values(
        AttrCase{"Defaults", {}, false, 1, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"PaddingCapped", {{A::CellPadding, "80"}}, false, 50, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"NegativePaddingIgnored", {{A::CellPadding, "-3"}}, false, 1, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"SpacingCapped", {{A::CellSpacing, "99"}}, false, 1, 40, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"BorderAddsTwo", {{A::Border, "1"}}, false, 1, 4, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"BorderWithoutSpacing", {{A::Border, "1"}, {A::CellSpacing, "0"}}, false, 1, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"BorderZero", {{A::Border, "0"}}, false, 1, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"PixelWidth", {{A::Width, "300"}}, false, 1, 2, 300, false, 0, false, 5, 0, 1, false},
        AttrCase{"HugePixelWidth", {{A::Width, "99999999"}}, false, 1, 2, 32000, false, 0, false, 5, 0, 1, false},
        AttrCase{"PercentWidth", {{A::Width, "50%"}}, false, 1, 2, 500, true, 0, false, 5, 0, 1, false},
        AttrCase{"PercentWidthTooLarge", {{A::Width, "150%"}}, false, 1, 2, 0, true, 0, false, 5, 0, 1, false},
        AttrCase{"PercentHeightTopLevel", {{A::Height, "110%"}}, false, 1, 2, 0, false, 1100, true, 5, 0, 1, false},
        AttrCase{"PercentHeightTooLarge", {{A::Height, "111%"}}, false, 1, 2, 0, false, 0, false, 5, 0, 1, false},
        AttrCase{"PercentHeightNested", {{A::Height, "110%"}}, true, 1, 2, 0, false, 110, false, 5, 0, 1, false},
        AttrCase{"HSpaceAbsoluteCapped", {{A::HSpace, "-60"}}, false, 1, 2, 0, false, 0, false, 40, 0, 1, false},
        AttrCase{"VSpaceCapped", {{A::VSpace, "300"}}, false, 1, 2, 0, false, 0, false, 5, 200, 1, false},
        AttrCase{"AlignCenter", {{A::Align, "Center"}}, false, 1, 2, 0, false, 0, false, 5, 0, 2, false},
        AttrCase{"AlignLeftFloats", {{A::Align, "left"}}, false, 1, 2, 0, false, 0, false, 5, 0, 1, true},
        AttrCase{"AlignRightFloats", {{A::Align, "RIGHT"}}, false, 1, 2, 0, false, 0, false, 5, 0, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableAttributes, PlacementStartsFromTheTextAlignmentAndColoursAreRead)
{
    TableBuilder b;
    // The text alignment passed as justify, 3, becomes the placement without making the table
    // float.
    ThtmlTable* t = b.NewTable({{A::BgColor, "#102030"}, {A::BorderColor, "red"}}, 3);
    EXPECT_EQ(t->Placement, 3);
    EXPECT_FALSE(t->Floats);
    EXPECT_TRUE(t->HasBackground);
    // "#102030" comes back as 0x302010, with the red byte lowest, the same order as
    // platform::clRed.
    EXPECT_EQ(t->BackgroundColour, 0x302010u);
    EXPECT_TRUE(t->HasBorderColour);
    EXPECT_EQ(t->BorderColour, platform::clRed);
    // An unreadable colour leaves HasBackground false instead of giving some colour.
    ThtmlTable* unreadable = b.NewTable({{A::BgColor, "nocolour"}});
    EXPECT_FALSE(unreadable->HasBackground);
}

// ---- the grid ----

TEST(TableGrid, ColumnSpansLeaveEmptyEntriesAndRowSpansDummies)
{
    // Row 2's 2 × 2 block plus its own cell makes three columns, so ColumnCount is 3 even though
    // no row lists three cells of its own.
    TableBuilder b;
    b.NewTable();
    b.NewRow();
    b.NewCell(10, 10, 10);
    b.NewCell(10, 10, 10);
    b.NewRow();
    TCellObj* wide = b.NewCell(10, 10, 10, {{A::ColSpan, "2"}});
    b.NewRow();
    TCellObj* block = b.NewCell(10, 10, 10, {{A::ColSpan, "2"}, {A::RowSpan, "2"}});
    b.NewCell(10, 10, 10);
    b.NewRow();
    b.NewCell(10, 10, 10);
    b.Table->Initialize();

    ThtmlTable& t = *b.Table;
    EXPECT_EQ(t.ColumnCount, 3);
    ASSERT_EQ(t.Rows.size(), 4u);
    EXPECT_EQ(t.Rows[1]->Count(), 2);
    EXPECT_EQ(t.Rows[1]->Items(0), wide);
    // A column span leaves an empty entry in the places it covers, not a dummy.
    EXPECT_EQ(t.Rows[1]->Items(1), nullptr);
    // The 2 x 2 block: a dummy beside it, two dummies below it, then the row's own cell.
    EXPECT_EQ(t.Rows[2]->Items(0), block);
    ASSERT_NE(t.Rows[2]->Items(1), nullptr);
    // A ColSpan of 0 marks a dummy that stands for a place covered by a span.
    EXPECT_EQ(t.Rows[2]->Items(1)->ColSpan, 0);
    ASSERT_EQ(t.Rows[3]->Count(), 3);
    for (int c = 0; c < 2; ++c) {
        ASSERT_NE(t.Rows[3]->Items(c), nullptr);
        EXPECT_EQ(t.Rows[3]->Items(c)->ColSpan, 0);
        EXPECT_EQ(t.Rows[3]->Items(c)->RowSpan, 0);
    }
    EXPECT_EQ(t.Rows[3]->Items(2)->ColSpan, 1);
    // Covered places share one stand-in and keep their own row spans.
    EXPECT_EQ(t.Rows[3]->Items(0), t.Rows[2]->Items(1));
    EXPECT_EQ(t.Rows[3]->Items(1), t.Rows[2]->Items(1));
    // RowSpanAt reports the span at a given column place. Row 2 reports 2 at both columns the
    // block covers, while the covered row 3 reports 0.
    EXPECT_EQ(t.Rows[2]->RowSpanAt(1), 2);
    EXPECT_EQ(t.Rows[3]->RowSpanAt(1), 0);
    EXPECT_EQ(t.Rows[1]->RowSpanAt(1), 0);
    EXPECT_EQ(t.Rows[2]->RowSpanAt(0), 2);

    // Regularised once: a second run changes nothing.
    t.Initialize();
    // Initialize can run again without adding further dummies to a row.
    EXPECT_EQ(t.Rows[3]->Count(), 3);
}

TEST(TableGrid, RowSpansAreCutToTheRowsThatRemain)
{
    // Both the modest span and the huge one are cut to the 3 rows the table has. This includes the
    // last, empty row.
    for (const char* span : {"5", "1000000000"}) {
        TableBuilder b;
        b.NewTable();
        b.NewRow();
        TCellObj* tall = b.NewCell(10, 10, 10, {{A::RowSpan, span}});
        b.NewCell(10, 10, 10);
        b.NewRow();
        b.NewCell(10, 10, 10);
        b.NewRow();
        b.Table->Initialize();
        EXPECT_EQ(tall->RowSpan, 3) << span;
        // The last row had no cell of its own: it is filled with the dummy only.
        EXPECT_EQ(b.Table->Rows[2]->Count(), 1) << span;
        // Row 1 gets one dummy for the tall cell plus its own cell.
        EXPECT_EQ(b.Table->Rows[1]->Count(), 2) << span;
        EXPECT_EQ(b.Table->ColumnCount, 2) << span;
    }
}

TEST(TableGrid, MoreThanTwoHundredColumnsAreRefused)
{
    struct Case {
        int cells;
        const char* span;
        bool refused;
    } cases[] = {{200, "1", false}, {201, "1", true}, {1, "200", false}, {1, "201", true}, {3, "100000", true}};
    for (const Case& c : cases) {
        TableBuilder b;
        b.NewTable();
        b.NewRow();
        for (int i = 0; i < c.cells; ++i)
            b.NewCell(1, 1, 1, {{A::ColSpan, c.span}});
        b.NewRow();
        b.NewCell(1, 1, 1);
        if (!c.refused) {
            EXPECT_NO_THROW(b.Layout(400)) << c.cells << " x " << c.span;
            // Both allowed shapes produce exactly 200 columns.
            EXPECT_EQ(b.Table->ColumnCount, 200);
            continue;
        }
        // Layout is tried twice to show the refusal is repeated, not just raised once.
        // MeasureWidths must refuse as well each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                b.Layout(400);
                ADD_FAILURE() << c.cells << " x " << c.span << " laid out";
            } catch (const EProcessError& e) {
                EXPECT_STREQ(e.what(), "Table has too many Columns");
            }
            int mn = 0, mx = 0;
            EXPECT_THROW(b.Table->MeasureWidths(mn, mx), EProcessError);
        }
    }
}

TEST(TableGrid, RowSpansThatPushARowPastTheLastColumnAreRefused)
{
    TableBuilder b;
    b.NewTable();
    b.NewRow();
    // The row-span dummy in row 2 pushes the 200-wide cell to start at column 1, so that row needs
    // 201 columns and is refused.
    b.NewCell(1, 1, 1, {{A::RowSpan, "2"}});
    b.NewRow();
    b.NewCell(1, 1, 1, {{A::ColSpan, "200"}});
    EXPECT_THROW(b.Layout(400), EProcessError);
}

TEST(TableGrid, ColoursComeDownFromTheContainerTheTableAndTheRow)
{
    TableBuilder b;
    TCellObj holder(b.List(), 0, doctest::Attrs({{A::BgColor, "#0000FF"}}));
    b.NewTable({}, 1, holder.Cell.get());
    b.NewRow({{A::BgColor, "#00FF00"}});
    TCellObj* rowColoured = b.NewCell(1, 1, 1);
    TCellObj* own = b.NewCell(1, 1, 1, {{A::BgColor, "#FF0000"}});
    b.NewRow();
    TCellObj* tableColoured = b.NewCell(1, 1, 1);
    b.Table->Initialize();
    // The table, given no colour of its own, takes the holding cell's "#0000FF", which reads back
    // with its bytes swapped as 0xFF0000.
    EXPECT_EQ(b.Table->BackgroundColour, 0xFF0000u);
    EXPECT_EQ(rowColoured->BackgroundColour, 0x00FF00u);
    // A cell's own BgColor wins over its row's colour.
    EXPECT_EQ(own->BackgroundColour, 0x0000FFu);
    EXPECT_TRUE(tableColoured->HasBackground);
    // A cell in a row with no colour takes the table's colour and is marked as having a
    // background.
    EXPECT_EQ(tableColoured->BackgroundColour, 0xFF0000u);

    TableBuilder plain;
    plain.NewTable();
    plain.NewRow();
    TCellObj* none = plain.NewCell(1, 1, 1);
    plain.Table->Initialize();
    EXPECT_FALSE(plain.Table->HasBackground);
    EXPECT_FALSE(none->HasBackground);
}

// ---- column widths ----

struct CellDef {
    // The cell's narrowest and widest content widths. Each cell adds 4 to them with the default
    // padding and spacing.
    int min, max;
    AttrPairs attrs;
};

struct WidthCase {
    const char* name;
    AttrPairs table;
    std::vector<std::vector<CellDef>> rows;
    int available;
    std::vector<int> widths;
};
void PrintTo(const WidthCase& c, std::ostream* os) { *os << c.name; }

class TableColumns : public ::testing::TestWithParam<WidthCase> {};

TEST_P(TableColumns, GetTheirWidths)
{
    const WidthCase& c = GetParam();
    TableBuilder b;
    b.NewTable(c.table);
    for (const auto& row : c.rows) {
        b.NewRow();
        for (const CellDef& cell : row)
            b.NewCell(cell.min, cell.max, 10, cell.attrs);
    }
    // For "BetweenNarrowestAndWidest", the grid width is 100 - 2 = 98. The minimums 14 and 24 sum
    // to 38, leaving 60 to share in proportion to the ranges 40 and 80, which is 20 and 40. That
    // gives 34 and 64.
    b.Layout(c.available);
    EXPECT_EQ(b.Widths(), c.widths);
    int sum = 0;
    for (int w : c.widths)
        sum += w;
    // The grid is the sum of the column widths plus one extra spacing, for the outer edge.
    EXPECT_EQ(b.Table->GridWidth, sum + b.Table->CellSpacing);
}

// Every cell adds 2 x padding (1) + spacing (2) = 4 to its content's widths unless the table
// says otherwise; the grid width W is the available width less the spacing.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableColumns,
    ::testing::Values(
        WidthCase{"RoomForTheWidest", {}, {{{10, 50, {}}, {20, 100, {}}}}, 400, {54, 104}},
        WidthCase{"BetweenNarrowestAndWidest", {}, {{{10, 50, {}}, {20, 100, {}}}}, 100, {34, 64}},
        WidthCase{"NarrowerThanTheNarrowest", {}, {{{10, 50, {}}, {20, 100, {}}}}, 30, {14, 24}},
        WidthCase{"SpanSharedByMinimums", {}, {{{10, 10, {}}, {30, 30, {}}}, {{100, 100, {{A::ColSpan, "2"}}}}}, 400, {30, 74}},
        WidthCase{"PercentColumnsOfAWideTable",
                  {{A::Width, "400"}, {A::CellSpacing, "0"}},
                  {{{10, 20, {{A::Width, "30%"}}}, {10, 20, {{A::Width, "70%"}}}}},
                  600,
                  {120, 280}},
        WidthCase{"PercentColumnKeepsItsMinimum",
                  {{A::Width, "400"}, {A::CellSpacing, "0"}},
                  {{{198, 198, {{A::Width, "30%"}}}, {10, 20, {{A::Width, "70%"}}}}},
                  600,
                  {200, 200}},
        WidthCase{"PixelCellsWithRoom", {}, {{{10, 20, {{A::Width, "100"}}}, {10, 50, {}}}}, 400, {104, 54}},
        WidthCase{"PixelCellsWithoutRoom", {}, {{{10, 20, {{A::Width, "100"}}}, {10, 50, {}}}}, 100, {104, 14}},
        WidthCase{"PercentCellNaturalWidth", {}, {{{10, 40, {{A::Width, "50%"}}}, {10, 100, {}}}}, 400, {104, 104}},
        WidthCase{"PercentCellTooWide", {}, {{{10, 400, {{A::Width, "50%"}}}, {10, 400, {}}}}, 200, {99, 99}},
        WidthCase{"PercentTableSharesEqually", {{A::Width, "50%"}}, {{{10, 50, {}}, {10, 50, {}}}}, 400, {99, 99}},
        WidthCase{"PercentTableSharesByRange", {{A::Width, "50%"}}, {{{10, 30, {}}, {10, 70, {}}}}, 200, {31, 67}},
        WidthCase{"WideCaptionlessEmptyRow", {}, {{}}, 400, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableColumns, MeasuredWidthsAddTheSpacingAndAPixelWidth)
{
    struct Case {
        AttrPairs table;
        int min, max;
    } cases[] = {
        {{}, 14 + 24 + 2, 54 + 104 + 2},
        {{{A::Width, "300"}}, 300, 300},
        {{{A::Width, "100"}}, 100, 160},
        {{{A::Width, "50%"}}, 40, 160},
    };
    for (const Case& c : cases) {
        TableBuilder b;
        b.NewTable(c.table);
        b.NewRow();
        b.NewCell(10, 50, 10);
        b.NewCell(20, 100, 10);
        int mn = 0, mx = 0;
        b.Table->MeasureWidths(mn, mx);
        EXPECT_EQ(mn, c.min);
        EXPECT_EQ(mx, c.max);
    }
}

TEST(TableColumns, AHugePixelCellWidthIsBounded)
{
    TableBuilder b;
    b.NewTable();
    b.NewRow();
    b.NewCell(1, 1, 10, {{A::Width, "2147483647"}});
    b.NewCell(1, 1, 10, {{A::Width, "2147483647"}});
    int mn = 0, mx = 0;
    b.Table->MeasureWidths(mn, mx);
    // Each cell's pixel width is bounded to kMaxPixels before its 4 of padding and spacing are
    // added. Two cells plus the outer spacing give the minimum.
    EXPECT_EQ(mn, 2 * (ThtmlTable::kMaxPixels + 4) + 2);
    b.Layout(400);
    EXPECT_EQ(b.Widths(), (std::vector<int>{ThtmlTable::kMaxPixels + 4, ThtmlTable::kMaxPixels + 4}));
}

// ---- rows ----

struct RowCase {
    const char* name;
    AttrPairs table;
    // Per row: the heights of its cells, and their ROWSPANs (1 when absent).
    std::vector<std::vector<std::pair<int, int>>> rows;
    std::vector<int> heights;
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class TableRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(TableRows, GetTheirHeights)
{
    const RowCase& c = GetParam();
    TableBuilder b;
    b.NewTable(c.table);
    for (const auto& row : c.rows) {
        b.NewRow();
        for (auto [height, span] : row)
            b.NewCell(10, 10, height, {{A::RowSpan, std::to_string(span)}});
    }
    const int height = b.Layout(400);
    // RowHeights has one entry per row. The grid height adds one spacing for the outer edge, and
    // the holding cell's layout height equals it.
    EXPECT_EQ(b.Table->RowHeights(), c.heights);
    int sum = b.Table->CellSpacing;
    for (int h : c.heights)
        sum += h;
    EXPECT_EQ(b.Table->GridHeight(), sum);
    EXPECT_EQ(height, sum);
}

// A row is its tallest cell + 2 x padding (1) + spacing (2).
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRows,
    ::testing::Values(RowCase{"TallestCell", {}, {{{20, 1}, {40, 1}}, {{10, 1}}}, {44, 14}},
                      RowCase{"SpanGrowsRowsEvenly", {}, {{{100, 2}, {10, 1}}, {{10, 1}}}, {52, 52}},
                      RowCase{"SpanRemainderToTheLast", {}, {{{101, 2}, {10, 1}}, {{10, 1}}}, {52, 53}},
                      RowCase{"ShortSpanChangesNothing", {}, {{{10, 2}, {30, 1}}, {{30, 1}}}, {34, 34}},
                      RowCase{"RowsCoveredOnlyFromAbove", {}, {{{2, 2}}, {}}, {4, 4}},
                      RowCase{"TableHeight", {{A::Height, "200"}}, {{{10, 1}}, {{10, 1}}}, {100, 100}},
                      RowCase{"TableHeightUnevenShare", {{A::Height, "101"}}, {{{10, 1}}, {{20, 1}}}, {45, 56}},
                      RowCase{"TableHeightSmallerThanRows", {{A::Height, "20"}}, {{{10, 1}}, {{20, 1}}}, {14, 24}},
                      RowCase{"Padding", {{A::CellPadding, "5"}, {A::CellSpacing, "0"}}, {{{10, 1}}}, {20}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableRows, APercentHeightIsTakenFromThePaintPanelLessItsMargins)
{
    TableBuilder b;
    b.Doc.Panel->resize(400, 300);
    b.List()->MarginHeight = 10;
    b.NewTable({{A::Height, "50%"}}, 1, b.List());
    b.NewRow();
    b.NewCell(10, 10, 10);
    int maxWidth = 0, curs = 0;
    // The qualified call runs TCell's LayoutDocument on the list, with the panel height and
    // margins set just above.
    b.List()->TCell::LayoutDocument(0, 400, maxWidth, curs);
    // (300 - 2 x 10 - 2 - 3) x 50% = 137.5
    EXPECT_EQ(b.Table->RowHeights(), std::vector<int>{138});
}

TEST(TableRows, CellHeightAndVerticalAlignmentPlaceTheContent)
{
    TableBuilder b;
    b.NewTable();
    b.NewRow();
    b.NewCell(10, 10, 100);
    TCellObj* top = b.NewCell(10, 10, 20, {}, 0);
    TCellObj* middle = b.NewCell(10, 10, 20, {}, 1);
    TCellObj* bottom = b.NewCell(10, 10, 21, {}, 2);
    b.NewRow();
    TCellObj* requested = b.NewCell(10, 10, 5, {{A::Height, "50"}});
    b.Layout(400);
    // The first row is its tallest cell, 100, plus 4. The second row uses the requested cell
    // height 50 plus 2.
    EXPECT_EQ(b.Table->RowHeights(), (std::vector<int>{104, 52}));
    // The row's content area starts at spacing + padding = 3 and is 100 high.
    EXPECT_EQ(b.Box(top)->TopY, 3);
    EXPECT_EQ(b.Box(middle)->TopY, 3 + 40);
    // Bottom alignment puts the 21-high content at 3 + 100 - 21 = 82.
    EXPECT_EQ(b.Box(bottom)->TopY, 3 + 79);
    EXPECT_EQ(middle->VSize, 104);
    // Row 2 starts at 104. Its content, 5 high, is centred in 52 less 4 of padding and spacing:
    // (52 - 5 - 4) / 2 = 21 below 104 + 3.
    EXPECT_EQ(b.Box(requested)->TopY, 104 + 3 + (52 - 5 - 4) / 2);
}

TEST(TableRows, ACellIsLaidOutAcrossItsColumnsLessPaddingAndSpacing)
{
    TableBuilder b;
    b.NewTable({{A::CellPadding, "3"}, {A::CellSpacing, "5"}});
    b.NewRow();
    b.NewCell(10, 40, 10);
    b.NewCell(10, 60, 10);
    b.NewRow();
    TCellObj* wide = b.NewCell(10, 20, 10, {{A::ColSpan, "2"}});
    b.Layout(400);
    // Padding 3 and spacing 5 add 11 to each cell: 40 + 11 = 51 and 60 + 11 = 71.
    EXPECT_EQ(b.Widths(), (std::vector<int>{51, 71}));
    // The spanning cell is laid out across both columns, less its two paddings of 3 and one
    // spacing of 5.
    EXPECT_EQ(b.Box(wide)->LaidWidth, 51 + 71 - 6 - 5);
    // The first row is 10 + 11 = 21 high. The rectangle starts one spacing in from the left and
    // below row 1, and drops one spacing from the width and height.
    EXPECT_EQ(b.Table->CellRect(1, 0), QRect(5, 21 + 5, 51 + 71 - 5, 21 - 5));
}

// ---- placement ----

struct PlaceCase {
    const char* name;
    int justify;
    AttrPairs table;
    int indent;
    int height; // the height the table takes in its cell
};
void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.name; }

class TablePlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(TablePlacement, PutsTheGrid)
{
    const PlaceCase& c = GetParam();
    TableBuilder b;
    b.NewTable(c.table, c.justify);
    b.NewRow();
    b.NewCell(96, 96, 20); // a grid 100 + 2 wide, 24 + 2 high
    // The table's LayoutContent is called directly, so the holding cell's indent manager must
    // first be reset to the 0–400 width.
    b.Outer->IMgr->Reset(0, 400);
    int maxWidth = 0, curs = 0;
    const int height = b.Table->LayoutContent(0, *b.Outer->IMgr, maxWidth, curs);
    EXPECT_EQ(b.Table->Indent, c.indent);
    // The grid is 96 + 4 + 2 = 102 wide and 20 + 4 + 2 = 26 high. Centred, it starts at (400 -
    // 102) / 2 = 149, and right-aligned at 298. A floating table takes no height from the flow.
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(maxWidth, 102);
}

INSTANTIATE_TEST_SUITE_P(Cases, TablePlacement,
                         ::testing::Values(PlaceCase{"Left", 1, {}, 0, 26},
                                           PlaceCase{"CentredByText", 2, {}, 149, 26},
                                           PlaceCase{"RightByText", 3, {}, 298, 26},
                                           PlaceCase{"CentredByAlign", 1, {{A::Align, "center"}}, 149, 26},
                                           PlaceCase{"FloatingLeft", 2, {{A::Align, "left"}}, 0, 0},
                                           PlaceCase{"FloatingRight", 1, {{A::Align, "right"}}, 298, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TablePlacement, AFloatingTableLetsTextFlowBesideIt)
{
    TableBuilder b;
    b.Outer->Add(std::make_unique<doctest::FixedSection>(b.List(), 10, "above"));
    b.NewTable({{A::Align, "RIGHT"}, {A::VSpace, "4"}, {A::HSpace, "7"}});
    b.NewRow();
    TCellObj* cell = b.NewCell(96, 96, 20);
    auto* after = static_cast<doctest::FixedSection*>(
        b.Outer->Add(std::make_unique<doctest::FixedSection>(b.List(), 10, "beside")));
    const int height = b.Layout(400);
    // The section after the table starts at 10, just below "above", because the floating table has
    // a FlowHeight of 0.
    EXPECT_EQ(after->TopY, 10); // the table took no height
    EXPECT_EQ(b.Table->FlowHeight, 0);
    EXPECT_EQ(b.Table->PaintHeight, 26 + 8);
    // At y 15 the float's 102 width, its HSpace of 7 and one more pixel are held off the right
    // side of the 400 width.
    EXPECT_EQ(b.Outer->IMgr->RightIndent(15), 400 - (102 + 7 + 1));
    EXPECT_EQ(b.Outer->IMgr->LeftIndent(15), 0);
    // The cell sits VSpace below the table's top, and the holding cell reaches below it.
    EXPECT_EQ(b.Box(cell)->TopY, 10 + 4 + 3);
    // The holding cell's height reaches the float's bottom, 10 + 26 + 2 × 4, even though the flow
    // itself stopped at 20.
    EXPECT_EQ(height, 10 + 26 + 8);
}

TEST(TablePlacement, ListLevelsAndFloatsBeforeTheTableNarrowIt)
{
    struct Case {
        int level;
        int floatHeight; // a 30-wide left float of the section above, 0 none
        int indent;
        int grid;
    } cases[] = {{0, 0, 0, 400}, {1, 0, ListIndent, 400 - ListIndent}, {0, 50, 30, 370}, {2, 50, 30 + 2 * ListIndent, 370 - 2 * ListIndent}};
    for (const Case& c : cases) {
        TableBuilder b;
        auto* above = static_cast<doctest::FixedSection*>(
            b.Outer->Add(std::make_unique<doctest::FixedSection>(b.List(), 10, "above")));
        above->FloatHeight = c.floatHeight;
        b.Table = static_cast<ThtmlTable*>(b.Outer->Add(
            std::make_unique<ThtmlTable>(b.List(), 1, b.Outer.get(), doctest::Attrs({{A::Width, "100%"}}), c.level)));
        b.NewRow();
        b.NewCell(10, 10, 10);
        b.Layout(400);
        EXPECT_EQ(b.Table->Indent, c.indent) << c.level << " " << c.floatHeight;
        EXPECT_EQ(b.Table->GridWidth, c.grid) << c.level << " " << c.floatHeight;
    }
}

TEST(TablePlacement, AFloatingLeftTableIndentsTheTextAfterIt)
{
    TableBuilder b;
    b.NewTable({{A::Align, "left"}});
    b.NewRow();
    b.NewCell(96, 96, 20);
    b.Layout(400);
    // The 102-wide float, the default HSpace of 5 and one pixel indent the text at y 5. By y 26
    // the float has ended.
    EXPECT_EQ(b.Outer->IMgr->LeftIndent(5), 102 + 5 + 1);
    EXPECT_EQ(b.Outer->IMgr->LeftIndent(26), 0);
}

TEST(TablePlacement, AnOverLargePercentWidthCountsAsNoWidth)
{
    struct Case {
        AttrPairs attrs;
        int grid;
    } cases[] = {{{}, 306}, {{{A::Width, "150%"}}, 306}, {{{A::Width, "100%"}}, 400}, {{{A::Width, "50%"}}, 200}};
    for (const Case& c : cases) {
        TableBuilder b;
        b.NewTable(c.attrs);
        b.NewRow();
        b.NewCell(10, 300, 10);
        b.Layout(400);
        EXPECT_EQ(b.Table->GridWidth, c.grid);
    }
}

// ---- caption ----

TEST(TableCaption, SitsAboveOrBelowAndCentresANarrowerGrid)
{
    for (bool onTop : {true, false}) {
        TableBuilder b;
        b.NewTable();
        b.Table->CaptionOnTop = onTop;
        b.Table->Caption->Cell->Add(std::make_unique<tabletest::BoxSection>(b.List(), 200, 300, 15, Qt::black, "c"));
        b.NewRow();
        TCellObj* cell = b.NewCell(46, 46, 20);
        const int height = b.Layout(400);
        auto* caption = static_cast<tabletest::BoxSection*>(b.Table->Caption->Cell->Items(0));
        // The grid is 46 + 4 + 2 = 52. The caption's minimum of 200 sets the outer width, and the
        // grid is centred in it at (200 - 52) / 2 = 74.
        EXPECT_EQ(b.Table->GridWidth, 52);
        EXPECT_EQ(b.Table->OuterWidth, 200);
        EXPECT_EQ(b.Table->Indent, 74);
        EXPECT_EQ(caption->LaidWidth, 200);
        // Laid out across 200 the 300-wide caption takes two lines.
        EXPECT_EQ(b.Table->CaptionHeight(), 30);
        EXPECT_EQ(height, 30 + 26);
        EXPECT_EQ(b.Table->GridHeight(), 26);
        EXPECT_EQ(caption->TopY, onTop ? 0 : 26);
        // With the caption on top, the cell content sits below its 30 rows plus spacing and
        // padding. With the caption below, the content starts at 3 and the caption follows the
        // 26-high grid.
        EXPECT_EQ(b.Box(cell)->TopY, onTop ? 33 : 3);
        EXPECT_EQ(b.Table->CaptionRect(), QRect(0, onTop ? 0 : 26, 200, 30));
    }
}

TEST(TableCaption, WidensTheMeasuredTable)
{
    TableBuilder b;
    b.NewTable();
    b.Table->Caption->Cell->Add(std::make_unique<tabletest::BoxSection>(b.List(), 200, 300, 15, Qt::black, "c"));
    b.NewRow();
    b.NewCell(46, 46, 20);
    int mn = 0, mx = 0;
    b.Table->MeasureWidths(mn, mx);
    // The caption's 200 minimum exceeds the 52-wide grid, so both measured widths become 200.
    EXPECT_EQ(mn, 200);
    EXPECT_EQ(mx, 200);
}

// ---- hostile tables ----

TEST(TableHostile, RandomSpansAndSizesLayOutInsideTheGrid)
{
    // A fixed seed makes each run build the same 150 tables, so a failure can be reproduced.
    std::mt19937 rng(20261212);
    auto pick = [&](std::initializer_list<const char*> values) {
        return std::string(*(values.begin() + std::uniform_int_distribution<int>(0, int(values.size()) - 1)(rng)));
    };
    // Counts rounds whose table is refused with EProcessError, such as by spans past 200 columns.
    int refused = 0;
    for (int round = 0; round < 150; ++round) {
        TableBuilder b;
        b.NewTable({{A::Width, pick({"0", "-5", "1", "50%", "150%", "100%", "640", "2147483647"})},
                    {A::Height, pick({"0", "-9", "50%", "110%", "300", "2147483647"})},
                    {A::CellPadding, pick({"0", "1", "49", "2147483647"})},
                    {A::CellSpacing, pick({"0", "2", "40", "-1"})},
                    {A::Border, pick({"0", "1"})},
                    {A::Align, pick({"left", "right", "center", "x"})}});
        const int rows = std::uniform_int_distribution<int>(0, 6)(rng);
        for (int r = 0; r < rows; ++r) {
            b.NewRow();
            const int count = std::uniform_int_distribution<int>(0, 5)(rng);
            for (int c = 0; c < count; ++c) {
                const int mn = std::uniform_int_distribution<int>(0, 300)(rng);
                const int mx = mn + std::uniform_int_distribution<int>(0, 300)(rng);
                b.NewCell(mn, mx, std::uniform_int_distribution<int>(1, 40)(rng),
                          {{A::ColSpan, pick({"1", "2", "3", "0", "-4", "120", "2147483647"})},
                           {A::RowSpan, pick({"1", "2", "7", "0", "2147483647"})},
                           {A::Width, pick({"0", "10", "33%", "100%", "101%", "900", "2147483647"})},
                           {A::Height, pick({"0", "30", "-30", "2147483647"})}},
                          std::uniform_int_distribution<int>(0, 2)(rng));
            }
        }
        // Stops at the first refused width, since a refused table stays refused on later layouts.
        for (int width : {0, 1, 150, 700}) {
            try {
                b.Layout(width);
            } catch (const EProcessError&) {
                ++refused;
                break;
            }
            const ThtmlTable& t = *b.Table;
            for (int c = 0; c < t.ColumnCount; ++c)
                EXPECT_GE(t.ColumnWidths[std::size_t(c)], 0) << round;
            for (int h : t.RowHeights())
                EXPECT_GE(h, 0) << round;
            // Only the horizontal extent of the grid matters here, so the height is left 0.
            const QRect grid(t.Indent, 0, t.GridWidth, 0);
            for (int r = 0; r < int(t.Rows.size()); ++r)
                for (int c = 0; c < t.Rows[std::size_t(r)]->Count(); ++c) {
                    const QRect cell = t.CellRect(r, c);
                    // Null rectangles, which come from covered places, have no extent to check.
                    if (cell.isNull())
                        continue;
                    EXPECT_GE(cell.left(), grid.left()) << round;
                    EXPECT_LE(cell.left() + cell.width(), grid.left() + grid.width()) << round;
                }
            QImage img(120, 80, QImage::Format_RGB32);
            QPainter p(&img);
            // Drawing at Y -10 into a small image must get through without error for every layout
            // that succeeded.
            b.Outer->Draw(p, QRect(0, 0, 120, 80), 6000, 0, -10);
        }
    }
    // The random mix must both refuse some tables and lay out others, so both paths are exercised.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, 150);
}

} // namespace
