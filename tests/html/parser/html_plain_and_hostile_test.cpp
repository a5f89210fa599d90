// Plain text documents, parse errors, and hostile documents: deep nesting, unclosed
// elements, huge values and tag soup are read in bounded depth and never crash.

#include <gtest/gtest.h>

#include <random>

#include <QImage>
#include <QPainter>

#include "parse_fixture.h"
#include "html/parser/parse_error.h"
#include "html/buff_text.h"

using namespace html;
using parsetest::Parsed;

namespace {

// Every section of a cell, tables included.
int CountSections(const TCell& cell)
{
    // Counts this cell's sections and, recursively, the sections in every non-null cell of any
    // table among them.
    int n = 0;
    for (const auto& s : cell) {
        ++n;
        if (auto* t = dynamic_cast<const ThtmlTable*>(s.get()))
            for (const auto& row : t->Rows)
                for (int i = 0; i < row->Count(); ++i)
                    if (TCellObj* c = row->Items(i))
                        n += CountSections(*c->Cell);
    }
    return n;
}

int TableDepth(const TCell& cell)
{
    // 0 when the cell holds no table; otherwise 1 plus the deepest nesting found inside that
    // table's cells.
    int deepest = 0;
    for (const auto& s : cell)
        if (auto* t = dynamic_cast<const ThtmlTable*>(s.get()))
            for (const auto& row : t->Rows)
                for (int i = 0; i < row->Count(); ++i)
                    if (TCellObj* c = row->Items(i))
                        deepest = std::max(deepest, 1 + TableDepth(*c->Cell));
    return deepest;
}

// Lays the document out and draws it, as the viewer would. A table the layout refuses (more
// columns than a table may have) is the layout's own error and ends the attempt.
void LayoutAndDraw(Parsed& p, int width = 400)
{
    int maxWidth = 0, curs = 0;
    int height = 0;
    // Only EProcessError is caught, and its message must be the column limit. Any other exception
    // still fails the test.
    try {
        height = p.List().LayoutDocument(0, width, maxWidth, curs);
    } catch (const EProcessError& e) {
        EXPECT_STREQ(e.what(), "Table has too many Columns");
        return;
    }
    QImage img(width, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    // Drawing into a 300-pixel-high image exercises the paint path; nothing about the pixels is
    // checked.
    p.List().Draw(painter, QRect(0, 0, width, 300), width, 0, 0);
    EXPECT_GE(height, 0);
}

TEST(PlainText, LinesBecomePreformattedSectionsAndNothingIsMarkup)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"one\r\ntwo\n\nthree", "pre(one) pre(two) pre() pre(three)"},
        {"<b>bold</b> &amp; <p>", "pre(<b>bold</b> &amp; <p>)"},
        {"tab\there  x", "pre(tab here  x)"},
        {"a\x02" "b\x04" "c", "pre(abc)"},
        {"", "pre()"},
        {"ends\r\n", "pre(ends) pre()"},
    };
    // LF and CRLF both end a line, and an empty line gives pre(). A tab becomes a single space and
    // control characters are dropped. Empty input yields one empty pre(), and a final line end
    // adds a trailing empty one.
    for (const auto& c : cases) {
        Parsed p;
        p.Plain(c.text);
        EXPECT_EQ(p.Structure(), c.expected) << c.text;
    }
}

TEST(PlainText, UsesTheFixedPitchFontAndKeepsLongLinesWhole)
{
    Parsed p;
    const std::string line(1000, 'x');
    p.Plain(line + "\nend");
    auto paras = p.Paragraphs();
    ASSERT_EQ(paras.size(), 2u);
    // The 1000-character line comes back whole as a single section.
    EXPECT_EQ(html::BuffText(*paras[0]), line);
    int oh = 0;
    const TFontObj* fo = paras[0]->Fonts.GetFontAt(0, oh);
    EXPECT_TRUE(fo->TheFont().FixedPitch);
    EXPECT_EQ(fo->TheFont().Name(), p.List().PreformattedFace);
    EXPECT_EQ(fo->TheFont().RequestedSize, 10);
    // After the parse, no font is left pushed.
    EXPECT_EQ(p.Parser.FontDepth(), 0);
}

