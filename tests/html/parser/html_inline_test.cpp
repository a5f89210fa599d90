// Inline markup: the font stack (FONT, BASEFONT, BIG, SMALL, TT, headings), the style bits
// and sub/superscripts of font runs, links and named anchors.

#include <QString>
#include <gtest/gtest.h>

#include "html/document/font_obj.h"
#include "parse_fixture.h"
#include "platform/colors.h"
#include "html/buff_text.h"

using namespace html;
using parsetest::Parsed;

namespace {

// The font in effect at the first occurrence of Text in the document's paragraphs.
const TFontObj* RunAt(Parsed& p, const std::string& text)
{
    // Buff holds UTF-32, so the UTF-8 needle goes through QString to be compared. The first
    // section that contains it wins, and the font returned is the one at the match's first
    // character.
    for (TSection* s : p.Paragraphs()) {
        const auto at = s->Buff.find(QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU32String());
        if (at == std::u32string::npos)
            continue;
        int oh = 0;
        // oh is only an out-parameter that GetFontAt needs. A null return means the text was not
        // found, so callers assert on it before using it.
        return s->Fonts.GetFontAt(int(at), oh);
    }
    return nullptr;
}

TEST(HtmlInline, StyleBitsAndShiftsMarkTheRuns)
{
    Parsed p;
    p.Html("n<b>b<i>c</b>d</i><u>e</u><strike>f</strike><sub>g</sub><sup>h</sup>x<em>i</em><strong>j</strong>");
    ASSERT_EQ(p.Structure(), "p(nbcdefghxij)");
    struct Expect {
        const char* text;
        int style;
        int shift;
    } expects[] = {
        {"n", 0, 0}, {"b", fsBold, 0}, {"c", fsBold | fsItalic, 0}, {"d", fsItalic, 0}, {"e", fsUnderline, 0},
        {"f", fsStrikeOut, 0}, {"g", 0, 1}, {"h", 0, 2}, {"x", 0, 0}, {"i", fsItalic, 0}, {"j", fsBold, 0},
    };
    for (const auto& e : expects) {
        const TFontObj* fo = RunAt(p, e.text);
        ASSERT_NE(fo, nullptr) << e.text;
        EXPECT_EQ(fo->TheFont().Style(), e.style) << e.text;
        EXPECT_EQ(fo->SScript, e.shift) << e.text;
    }
}

TEST(HtmlInline, FontNestedBeyondTheStackChangesOnly24TimesAndBalances)
{
    Parsed p;
    std::string doc;
    for (int i = 1; i <= 30; ++i)
        doc += "<font face=F" + std::to_string(i) + ">";
    doc += "deep";
    for (int i = 0; i < 30; ++i)
        doc += "</font>";
    doc += "after";
    // Thirty FONT tags are opened and thirty closed: F1 to F30 are pushed and then popped.
    p.Html(doc);
    // 24 fonts fit above the base font; the stack refuses the rest.
    EXPECT_EQ(RunAt(p, "deep")->TheFont().Name(), "F24");
    EXPECT_EQ(p.Parser.FontDepth(), 0); // the parse let every font go
    // Every end pops at most what was pushed: the base font is back.
    EXPECT_EQ(RunAt(p, "after")->TheFont().Name(), "Times New Roman");
    EXPECT_EQ(p.Structure(), "p(deepafter)");
}

TEST(HtmlInline, FontAttributes)
{
    struct Case {
        const char* html;
        int size;
        const char* face;
        platform::TColor colour;
    } cases[] = {
        {"<font size=5>t", FontSizeForIndex(5, false), "Times New Roman", platform::clBlack},
        {"<font size=+2>t", FontSizeForIndex(5, false), "Times New Roman", platform::clBlack},
        {"<font size=-9>t", FontSizeForIndex(1, false), "Times New Roman", platform::clBlack},
        {"<font size=+9>t", FontSizeForIndex(7, false), "Times New Roman", platform::clBlack},
        {"<basefont size=5><font size=+1>t", FontSizeForIndex(6, false), "Times New Roman", platform::clBlack},
        {"x<basefont size=5><font size=+1>t", FontSizeForIndex(6, false), "Times New Roman", platform::clBlack},
        {"<font face=' Arial , Helvetica' color=red>t", 12, "Arial", platform::clRed},
        {"<font face=',x' color=nonsense>t", 12, "Times New Roman", platform::clBlack},
        {"<big>t", 14, "Times New Roman", platform::clBlack},
        {"<small><small>t", 8, "Times New Roman", platform::clBlack},
        {"<h1><big>t", 36, "Times New Roman", platform::clBlack},
        {"<tt>t", 10, "Courier New", platform::clBlack},
    };
    // Every case is parsed fresh. size=+2 and size=5 reach the same index, so relative sizes start
    // from 3: -9 is clamped to 1 and +9 to 7. After BASEFONT 5, +1 gives 6. A face list uses its
    // first name with the blanks trimmed, while ",x" and an unknown colour leave the defaults.
    for (const auto& c : cases) {
        Parsed p;
        // The default colour is set before parsing, so black is the colour every case expects.
        p.List().DefaultColour = platform::clBlack;
        p.Html(c.html);
        const TFontObj* fo = RunAt(p, "t");
        ASSERT_NE(fo, nullptr) << c.html;
        EXPECT_EQ(fo->TheFont().RequestedSize, c.size) << c.html;
        EXPECT_EQ(fo->TheFont().Name(), c.face) << c.html;
        EXPECT_EQ(fo->TheFont().Color() & 0xFFFFFF, c.colour) << c.html;
    }
}

TEST(HtmlInline, BaseFontAfterAFinishedSectionPushesNothingButSetsTheBase)
{
    Parsed p;
    // After the P, BASEFONT changes nothing for "y", which stays at 12. It still sets the base, so
    // size=-1 gives "z" index 5 (6 - 1).
    p.Html("x<p><basefont size=6>y<font size=-1>z</font>");
    EXPECT_EQ(RunAt(p, "y")->TheFont().RequestedSize, 12);
    EXPECT_EQ(RunAt(p, "z")->TheFont().RequestedSize, FontSizeForIndex(5, false));
}

TEST(HtmlInline, HeadingsSizeAndBoldThenBackToTheBase)
{
    // Indexed by heading level. Level 0 is the bare H tag, which keeps size 12 and is not bold.
    const int sizes[] = {12, 24, 18, 14, 12, 10, 8};
    for (int level = 0; level <= 6; ++level) {
        Parsed p;
        const std::string n = level ? std::to_string(level) : "";
        p.Html("<h" + n + ">head</h" + n + ">body");
        const TFontObj* head = RunAt(p, "head");
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->TheFont().RequestedSize, sizes[level]) << level;
        EXPECT_EQ((head->TheFont().Style() & fsBold) != 0, level > 0) << level;
        EXPECT_EQ(RunAt(p, "body")->TheFont().RequestedSize, 12);
        EXPECT_EQ(RunAt(p, "body")->TheFont().Style(), 0);
    }
}

