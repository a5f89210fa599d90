// Whole documents parsed into sections: paragraphs and their spaces, headings, rules, blocks,
// lists, preformatted text and tables, written back as a compact structure (parse_fixture.h).

#include <gtest/gtest.h>

#include "parse_fixture.h"

using parsetest::Parsed;

namespace {

// One table-driven case: the name gtest shows for it, the HTML handed to the parser, and the exact
// compact string that Structure() must return for it.
struct StructureCase {
    const char* name;
    const char* html;
    const char* expected;
};

// gtest finds this PrintTo by argument-dependent lookup in the same namespace, so a failing
// parameter is printed as its name rather than as the raw bytes of the struct.
void PrintTo(const StructureCase& c, std::ostream* os) { *os << c.name; }

// The fixture holds no state of its own; all input and output travel through GetParam().
class DocumentStructure : public ::testing::TestWithParam<StructureCase> {};

TEST_P(DocumentStructure, ParsesInto)
{
    // A new Parsed for each run, so nothing left over from an earlier case can change this one.
    Parsed p;
    p.Html(GetParam().html);
    // The HTML is streamed after a mismatch so the failure message shows the input next to the two
    // structures.
    EXPECT_EQ(p.Structure(), GetParam().expected) << GetParam().html;
}

// In the expected strings, "_" stands between paragraphs where a P leaves space, so three P tags
// in a row still give a single "_". "@c" and "@r" mark centred and right alignment. A document
// that opens with a block tag keeps an empty first paragraph, "p()". For lists, the number is the
// nesting level, and "ol1:a3" pairs type a with item number 3, which the next item raises to 4.
// With start=-2, the first item stays at 1.
const StructureCase kCases[] = {
    {"plain words", "Hello   big\r\nworld", "p(Hello big world)"},
    {"three paragraph tags give one space", "a<p><P><p>b", "p(a) _ p(b)"},
    {"paragraph alignment", "a<p align=center>b<p align='RIGHT'>c</p>d", "p(a) _ p@c(b) _ p@r(c) _ p(d)"},
    {"a run of P takes the last alignment", "a<p align=right><p align=center>b", "p(a) _ p@c(b)"},
    {"break keeps an empty line", "a<br><br>b", "p(a) p( ) p(b)"},
    {"break keeps the alignment", "<p align=center>a<br>b", "p() _ p@c(a) p@c(b)"},
    {"heading", "x<h2 align=center>Title</h2>y", "p(x) h2 p@c(Title) h2 p(y)"},
    {"heading end without heading is ignored", "a</h3>b", "p(ab)"},
    {"rule", "a<hr>b", "p(a) hr p(b)"},
    {"center block", "a<center>b</center>c", "p(a) p@c(b) p(c)"},
    {"div block, either end closes", "<div align=right>r</center>x", "p() p@r(r) p(x)"},
    {"nested blocks restore alignment", "<center>c<div align=left>l</div>c2</center>e",
     "p() p@c(c) p(l) p@c(c2) p(e)"},
    {"unordered list", "<ul><li>one<li>two</ul>after", "p() ul1(one) ul1(two) p(after)"},
    {"plain list", "<ul plain><li>x</ul>", "p() ulp1(x)"},
    {"ordered list with start and type", "<ol start=3 type=a><li>c<li>d</ol>", "p() ol1:a3(c) ol1:a4(d)"},
    {"negative start keeps 1", "<ol start=-2><li>x</ol>", "p() ol1:11(x)"},
    {"nested lists", "<ul><li>a<ol><li>b</ol><li>c</ul>", "p() ul1(a) ol2:11(b) ul1(c)"},
    {"wrong list end ends the list", "<ol><li>a</ul>b", "p() ol1:11(a) p(b)"},
    {"P right after LI adds nothing", "<ul><li><p>x</ul>", "p() ul1(x)"},
    {"definition list", "<dl><dt>term<dd>meaning</dl>", "p() dl0(term) dl1(meaning)"},
    {"list item outside a list", "a<li>item<b>bold</b></li>rest", "p(a) ul1(itembold) p(rest)"},
    {"blockquote", "q<blockquote>quoted</blockquote>r", "p(q) p1(quoted) p(r)"},
    {"rule inside a list", "<ul><li>a<hr><li>b</ul>", "p() ul1(a) hr ul1(b)"},
    {"preformatted lines", "<pre>a  b\r\n  c</pre>d", "p() pre(a  b) pre(  c) p(d)"},
    {"table inside pre is dropped", "<pre>x<table>y</pre>", "p() pre(xy)"},
    {"pre entity and break", "<pre>1&lt;2<br>3</pre>", "p() pre(1<2) pre(3)"},
    {"a less-than sign in pre is shown", "<pre>a < b</pre>", "p() pre(a < b)"},
    {"pre keeps styles and drops other tags", "<pre><b>x</b> <h1>y<tr>z</pre>", "p() pre(x yz)"},
    {"pre break eats its line end", "<pre>a<br>\r\nb</pre>", "p() pre(a) pre(b)"},
    {"pre in a list keeps the level", "<ul><li>i<pre>p</pre></ul>", "p() ul1(i) pre(p)"},
    {"simple table", "<table><tr><td>a</td><td>b</td></tr></table>", "p() table[tr{td(p(a))td(p(b))}]"},
    {"cells without row tags", "<table><td>a<td>b<tr><td>c</table>", "p() table[tr{td(p(a))td(p(b))}tr{td(p(c))}]"},
    {"text before the first cell goes above", "<table>above<tr><td>in</table>", "p() p(above) table[tr{td(p(in))}]"},
    {"header cell is centred", "<table><tr><th>h<td align=right>r</table>", "p() table[tr{td(p@c(h))td(p@r(r))}]"},
    {"row alignment", "<table><tr align=center><td>a</table>", "p() table[tr{td(p@c(a))}]"},
    {"P at the start of a cell gives no space", "<table><tr><td><p>a</table>", "p() table[tr{td(p(a))}]"},
    {"caption", "<table><caption>cap</caption><tr><td>a</table>", "p() table[tr{td(p(a))}cap(p@c(cap))]"},
    {"caption at the bottom", "<table><caption align=bottom>c</caption><td>a</table>",
     "p() table[tr{td(p(a))}capb(p@c(c))]"},
    {"nested table", "<table><td>x<table><td>y</table>z</table>", "p() table[tr{td(p(x) table[tr{td(p(y))}] p(z))}]"},
    {"end of TD in pre ends pre", "<table><td><pre>a</td>b<td>c</table>", "p() table[tr{td(pre(a) p(b))td(p(c))}]"},
    {"unclosed everything", "<ul><li><b>x<table><td><center>y", "p() ul1(x) table[tr{td(p@c(y) p())}]"},
    {"text before BODY is discarded", "junk<body>real", "p(real)"},
    {"second BODY is ignored", "<p>a<body>b", "p() _ p(ab)"},
};

// Every entry of kCases becomes its own test under the Html prefix, and PrintTo names it in
// failure output.
INSTANTIATE_TEST_SUITE_P(Html, DocumentStructure, ::testing::ValuesIn(kCases));

} // namespace
