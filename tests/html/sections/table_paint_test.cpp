#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "platform/colors.h"
#include "table_fixture.h"

using namespace html;
using tabletest::AttrPairs;
using tabletest::BoxSection;
using tabletest::TableBuilder;
using doctest::FixedSection;
using A = AttrSymb;

namespace {

// A 2 x 2 table of text cells "abcd", "efgh" / "ijkl", "mnop" (links on the first, second and
// fourth), each column 4 + 40 + 4 wide... laid out: texts of 4 give minimum 4 and maximum 40,
// so both columns are 44 wide and both rows 14 high; the cell rectangles are
// (2, 2)-(44, 14) and (46, 2)-(88, 14) above (2, 16)-(44, 28) and (46, 16)-(88, 28).
class TextTable {
public:
    explicit TextTable(const std::string& caption = {}, bool captionOnTop = true, bool inDocument = false)
    {
        b.NewTable({}, 1, inDocument ? b.List() : nullptr);
        if (!caption.empty()) {
            b.Table->Caption->Cell->Add(std::make_unique<FixedSection>(b.List(), 10, caption));
            b.Table->CaptionOnTop = captionOnTop;
        }
        b.NewRow();
        cells[0] = b.NewTextCell("abcd", 10, "a.htm");
        cells[1] = b.NewTextCell("efgh", 10, "b.htm");
        b.NewRow();
        cells[2] = b.NewTextCell("ijkl", 10);
        cells[3] = b.NewTextCell("mnop", 10, "d.htm");
    }
    FixedSection* Text(int i) const { return static_cast<FixedSection*>(cells[i]->Cell->Items(0)); }

    TableBuilder b;
    TCellObj* cells[4] = {};
};

TEST(TableQuestions, APointAsksOnlyTheCellUnderIt)
{
    TextTable t;
    t.b.Layout(400);
    ASSERT_EQ(t.b.Widths(), (std::vector<int>{44, 44}));
    struct Case {
        int x, y;
        const char* url; // nullptr: nothing
        int asked;       // the cell asked, -1 none
    } cases[] = {
        {10, 5, "a.htm", 0}, {50, 5, "b.htm", 1}, {80, 20, "d.htm", 3}, {10, 20, nullptr, 2},
        {45, 5, nullptr, -1}, {10, 15, nullptr, -1}, {1, 5, nullptr, -1}, {100, 5, nullptr, -1},
    };
    for (const Case& c : cases) {
        int before[4];
        for (int i = 0; i < 4; ++i)
            before[i] = t.Text(i)->UrlQuestions;
        TUrlTarget url;
        TFormControlObj* control = nullptr;
        std::string title;
        const bool found = t.b.Table->UrlAtPoint(c.x, c.y, url, control, title);
        EXPECT_EQ(found, c.url != nullptr) << c.x << "," << c.y;
        if (c.url) {
            EXPECT_EQ(url.Url, c.url);
        }
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.Text(i)->UrlQuestions - before[i], i == c.asked ? 1 : 0) << c.x << "," << c.y << " cell " << i;
    }
}

