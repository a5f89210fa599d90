/*
 * Checks that a table of paragraphs lays out and paints within its cells and that its grid width
 * stays between the table's measured minimum and maximum. TextTable builds the whole table through
 * TableBuilder, keeping each cell in build order. Each test then calls Layout at a chosen width
 * and inspects line widths, cell sizes or painted pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "paragraph_fixture.h"
#include "platform/colors.h"
#include "table_fixture.h"

using namespace html;
using tabletest::TableBuilder;
using A = AttrSymb;

namespace {

// A bordered table of paragraphs: a caption, a header row with a column span, two rows of
// text of which one cell wraps.
struct TextTable {
    TableBuilder b;
    // Cells in the order add was called: 0 is the two-column header, 1 "Total", 3 the long town
    // name, 4 "1234", 7 "87".
    std::vector<TCellObj*> cells;

    explicit TextTable(tabletest::AttrPairs attrs)
    {
        b.List()->Background = platform::clWhite;
        b.NewTable(std::move(attrs));
        b.Table->Caption->Cell->Add(paratest::Paragraph(b.List(), "Quarterly numbers", 2));
        b.NewRow({{A::BgColor, "#D0D0F0"}});
        add("Region and town", {{A::ColSpan, "2"}}, 2);
        add("Total", {}, 3);
        b.NewRow();
        add("North", {}, 1);
        add("Harbour town with a rather long name", {}, 1);
        add("1234", {{A::BgColor, "#F0E0C0"}}, 3);
        b.NewRow();
        add("South", {}, 1);
        add("Hill", {}, 1);
        add("87", {{A::BgColor, "#F0E0C0"}}, 3);
    }
    // Appends to b.Row, so a NewRow must come before the first add of each row.
    void add(const std::string& text, tabletest::AttrPairs attrs, int justify)
    {
        auto cell = std::make_unique<TCellObj>(b.List(), 0, doctest::Attrs(std::move(attrs)));
        cell->Cell->Add(paratest::Paragraph(b.List(), text, justify));
        cells.push_back(b.Row->Add(std::move(cell)));
    }
    // Relies on add having made the paragraph the cell's first item.
    const TSection& text(int i) const { return *static_cast<const TSection*>(cells[std::size_t(i)]->Cell->Items(0)); }
};

TEST(TableText, ParagraphsWrapInsideTheirCells)
{
    // At 600 the long town name fits on one line; at 260 it must wrap, as checked below.
    for (int width : {600, 260}) {
        TextTable t({{A::Border, "1"}, {A::CellPadding, "4"}});
        t.b.Layout(width);
        const int longest = int(t.text(3).Lines.size());
        for (std::size_t i = 0; i < t.cells.size(); ++i) {
            const TCellObj& cell = *t.cells[i];
            const TSection& s = t.text(int(i));
            // Every wrapped line, indent included, must end within the cell's content width Wd.
            for (const LineRec& l : s.Lines)
                EXPECT_LE(l.LineIndent + s.FindTextWidth(l.Start, l.Ln, true), cell.Wd) << width << " cell " << i;
            // The content ends above the cell's bottom padding.
            EXPECT_LE(cell.YIndent + cell.Ht + 2 * t.b.Table->CellPadding + t.b.Table->CellSpacing, cell.VSize);
        }
        if (width == 600)
            EXPECT_EQ(longest, 1);
        else
            EXPECT_GT(longest, 1);
        EXPECT_LE(t.b.Table->GridWidth, width);

        QImage img(width, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            t.b.Outer->Draw(p, QRect(0, 0, width, 200), 6000, 0, 0);
        }
        img.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/table_text_" + QString::number(width) + ".png");
        // The header row's colour fills its cells; the data cells keep theirs.
        const QRect header = t.b.Table->CellRect(0, 0);
        // Row 0 is the header row. Its colour must show just inside the bottom right corner of its
        // spanning cell.
        EXPECT_EQ(img.pixel(header.right() - 1, header.bottom() - 1), qRgb(0xD0, 0xD0, 0xF0));
        const QRect total = t.b.Table->CellRect(1, 2);
        EXPECT_EQ(img.pixel(total.left() + 1, total.bottom() - 1), qRgb(0xF0, 0xE0, 0xC0));
    }
}

TEST(TableText, TheNarrowestTableHoldsItsLongestWords)
{
    TextTable t({});
    int mn = 0, mx = 0;
    // Measured before any layout; mn and mx are the narrowest and widest grid widths.
    t.b.Table->MeasureWidths(mn, mx);
    t.b.Layout(10);
    // Laid out narrower than it can be, every column keeps its narrowest width.
    EXPECT_EQ(t.b.Table->GridWidth, mn);
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        int cellMin = 0, cellMax = 0;
        t.cells[i]->Cell->MeasureWidths(cellMin, cellMax);
        EXPECT_GE(t.cells[i]->Wd, cellMin) << i;
    }
    // Wider than mx, the grid stops growing at mx, so the long name needs only one line.
    t.b.Layout(2000);
    EXPECT_EQ(t.b.Table->GridWidth, mx);
    EXPECT_EQ(t.text(3).Lines.size(), 1u);
}

} // namespace
