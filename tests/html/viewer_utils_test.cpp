/*
 * Unit tests for the HTML viewer's small helpers. These cover token buffers, counting and copying
 * selected text, attribute lists, URL-to-file-name conversion, text measuring and drawing, 3D
 * frame colours, image-map hit testing and the indent manager. Most tests feed fixed input and
 * compare exact results. The drawing tests paint into a QImage and inspect its pixels.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "html/document/my_font.h"
#include "html/utils/attribute_list.h"
#include "html/utils/html_helpers.h"
#include "html/utils/indent_manager.h"
#include "html/utils/map_item.h"
#include "html/utils/sel_text.h"
#include "html/utils/token_obj.h"
#include "platform/colors.h"

using namespace html;

// Each character in S has a source position at the same index in I. AddToken appends both arrays,
// so u.I[1] is t's first position, 1000. Clear empties both arrays.
TEST(TokenObj, CharactersKeepTheirPositions)
{
    TokenObj t;
    for (int i = 0; i < 400; ++i)
        t.AddChar(char('a' + i % 26), 1000 + i);
    EXPECT_EQ(t.Leng(), 400);
    EXPECT_EQ(t.I[399], 1399);
    TokenObj u;
    u.AddChar('x', 5);
    u.AddToken(t);
    EXPECT_EQ(u.Leng(), 401);
    EXPECT_EQ(u.S.substr(0, 3), "xab");
    EXPECT_EQ(u.I[1], 1000);
    t.Clear();
    EXPECT_EQ(t.Leng(), 0);
    EXPECT_TRUE(t.I.empty());
}

TEST(SelText, CountAndCopySkipPlaceholders)
{
    // Controls and images, in no-break runs too, leave nothing; the text is UTF-8 and passes
    // byte for byte (a continuation byte 0xA0 is no no-break space).
    const std::string text = "a\x02" "b\x04" "c \xE0\xA4\xA0" "d\x06" "e\x07" "f";
    // Counting gives 10 bytes: a, b, c, the space, the three-byte character, d, e and f. The four
    // control bytes are dropped.
    SelTextCount count;
    count.AddText(text.data(), int(text.size()));
    EXPECT_EQ(count.Terminate(), 10);
    char buffer[11];
    // The buffer's Terminate counts the closing NUL, which is why this gives 11 here and why a
    // 3-byte buffer holds only "ab".
    SelTextBuf copy(buffer, 11);
    copy.AddText(text.data(), int(text.size()));
    EXPECT_EQ(copy.Terminate(), 11);
    EXPECT_STREQ(buffer, "abc \xE0\xA4\xA0" "def");
    char small[3];
    SelTextBuf cut(small, 3);
    cut.AddText(text.data(), int(text.size()));
    EXPECT_EQ(cut.Terminate(), 3);
    EXPECT_STREQ(small, "ab");
    // A buffer that ends inside a character gets none of it.
    char inside[7];
    SelTextBuf partial(inside, 7);
    partial.AddText(text.data(), int(text.size()));
    partial.AddText("zz", 2);
    // "abc " fills 4 bytes. The three-byte character would need 8 with the NUL, so it is left out.
    // Nothing after it, not even the later "zz", is copied, and the result is 4 bytes plus the
    // NUL.
    EXPECT_EQ(partial.Terminate(), 5);
    EXPECT_STREQ(inside, "abc ");
}

// Find returns the first attribute with the given code, or nullptr when there is none. Items
// throws EListError for index 3 of a three-item list.
TEST(AttributeList, FindsTheFirstWithACode)
{
    TAttributeList list;
    list.Emplace(AttrSymb::Src, 0, "a.gif");
    list.Emplace(AttrSymb::Width, 10, "10");
    list.Emplace(AttrSymb::Src, 0, "b.gif");
    ASSERT_NE(list.Find(AttrSymb::Src), nullptr);
    EXPECT_EQ(list.Find(AttrSymb::Src)->Name, "a.gif");
    EXPECT_EQ(list.Find(AttrSymb::Height), nullptr);
    EXPECT_THROW(list.Items(3), platform::EListError);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

struct DosNameCase {
    const char* in;
    const char* out;
};

class DosNameTest : public ::testing::TestWithParam<DosNameCase> {};

TEST_P(DosNameTest, Converts)
{
    EXPECT_EQ(DosName(GetParam().in), GetParam().out) << GetParam().in;
}

// From the table: "C|" becomes "C:", slashes become backslashes, and %XX escapes are decoded. A
// name beginning with %, an incomplete escape, or any bad escape leaves the whole name undecoded.
// Decoding repeats, so %2541 gives %41 and then A. A file: prefix is found in any case, even in
// the middle, and the text before it is kept.
INSTANTIATE_TEST_SUITE_P(Table, DosNameTest, ::testing::Values(
    DosNameCase{"file:///C|/dir/a%20b.htm", "C:\\dir\\a b.htm"},
    DosNameCase{"FILE://host/share/x.gif", "host\\share\\x.gif"},
    DosNameCase{"a%20b.gif", "a b.gif"},
    DosNameCase{"%20a.gif", "%20a.gif"},
    DosNameCase{"a%2", "a%2"},
    DosNameCase{"a%zz%20", "a%zz%20"},
    DosNameCase{"a%2541", "aA"},
    DosNameCase{"emoticons/smile.gif", "emoticons\\smile.gif"},
    DosNameCase{"a%E9%E9%E9/file:///x.gif", "a\xe9\xe9\xe9\\x.gif"},          // bytes that are not UTF-8 before it
    DosNameCase{"\xc4\xb1\xc4\xb1/file://h/y.gif", "\xc4\xb1\xc4\xb1\\h\\y.gif"})); // ıı: upper case of another length

// Only a name starting with a slash gets the root in front. A relative name just has its slashes
// turned into backslashes.
TEST(HtmlHelpers, ServerNamePrefixesRootedNames)
{
    EXPECT_EQ(ServerName("/img/a.gif", "C:\\root"), "C:\\root\\img\\a.gif");
    EXPECT_EQ(ServerName("img/a.gif", "C:\\root"), "img\\a.gif");
    EXPECT_EQ(ReplaceChar('a', 'o', "banana"), "bonono");
}

// GetXExtent measures the first n characters. Three Ws must be within 2 of three times one W, zero
// characters measure 0, and narrow letters measure less.
TEST(HtmlHelpers, GetXExtentMeasuresThePrefix)
{
    QFont font("Liberation Sans", 12);
    const int one = GetXExtent(font, "WWW", 1);
    const int three = GetXExtent(font, "WWW", 3);
    EXPECT_GT(one, 0);
    EXPECT_NEAR(three, 3 * one, 2);
    EXPECT_EQ(GetXExtent(font, "WWW", 0), 0);
    EXPECT_LT(GetXExtent(font, "iii", 3), three);
}

// WrapText draws into the rectangle from 0,0 to 40,40. Ink must appear in the first two line bands
// and nowhere below row 41. Columns from 60 on must stay white, so wrapping keeps each word line
// near the 40-pixel width.
TEST(HtmlHelpers, WrapTextBreaksAtBlanksAndStopsAtTheBottom)
{
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    QFont font("Liberation Sans");
    font.setPixelSize(10);
    p.setFont(font);
    p.setPen(Qt::black);
    // Narrow: one word per line; lines below the rectangle's bottom are not drawn.
    WrapText(p, 0, 0, 40, 40, "alpha beta gamma delta epsilon zeta eta theta");
    p.end();
    auto rowHasInk = [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < 200; ++x)
                if (canvas.pixel(x, y) != qRgb(255, 255, 255))
                    return true;
        return false;
    };
    EXPECT_TRUE(rowHasInk(0, 12));
    EXPECT_TRUE(rowHasInk(12, 26));
    EXPECT_FALSE(rowHasInk(41, 100));
    for (int y = 0; y < 100; ++y)
        for (int x = 60; x < 200; ++x)
            ASSERT_EQ(canvas.pixel(x, y), qRgb(255, 255, 255)) << x << "," << y;
}

// On a white background the light edge of a raised frame is drawn silver, 192,192,192, rather than
// the highlight colour. A sunken frame swaps the edges: shadow on the left and highlight on the
// right, here over black.
TEST(HtmlHelpers, RaisedRectColours)
{
    QImage canvas(20, 20, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        RaisedRect(platform::clWhite, p, 2, 2, 10, 10, true);
        RaisedRect(platform::clBlack, p, 12, 12, 18, 18, false);
    }
    EXPECT_EQ(canvas.pixel(2, 5), qRgb(192, 192, 192));  // light left edge on white
    const QRgb shadow = platform::ColorToQColor(platform::ColorToRGB(platform::clBtnShadow)).rgb();
    const QRgb highlight = platform::ColorToQColor(platform::ColorToRGB(platform::clBtnHighlight)).rgb();
    EXPECT_EQ(canvas.pixel(5, 10), shadow);     // shadow bottom
    EXPECT_EQ(canvas.pixel(12, 15), shadow);    // sunken: shadow left
    EXPECT_EQ(canvas.pixel(18, 15), highlight); // highlight right on a dark background
}

// Of seven areas only five are added: the circle given two numbers and the polygon given five are
// rejected. Coordinates may be separated by commas or blanks. Shape names are matched loosely, so
// CIRCLE, circ, poly and polygon are all accepted.
TEST(MapItem, AreasAndTheirLinks)
{
    TMapItem map;
    auto area = [&](std::initializer_list<TAttribute> attrs) {
        TAttributeList list;
        for (const auto& a : attrs)
            list.Emplace(a);
        map.AddArea(list);
    };
    area({{AttrSymb::Href, 0, "rect.htm"}, {AttrSymb::Coords, 0, " 0,0, 9 9 "}, {AttrSymb::Target, 0, "main"}});
    area({{AttrSymb::Href, 0, "circle.htm"}, {AttrSymb::Shape, 0, "CIRCLE"}, {AttrSymb::Coords, 0, "50,50,5"}});
    area({{AttrSymb::Href, 0, "two.htm"}, {AttrSymb::Shape, 0, "circ"}, {AttrSymb::Coords, 0, "80,80"}});
    area({{AttrSymb::Href, 0, "five.htm"}, {AttrSymb::Shape, 0, "poly"}, {AttrSymb::Coords, 0, "100,100,120,100,110"}});
    area({{AttrSymb::Href, 0, "tri.htm"}, {AttrSymb::Shape, 0, "polygon"}, {AttrSymb::Coords, 0, "100,100,120,100,110,120"}});
    area({{AttrSymb::Href, 0, "none.htm"}, {AttrSymb::NoHref, 0, ""}, {AttrSymb::Coords, 0, "200,200,210,210"}});
    area({{AttrSymb::Href, 0, "huge.htm"}, {AttrSymb::Shape, 0, "circle"}, {AttrSymb::Coords, 0, "0,0,2000000000"}});
    EXPECT_EQ(map.AreaCount(), 5); // the circle with two numbers and the five-number polygon are not added
    TUrlTarget t;
    EXPECT_TRUE(map.UrlAtPoint(9, 9, t));
    EXPECT_EQ(t.Url, "rect.htm");
    EXPECT_EQ(t.Target, "main");
    EXPECT_TRUE(map.UrlAtPoint(50, 54, t));
    EXPECT_EQ(t.Url, "circle.htm");
    EXPECT_EQ(t.Target, "");
    EXPECT_TRUE(map.UrlAtPoint(110, 105, t));
    EXPECT_EQ(t.Url, "tri.htm");
    // Areas are searched in order, and a NOHREF area that contains the point ends the search with
    // no link.
    EXPECT_FALSE(map.UrlAtPoint(205, 205, t)); // NOHREF area stops the search
    // The radius of 2000000000 is clamped, yet the circle still reaches x 1000000.
    EXPECT_TRUE(map.UrlAtPoint(1000000, 0, t)); // the clamped huge circle
    EXPECT_EQ(t.Url, "huge.htm");
}

// Each case builds a one-area map and probes points on and just past its edges. Every probe must
// report a link exactly when url is set.
TEST(MapItem, HitRulesWithExclusiveEdges)
{
    struct Probe {
        int x, y;
        const char* url; // nullptr: no link
    };
    const struct {
        const char* shape;
        const char* coords;
        std::vector<Probe> probes;
    } cases[] = {
        // A rectangle covers x1..x2 and y1..y2, both ends included (its region ends at x2 + 1).
        {"rect", "10,20,30,40", {{10, 20, "a"}, {30, 40, "a"}, {31, 40, nullptr}, {30, 41, nullptr}, {9, 20, nullptr}, {10, 19, nullptr}}},
        // Given the wrong way round, the region from 30,40 to 11,21 is turned round.
        {"rect", "30,40,10,20", {{11, 21, "a"}, {29, 39, "a"}, {10, 30, nullptr}, {30, 30, nullptr}, {20, 40, nullptr}}},
        {"rect", "5,5,5,5", {{5, 5, "a"}, {6, 5, nullptr}, {5, 6, nullptr}}},
        // A circle: the ellipse in x - r .. x + r + 1.
        {"circle", "50,50,5", {{50, 50, "a"}, {55, 50, "a"}, {50, 45, "a"}, {56, 50, nullptr}, {44, 50, nullptr}, {54, 54, nullptr}}},
        // A polygon region ends before its right and bottom edges.
        {"poly", "10,10,20,10,20,20,10,20", {{10, 10, "a"}, {19, 19, "a"}, {20, 15, nullptr}, {15, 20, nullptr}, {9, 15, nullptr}, {15, 9, nullptr}}},
        {"poly", "0,0,10,0,0,10", {{0, 0, "a"}, {4, 4, "a"}, {5, 5, nullptr}, {8, 0, "a"}, {9, 1, nullptr}, {10, 0, nullptr}}},
    };
    // Reversed rectangle: the corners 30,40 and 10,20 yield a region from 30,40 to 11,21, so
    // 11..29 and 21..39 hit while x 10 and x 30 miss. The circle 50,50,5 hits 55,50, but 54,54
    // lies about 5.7 away and misses. The triangle 0,0,10,0,0,10 hits 4,4 and 8,0 but not 5,5 or
    // 9,1, which lie on its slanted edge.
    for (const auto& c : cases) {
        TMapItem map;
        TAttributeList list;
        list.Emplace(TAttribute{AttrSymb::Href, 0, "a"});
        list.Emplace(TAttribute{AttrSymb::Shape, 0, c.shape});
        list.Emplace(TAttribute{AttrSymb::Coords, 0, c.coords});
        map.AddArea(list);
        ASSERT_EQ(map.AreaCount(), 1) << c.shape << " " << c.coords;
        for (const Probe& p : c.probes) {
            TUrlTarget t;
            EXPECT_EQ(map.UrlAtPoint(p.x, p.y, t), p.url != nullptr) << c.shape << " " << c.coords << " at " << p.x << "," << p.y;
        }
    }
}

// With a left edge of 10, the first 50-wide left image gives 60 at y 0. At y 25 the second,
// 30-wide image adds to that, giving 90. The 40-wide right image takes 500 down to 460 through y
// 59. GetClearY gives one past the left bottom (100 → 101) and the right one (60 → 61).
TEST(IndentManager, FloatingImagesAndListLevels)
{
    IndentManagerBasic m;
    m.Reset(10, 500);
    m.UpdateTable(0, 50, ALeft, 100);
    m.UpdateTable(20, 30, ALeft, 10);
    m.UpdateTable(0, 40, ARight, 60);
    EXPECT_EQ(m.LeftIndent(0), 60);
    EXPECT_EQ(m.LeftIndent(25), 90); // the second image stands right of the first
    EXPECT_EQ(m.LeftIndent(100), 10);
    EXPECT_EQ(m.RightIndent(59), 460);
    EXPECT_EQ(m.RightIndent(60), 500);
    EXPECT_EQ(m.ImageBottom(), 100);
    int cl, cr;
    m.GetClearY(cl, cr);
    EXPECT_EQ(cl, 101);
    EXPECT_EQ(cr, 61);

    // A fresh manager gives 0 for both clear positions. SetLevel opens list records, and a lower
    // level closes the deeper record at y - 1 (49 here), so y 30 still has two list indents.
    // SetLevelSmall indents its level by 15 instead of ListIndent. Clear removes every record.
    IndentManagerBasic lists;
    lists.Reset(0, 400);
    lists.GetClearY(cl, cr);
    EXPECT_EQ(cl, 0);
    EXPECT_EQ(cr, 0);
    lists.SetLevel(10, 2);
    EXPECT_EQ(lists.CurrentID, 2);
    EXPECT_EQ(lists.L.Count(), 2);
    EXPECT_EQ(lists.LeftIndent(10), 2 * ListIndent);
    EXPECT_EQ(lists.ImageBottom(), 0); // open level records are not images
    lists.SetLevel(50, 1);
    EXPECT_EQ(lists.LeftIndent(60), ListIndent);
    EXPECT_EQ(lists.LeftIndent(30), 2 * ListIndent);
    EXPECT_EQ(lists.L[1]->YB, 49);
    EXPECT_EQ(lists.NextLevelY(), 50);
    lists.SetLevelSmall(60, 2);
    EXPECT_EQ(lists.LeftIndent(60), ListIndent + 15);
    lists.Clear();
    EXPECT_EQ(lists.LeftIndent(60), 0);
}

// A palette-relative white page (as documents give their colours) still draws the light edge
// of a frame in silver, so it shows.
TEST(HtmlHelpers, RaisedRectOnAPaletteRelativeWhitePage)
{
    QImage img(20, 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        html::RaisedRect(html::PaletteRelative(platform::clWhite), p, 2, 2, 10, 10, true);
    }
    EXPECT_EQ(img.pixel(2, 5), qRgb(192, 192, 192));
}