TEST(TableQuestions, CursorAndPointsAreInTheColumnsTheTableWasDrawnAt)
{
    TextTable t;
    t.b.Layout(400);
    // Painted with the holding cell's left edge at column 30: the bottom right cell's content
    // begins at 30 + 44 + 2 + 1 = 77 and row 14 + 3 = 17; its text has positions 12 to 15, one
    // character every 10 pixels. Points are asked, and answered, in those columns.
    QImage img(200, 50, QImage::Format_RGB32);
    {
        QPainter p(&img);
        t.b.Outer->Draw(p, QRect(0, 0, 200, 50), 6000, 30, 0);
    }
    int yPos = -1, xPos = -1;
    bool inText = false;
    EXPECT_EQ(t.b.Table->CursorAtPoint(77 + 25, 20, yPos, xPos, inText), 14);
    EXPECT_EQ(xPos, 77 + 20);
    EXPECT_EQ(yPos, 17);
    EXPECT_TRUE(inText);
    EXPECT_EQ(t.b.Table->CursorAtPoint(33 + 15, 5, yPos, xPos, inText), 1);
    EXPECT_EQ(xPos, 33 + 10);
    EXPECT_EQ(yPos, 3);
    EXPECT_EQ(t.b.Table->CursorAtPoint(30 + 45, 20, yPos, xPos, inText), -1) << "the spacing between the cells";
    EXPECT_EQ(t.b.Table->CursorAtPoint(25, 20, yPos, xPos, inText), -1) << "left of the table";

    int x = -1, y = -1;
    EXPECT_TRUE(t.b.Table->PositionToPoint(13, x, y));
    EXPECT_EQ(x, 77 + 10);
    EXPECT_EQ(y, 17);
    EXPECT_TRUE(t.b.Table->PositionToPoint(1, x, y));
    EXPECT_EQ(x, 33 + 10);
    EXPECT_EQ(y, 3);
    EXPECT_FALSE(t.b.Table->PositionToPoint(16, x, y));
    // A position and the point it is drawn at lead to each other.
    EXPECT_TRUE(t.b.Table->PositionToPoint(6, x, y));
    EXPECT_EQ(t.b.Table->CursorAtPoint(x + 1, y + 2, yPos, xPos, inText), 6);

    char32_t ch = 0;
    TSectionBase* obj = nullptr;
    EXPECT_TRUE(t.b.Table->CharAtPosition(13, ch, obj));
    EXPECT_EQ(ch, 'n');
    EXPECT_EQ(obj, t.Text(3));
    EXPECT_EQ(t.b.Table->FirstPosition, 0);
    EXPECT_EQ(t.b.Table->TextLength, 16);
    EXPECT_EQ(t.b.Table->SourceToDocPos(9, false), 9);
    EXPECT_EQ(t.b.Table->SourceToDocPos(9, true), 9);
    EXPECT_EQ(t.b.Table->SourceToDocPos(16, false), -1);
}

TEST(TableQuestions, TheCaptionComesFirstAboveAndLastBelow)
{
    struct Case {
        bool onTop;
        int captionFirst; // the caption text's first position
        int findP;        // where "p" is found searching from 0
        int captionY;
    } cases[] = {{true, 0, 2, 0}, {false, 16, 15, 28 + 2}};
    for (const Case& c : cases) {
        TextTable t("cap", c.onTop);
        t.b.Layout(400);
        auto* caption = static_cast<FixedSection*>(t.b.Table->Caption->Cell->Items(0));
        EXPECT_EQ(caption->FirstPosition, c.captionFirst);
        EXPECT_EQ(t.b.Table->FindString(0, "p", true), c.findP);
        EXPECT_EQ(t.b.Table->FindString(0, "zz", true), -1);
        EXPECT_EQ(caption->TopY, c.captionY);
        // The caption (width 3 + ...) is narrower than the grid, so it spans the grid's width.
        int yPos = -1, xPos = -1;
        bool inText = false;
        EXPECT_EQ(t.b.Table->CursorAtPoint(15, c.captionY + 5, yPos, xPos, inText), c.captionFirst + 1);
    }
}

TEST(TableQuestions, SelectedTextIsCopiedInDocumentOrder)
{
    TextTable t("cap", false, true);
    int maxWidth = 0, curs = 0;
    t.b.List()->TCell::LayoutDocument(0, 400, maxWidth, curs);
    t.b.List()->SelectionStart = 2;
    t.b.List()->SelectionEnd = 18;
    EXPECT_EQ(t.b.List()->GetSelText(), "cdefghijklmnopca");
}

TEST(TableQuestions, FontUpdatesReachEveryCellAndTheCaption)
{
    TextTable t("cap");
    auto* caption = static_cast<FixedSection*>(t.b.Table->Caption->Cell->Items(0));
    int before[4];
    for (int i = 0; i < 4; ++i)
        before[i] = t.Text(i)->SettingsApplied;
    const int captionBefore = caption->SettingsApplied;
    t.b.Outer->UpdateFonts();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.Text(i)->SettingsApplied, before[i] + 1);
    EXPECT_EQ(caption->SettingsApplied, captionBefore + 1);
}

// ---- painting ----

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

void savePicture(const QImage& img, const char* name)
{
    img.save(QString::fromUtf8(::testing::TempDir().c_str()) + "/table_" + name + ".png");
}

QRgb rgb(platform::TColor c)
{
    return platform::ToQColor(c).rgb();
}

