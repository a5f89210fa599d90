// Whole documents parsed, laid out and drawn to an image (saved for a look when
// QUORVALE_FORM_PNG_DIR is set): what the parser built shows where it should.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "parse_fixture.h"
#include "platform/colors.h"
#include "support/form_png.h"

using namespace html;
using parsetest::Parsed;

namespace {

QRgb rgb(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFF; }

// The rows of the image where a pixel of this colour occurs.
std::vector<int> RowsWith(const QImage& img, QRgb colour)
{
    std::vector<int> rows;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (rgb(img, x, y) == colour) {
                rows.push_back(y);
                break;
            }
    return rows;
}

int LeftmostInk(const QImage& img, int top, int bottom)
{
    for (int x = 0; x < img.width(); ++x)
        for (int y = top; y < bottom && y < img.height(); ++y)
            if (rgb(img, x, y) != 0xFFFFFF)
                return x;
    return -1;
}

QImage Render(Parsed& p, const char* name, int width = 480)
{
    p.List().SetBackground(platform::clWhite);
    int maxWidth = 0, curs = 0;
    const int height = p.List().LayoutDocument(0, width, maxWidth, curs);
    QImage img(width, std::max(1, height), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter painter(&img);
        p.List().Draw(painter, QRect(0, 0, width, img.height()), 6000, 0, 0);
    }
    // The form controls are widgets on the paint panel, placed by the drawing: add them.
    p.Doc.Panel->resize(width, img.height());
    p.Doc.Panel->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    testsupport::savePng(img, name);
    return img;
}

TEST(HtmlRender, AChatPageShowsItsBlocksInOrder)
{
    Parsed p;
    p.List().DefaultColour = platform::clBlack;
    p.Html("<body bgcolor=white text=black><h2>Conversation</h2>"
           "<table width=100% cellspacing=0 border=1><tr bgcolor=#ffff00><td><b>alice</b></td><td align=right>"
           "12:00</td></tr><tr><td colspan=2>Hello <a href=\"http://example/\">there</a>, how are you?"
           "</td></tr></table>"
           "<p><font color=red>A red line of text</font><br><i>and an italic one</i>"
           "<ul><li>first point<li>second point<ol><li>nested one<li>nested two</ol></ul>"
           "<hr><pre>fixed   width\n  indented</pre>"
           "<center>centred text</center><form><input type=text value=typed> <select><option>pick"
           "</select></form><a name=last></a>");
    const QImage img = Render(p, "parsed_chat_page.png");
    // The yellow row, the red text and the blue link appear, in that order from the top.
    const auto yellow = RowsWith(img, 0xFFFF00);
    const auto red = RowsWith(img, 0xFF0000);
    const auto blue = RowsWith(img, 0x0000FF);
    ASSERT_FALSE(yellow.empty());
    ASSERT_FALSE(red.empty());
    ASSERT_FALSE(blue.empty());
    EXPECT_LT(yellow.front(), blue.front());
    EXPECT_LT(blue.back(), red.front());
    // The anchor's section is the last of the document.
    ASSERT_EQ(p.Anchors.size(), 1u);
    EXPECT_EQ(p.Anchors[0].first, "LAST");
    EXPECT_EQ(p.List().Items(p.List().Count() - 1), p.Anchors[0].second);
}

TEST(HtmlRender, FormsAndTablesShowTheirControlsInTheirCells)
{
    Parsed p;
    p.List().DefaultColour = platform::clBlack;
    p.Html("<form action=send><table border=1 cellpadding=4><caption>Sign in</caption>"
           "<tr><th>Name</th><td><input name=user value=alice size=12></td></tr>"
           "<tr><th>Remember</th><td><input type=checkbox name=keep checked> yes</td></tr>"
           "<tr><th>Status</th><td><select name=st><option>Online<option selected>Away</select></td></tr>"
           "<tr><td colspan=2 align=center><textarea rows=2 cols=20>Two\nlines</textarea></td></tr>"
           "</table><input type=submit value=Go></form>");
    const QImage img = Render(p, "parsed_form_table.png");
    ASSERT_EQ(p.List().Forms.Count(), 1);
    EXPECT_EQ(p.List().Forms.Items(0)->ControlList.Count(), 5);
    ASSERT_EQ(p.Structure().substr(0, 10), "p() table[");
    const auto* table = dynamic_cast<const ThtmlTable*>(p.List().Items(1));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Rows.size(), 4u);
    // Every control was placed inside the image.
    for (TFormControlObj* c : p.List().FormControls) {
        ASSERT_NE(c->TheControl(), nullptr);
        EXPECT_TRUE(QRect(0, 0, img.width(), img.height()).intersects(c->TheControl()->geometry()));
    }
}

TEST(HtmlRender, ListLevelsIndentTheirText)
{
    Parsed p;
    p.List().DefaultColour = platform::clBlack;
    p.Html("<p>top<ul><li>one<ul><li>two<ul><li>three</ul></ul></ul>");
    const QImage img = Render(p, "parsed_lists.png");
    std::vector<int> tops;
    for (TSection* s : p.Paragraphs())
        if (!s->Buff.empty())
            tops.push_back(s->TopY);
    ASSERT_EQ(tops.size(), 4u);
    int last = -1;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        const int bottom = i + 1 < tops.size() ? tops[i + 1] : img.height();
        const int left = LeftmostInk(img, tops[i], bottom);
        ASSERT_GE(left, 0) << i;
        EXPECT_GT(left, last) << i; // each level further right (bullet included)
        last = left;
    }
}

TEST(HtmlRender, PlainTextKeepsItsBlanks)
{
    Parsed p;
    p.List().DefaultColour = platform::clBlack;
    p.Plain("a       b\nline two");
    const QImage img = Render(p, "parsed_plain.png");
    auto paras = p.Paragraphs();
    ASSERT_EQ(paras.size(), 2u);
    // Between "a" and "b" of the first line lies a gap of seven blanks without ink.
    const int top = paras[0]->TopY, bottom = paras[1]->TopY;
    std::vector<int> inkColumns;
    for (int x = 0; x < img.width(); ++x)
        for (int y = top; y < bottom; ++y)
            if (rgb(img, x, y) != 0xFFFFFF) {
                inkColumns.push_back(x);
                break;
            }
    ASSERT_GE(inkColumns.size(), 2u);
    int widestGap = 0;
    for (std::size_t i = 1; i < inkColumns.size(); ++i)
        widestGap = std::max(widestGap, inkColumns[i] - inkColumns[i - 1]);
    EXPECT_GT(widestGap, 30);
}

} // namespace