TEST(ParseErrors, AnOpenCommentRaisesAndKeepsWhatWasComplete)
{
    Parsed p;
    try {
        p.Html("<p>first<p>second <!-- never closed");
        FAIL() << "no parse error";
    } catch (const EParseError& e) {
        EXPECT_STREQ(e.what(), "Open Comment at End of HTML File");
    }
    // The sections finished before the comment are kept, and "second" is lost with the open
    // paragraph.
    EXPECT_EQ(p.Structure(), "p() _ p(first) _");
    // The parser is whole again for the next document.
    Parsed again;
    // The same parser object reads a new document into another list, which shows that the error
    // left it usable.
    ParseHtmlText(p.Parser, "<b>next</b>", again.Doc.List.get(), nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(again.Structure(), "p(next)");
}

TEST(ParseErrors, ADocumentEndingInABreakKeepsTheBreak)
{
    Parsed p;
    p.Html("a<br>");
    // The final BR still produces an empty paragraph.
    EXPECT_EQ(p.Structure(), "p(a) p()");
}

struct HostileCase {
    const char* name;
    std::string doc;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

std::string Repeat(const std::string& s, int n)
{
    std::string out;
    // The output size is known in advance, so a single reservation serves the whole loop.
    out.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

class Hostile : public ::testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, IsReadInBoundedDepthAndLaysOut)
{
    Parsed p;
    // "TAIL" after the hostile part shows whether reading carried on to the end of the input.
    p.Html(GetParam().doc + "TAIL");
    // The text after the hostile part is still read.
    bool tail = false;
    // A std::function is used so the lambda can call itself on the cells of nested tables and look
    // for TAIL there too.
    std::function<void(const TCell&)> find = [&](const TCell& cell) {
        for (const auto& s : cell) {
            if (auto* para = dynamic_cast<const TSection*>(s.get()))
                tail = tail || para->Buff.find(U"TAIL") != std::u32string::npos;
            if (auto* t = dynamic_cast<const ThtmlTable*>(s.get()))
                for (const auto& row : t->Rows)
                    for (int i = 0; i < row->Count(); ++i)
                        if (TCellObj* c = row->Items(i))
                            find(*c->Cell);
        }
    };
    find(p.List());
    EXPECT_TRUE(tail);
    // The table depth must stay within the parser's limit, and the section count must stay far
    // below what unbounded nesting would give.
    EXPECT_LE(TableDepth(p.List()), THtmlParser::kMaxTableNesting);
    EXPECT_LT(CountSections(p.List()), 400000);
    LayoutAndDraw(p);
}

// "deep tables" nests 40 levels, beyond what a depth limit would let through. start=2147483647 is
// the largest int, so any increment past it would overflow. The huge cases are 1<<20 = 1048576
// characters long. The many-spans case may hit the layout's column limit, which LayoutAndDraw
// accepts.
const HostileCase kHostile[] = {
    {"deep divs", Repeat("<div align=center>", 20000)},
    {"deep centers closed", Repeat("<center>", 5000) + Repeat("</center>", 5000)},
    {"deep lists", Repeat("<ul><li>x", 2000)},
    {"deep ordered lists in blockquotes", Repeat("<blockquote><ol start=2147483647><li>", 2000)},
    {"deep tables", Repeat("<table><tr><td>", 40)},
    {"deep tables closed", Repeat("<table><tr><td>x", 30) + Repeat("</td></tr></table>", 30)},
    {"lists in tables in divs", Repeat("<div><table><td><ul><li>", 300)},
    {"deep fonts and links", Repeat("<font size=+1 color=red><a href=x><big><tt><h1>", 2000)},
    {"many headings ends", Repeat("</h1></font></a></tt>", 2000)},
    {"huge quoted attribute", "<p align=\"" + std::string(1 << 20, 'c') + "\">"},
    {"huge unquoted attribute", "<img src=" + std::string(1 << 20, 'i') + ">"},
    {"huge tag name", "<" + std::string(1 << 20, 'A') + ">"},
    {"huge text", std::string(1 << 18, 'w')},
    {"huge preformatted line", "<pre>" + std::string(1 << 20, 'p') + "</pre>"},
    {"unclosed select", "<select><option>" + Repeat("o<option>", 1000) + "</select>"},
    {"many anchors", Repeat("<a name=n>", 5000)},
    {"many maps", Repeat("<map name=m><area coords=1,2,3,4></map>", 1000)},
    {"many spans", "<table>" + Repeat("<tr><td rowspan=1000 colspan=1000>c", 100) + "</table>"},
    {"tag soup", Repeat("<tr></td><caption><th></ol><li><dd><dt></div></table><p></pre>", 1000)},
};

INSTANTIATE_TEST_SUITE_P(Documents, Hostile, ::testing::ValuesIn(kHostile));

TEST(HostileRandom, TagSoupFromAFixedSeedNeverCrashes)
{
    static const char* pieces[] = {
        "<table>", "</table>", "<tr>", "<td>", "</td>", "<th>", "<caption>", "</caption>", "<ul>", "</ul>",
        "<ol>", "<li>", "<dl>", "<dt>", "<dd>", "<div>", "</div>", "<center>", "<pre>", "</pre>", "<p>", "<br>",
        "<h2>", "</h2>", "<b>", "</b>", "<font size=7>", "</font>", "<a href=x>", "</a>", "<a name=q>", "<img>",
        "<form>", "<input>", "<select>", "<option>", "</select>", "<textarea>", "</textarea>", "<map>", "<area>",
        "</map>", "<script>", "</script>", "<style>", "</style>", "<nobr>", "<wbr>", "<sub>", "<hr>", "<body>",
        "text ", "&amp;", "&#1234;", "\r\n", "<", "&", "\x01", "<title>", "<basefont size=1>", "<blockquote>",
    };
    // The fixed seed makes every round reproducible. Each document has 50 to 449 pieces, and the
    // layout width runs from 50 to 649. The pieces include a lone "<", a lone "&" and a control
    // character.
    std::mt19937 rng(12345);
    for (int round = 0; round < 60; ++round) {
        std::string doc;
        const int n = 50 + int(rng() % 400);
        for (int i = 0; i < n; ++i)
            doc += pieces[rng() % (sizeof pieces / sizeof *pieces)];
        Parsed p;
        p.Html(doc);
        LayoutAndDraw(p, 50 + int(rng() % 600));
    }
}

} // namespace