// Two rows: a red and a blue box in green and yellow cells, then one wide cell of the table's
// colour holding a black box.
void buildColoured(TableBuilder& b, AttrPairs tableAttrs)
{
    b.NewTable(std::move(tableAttrs));
    b.NewRow();
    b.NewCell(20, 20, 20, {{A::BgColor, "#00FF00"}}, 0, Qt::red);
    b.NewCell(40, 40, 10, {{A::BgColor, "yellow"}}, 0, Qt::blue);
    b.NewRow();
    b.NewCell(30, 30, 10, {{A::ColSpan, "2"}}, 0, Qt::black);
}

TEST(TablePainting, BackgroundsBorderColourAndContentsAreWhereLayoutPutThem)
{
    TableBuilder b;
    buildColoured(b, {{A::BgColor, "#C0C0FF"}, {A::BorderColor, "#800000"}, {A::CellPadding, "4"}, {A::CellSpacing, "6"}});
    b.Layout(300);
    QImage img = canvas(300, 200);
    {
        QPainter p(&img);
        b.Outer->Draw(p, QRect(0, 0, 300, 200), 6000, 10, 50);
    }
    savePicture(img, "coloured");

    ThtmlTable& t = *b.Table;
    // Columns 20 + 14 and 40 + 14; rows 20 + 14 and 10 + 14; the grid 6 + 34 + 54 wide.
    ASSERT_EQ(b.Widths(), (std::vector<int>{34, 54}));
    ASSERT_EQ(t.RowHeights(), (std::vector<int>{34, 24}));
    const QRect red = t.CellRect(0, 0).translated(10, 50);
    const QRect yellow = t.CellRect(0, 1).translated(10, 50);
    const QRect wide = t.CellRect(1, 0).translated(10, 50);
    EXPECT_EQ(red, QRect(16, 56, 28, 28));
    EXPECT_EQ(wide, QRect(16, 90, 82, 18));
    // Padding shows the cell colour, the content its box, spacing the border colour.
    EXPECT_EQ(img.pixel(red.left() + 1, red.top() + 1), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(red.left() + 4, red.top() + 4), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(red.left() + 4 + 19, red.top() + 4 + 19), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(red.left() + 4 + 20, red.top() + 4), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(yellow.left() + 2, yellow.top() + 2), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(yellow.left() + 4, yellow.top() + 4), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(wide.left() + 50, wide.top() + 2), qRgb(0xC0, 0xC0, 0xFF));
    EXPECT_EQ(img.pixel(wide.left() + 4, wide.top() + 4), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(red.right() + 3, red.top() + 5), qRgb(0x80, 0, 0));
    EXPECT_EQ(img.pixel(11, 51), qRgb(0x80, 0, 0));
    // Outside the grid nothing is painted.
    EXPECT_EQ(img.pixel(10 + t.GridWidth + 1, 60), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(20, 50 + t.GridHeight() + 1), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(9, 60), qRgb(255, 255, 255));
}

TEST(TablePainting, ABorderedTableHasSunkenCellsInARaisedFrame)
{
    TableBuilder b;
    b.List()->Background = platform::clWhite;
    buildColoured(b, {{A::Border, "1"}});
    b.Layout(300);
    QImage img = canvas(300, 120);
    {
        QPainter p(&img);
        b.Outer->Draw(p, QRect(0, 0, 300, 120), 6000, 10, 10);
    }
    savePicture(img, "bordered");
    ThtmlTable& t = *b.Table;
    ASSERT_EQ(t.CellSpacing, 4);
    const QRect cell = t.CellRect(0, 0).translated(10, 10);
    const QRgb shadow = rgb(platform::clBtnShadow);
    const QRgb light = rgb(platform::clSilver); // on a white page
    // Sunken: shadow on the top and left, light on the bottom and right, one pixel outside.
    EXPECT_EQ(img.pixel(cell.left() - 1, cell.center().y()), shadow);
    EXPECT_EQ(img.pixel(cell.center().x(), cell.top() - 1), shadow);
    EXPECT_EQ(img.pixel(cell.right() + 1, cell.center().y()), light);
    EXPECT_EQ(img.pixel(cell.center().x(), cell.bottom() + 1), light);
    // Raised: light on the grid's top and left, shadow on its bottom and right.
    EXPECT_EQ(img.pixel(10, 30), light);
    EXPECT_EQ(img.pixel(40, 10), light);
    EXPECT_EQ(img.pixel(10 + t.GridWidth - 1, 30), shadow);
    EXPECT_EQ(img.pixel(40, 10 + t.GridHeight() - 1), shadow);
    EXPECT_EQ(img.pixel(10 + t.GridWidth, 30), qRgb(255, 255, 255));
}