TEST(HtmlInline, LinksCarryTheirTargetColourAndUnderline)
{
    Parsed p;
    p.List().LinkColour = platform::clGreen;
    p.Html("a <a href=\"page.htm#x\" target=_top>link <b>text</b></a> b");
    const TFontObj* link = RunAt(p, "link");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->UrlTarget.Url, "page.htm#x");
    EXPECT_EQ(link->UrlTarget.Target, "_top");
    EXPECT_TRUE(link->TheFont().Style() & fsUnderline);
    EXPECT_EQ(RunAt(p, "text")->UrlTarget.Url, "page.htm#x");
    EXPECT_TRUE(RunAt(p, "text")->TheFont().Style() & fsBold);
    // " b" is found only at the end of the buffer, after the link has closed.
    EXPECT_FALSE(RunAt(p, " b")->IsLink());
    EXPECT_FALSE(RunAt(p, " b")->TheFont().Style() & fsUnderline);
    // One entry per run: "link " and "text" lie in different runs because B starts a new font.
    EXPECT_EQ(p.List().LinkList.size(), 2u); // the two runs of the link
}

TEST(HtmlInline, LinksWithoutUnderlineWhenTheDocumentSaysSo)
{
    Parsed p;
    // With UnLine set to 0, a link is still a link but is drawn without underline.
    p.List().UnLine = 0;
    p.Html("<a href=x>l</a>");
    EXPECT_TRUE(RunAt(p, "l")->IsLink());
    EXPECT_EQ(RunAt(p, "l")->TheFont().Style(), 0);
}