TEST(TablePainting, NothingOutsideTheClipAndFloatsDrawTheirVSpaceLower)
{
    {
        TableBuilder b;
        buildColoured(b, {{A::BgColor, "#C0C0FF"}});
        b.Layout(300);
        QImage img = canvas(300, 200);
        QPainter p(&img);
        b.Outer->Draw(p, QRect(0, 150, 300, 50), 6000, 0, 0);
        p.end();
        EXPECT_EQ(img, canvas(300, 200));
    }
    TableBuilder b;
    b.NewTable({{A::Align, "right"}, {A::VSpace, "7"}});
    b.NewRow();
    TCellObj* cell = b.NewCell(20, 20, 20, {{A::BgColor, "#00FF00"}}, 0, Qt::red);
    b.Layout(300);
    QImage img = canvas(300, 100);
    {
        QPainter p(&img);
        b.Outer->Draw(p, QRect(0, 0, 300, 100), 6000, 0, 0);
    }
    savePicture(img, "floating");
    // A grid of 2 + 24 at the right edge; its cell 7 pixels lower than a plain table's.
    const int left = 300 - 26 + 2;
    EXPECT_EQ(img.pixel(left, 2 + 7), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(left, 2 + 6), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(left + 2, 2 + 7 + 2), qRgb(255, 0, 0));
    EXPECT_EQ(static_cast<BoxSection*>(cell->Cell->Items(0))->DrawnY, 2 + 7 + 1);
    EXPECT_EQ(static_cast<BoxSection*>(cell->Cell->Items(0))->DrawnX, left + 1);
}

TEST(TablePainting, ANestedTableSitsInItsCell)
{
    TableBuilder b;
    b.NewTable({{A::BgColor, "#C0C0FF"}, {A::CellPadding, "3"}});
    b.NewRow();
    TCellObj* outerCell = b.NewCell(0, 0, 0);
    b.NewCell(10, 10, 30, {}, 0, Qt::black);
    ThtmlTable* outer = b.Table;
    // The inner table inherits the outer table's colour through its cell.
    b.NewTable({{A::Border, "1"}}, 1, outerCell->Cell.get());
    b.NewRow();
    b.NewCell(16, 16, 16, {{A::BgColor, "#FF0000"}}, 0, Qt::blue);
    b.NewCell(16, 16, 16, {}, 0, Qt::yellow);
    ThtmlTable* inner = b.Table;
    b.Table = outer;
    b.Layout(300);
    QImage img = canvas(200, 100);
    {
        QPainter p(&img);
        b.Outer->Draw(p, QRect(0, 0, 200, 100), 6000, 5, 5);
    }
    savePicture(img, "nested");
    // Inner: cells 16 + 2 + 4 = 22 wide, grid 4 + 44 + ... ; outer cell content begins at 2 + 3.
    EXPECT_EQ(inner->GridWidth, 4 + 22 + 22);
    EXPECT_EQ(b.Widths()[0], inner->GridWidth + 6 + 2);
    // The inner table's rows are document rows (drawn 5 lower), its X relative to the outer
    // cell's content (drawn at 5 + 2 + 3).
    const QRect innerCell = inner->CellRect(0, 1).translated(10, 5);
    EXPECT_EQ(innerCell.size(), QSize(18, 18));
    EXPECT_EQ(img.pixel(innerCell.left(), innerCell.top()), qRgb(0xC0, 0xC0, 0xFF));
    EXPECT_EQ(img.pixel(innerCell.left() + 3, innerCell.top() + 3), qRgb(255, 255, 0));
    const QRect redCell = inner->CellRect(0, 0).translated(10, 5);
    EXPECT_EQ(img.pixel(redCell.left(), redCell.top()), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(redCell.left() - 1, redCell.top() + 5), rgb(platform::clBtnShadow));
}

} // namespace