TEST(HtmlInline, ANewLinkEndsTheOpenOneAndALinkSpansParagraphs)
{
    Parsed p;
    // The second A ends the first one, the open link carries across the P, and its end leaves "4"
    // plain.
    p.Html("<a href=one>1<a href=two>2<p>3</a>4");
    EXPECT_EQ(RunAt(p, "1")->UrlTarget.Url, "one");
    EXPECT_EQ(RunAt(p, "2")->UrlTarget.Url, "two");
    EXPECT_EQ(RunAt(p, "3")->UrlTarget.Url, "two");
    EXPECT_FALSE(RunAt(p, "4")->IsLink());
}

TEST(HtmlInline, NamedAnchorsAreUpperCasedWithTheirSections)
{
    Parsed p;
    // Names are upper-cased and a leading '#' is dropped. Two anchors with the same name are both
    // reported.
    p.Html("<a name=Top>t</a><p>x<a name='#last'></a>y<h1><a name=dup>h</a></h1><a name=DUP>");
    ASSERT_EQ(p.Anchors.size(), 4u);
    EXPECT_EQ(p.Anchors[0].first, "TOP");
    EXPECT_EQ(p.Anchors[1].first, "LAST");
    EXPECT_EQ(p.Anchors[2].first, "DUP");
    EXPECT_EQ(p.Anchors[3].first, "DUP");
    auto* last = dynamic_cast<TSection*>(p.Anchors[1].second);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(html::BuffText(*last), "xy");
    auto* head = dynamic_cast<TSection*>(p.Anchors[2].second);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(html::BuffText(*head), "h");
    // Every reported section is part of the document.
    for (const auto& [name, section] : p.Anchors) {
        bool found = false;
        for (const auto& s : p.List())
            found = found || s.get() == section;
        EXPECT_TRUE(found) << name;
    }
}

TEST(HtmlInline, AnAnchorInTextDiscardedByBodyIsNotReported)
{
    Parsed p;
    // The anchor in the text that BODY throws away must not be reported.
    p.Html("<a name=gone>junk</a><body><a name=kept>real");
    ASSERT_EQ(p.Anchors.size(), 1u);
    EXPECT_EQ(p.Anchors[0].first, "KEPT");
}

TEST(HtmlInline, NoBreakTurnsBlanksIntoNonBreakingOnesAndWbrBreaks)
{
    Parsed p;
    p.Html("a b <nobr>c d<wbr>e f</nobr> g");
    // In this structure "~" marks a non-breaking blank; the WBR shows up as a plain space between
    // "d" and "e".
    EXPECT_EQ(p.Structure(), "p(a b c~d e~f g)");
}

TEST(HtmlInline, ImagesAndControlsTakeTheirPlaceInTheText)
{
    Parsed p;
    p.Html("a<img src=x.gif>b<input type=text name=q>c<input type=hidden name=h value=1>d");
    // An image leaves "#", a text input leaves "$", and a hidden input leaves nothing.
    EXPECT_EQ(p.Structure(), "p(a#b$cd)");
}

TEST(HtmlInline, ControlCharactersAreSkipped)
{
    Parsed p;
    // The literal is split because a hex escape takes every hex digit after it: "\x04c" would be
    // read as a single character. The explicit length is 7.
    p.Html(std::string("a\x02" "b\x04" "c\x1A" "d", 7));
    EXPECT_EQ(p.Structure(), "p(abcd)");
}

} // namespace

namespace {

// Any anchor list with AddObject(name, section) can take the anchors.
struct RecordingAnchorList {
    std::vector<std::string> Names;
    void AddObject(const std::string& Name, TSectionBase* Section)
    {
        // A null section would show up as a name ending in "!", so the expectations also confirm
        // that both anchors came with a section.
        Names.push_back(Name + (Section ? "" : "!"));
    }
};

TEST(HtmlEntryPoints, AnAnchorListObjectTakesTheAnchors)
{
    doctest::Document doc;
    THtmlParser parser;
    RecordingAnchorList anchors;
    const std::string text = "<a name=one>1</a><p><a name=two>2";
    ParseHtmlText(parser, text, doc.List.get(), nullptr, nullptr, nullptr, &anchors);
    EXPECT_EQ(anchors.Names, (std::vector<std::string>{"ONE", "TWO"}));
    RecordingAnchorList* none = nullptr;
    // With a null anchor list nothing is recorded, so the count stays at 2.
    ParseHtmlText(parser, text, doc.List.get(), nullptr, nullptr, nullptr, none); // no list: nothing kept
    // Plain text is not markup, so no anchor is added, and the count must still be 2.
    ParsePlainText(parser, "<a name=x>", doc.List.get(), &anchors);
    EXPECT_EQ(anchors.Names.size(), 2u);
}

} // namespace
