/*
 * Tests the HTML tokenizer in THtmlParser. BeginRead loads a document, and ReadToken or NextToken
 * then hand out tokens until EofSy. Helpers tokenize a string into a token list and render that
 * list as a compact string, so table cases compare whole token streams. Other tests check the
 * source positions of text, entity decoding, attribute values, and the mode flags set on the
 * parser (InPre, NoBreak, NoComments, NoParagraphSpace). They also cover errors for unclosed
 * comments, the OnInclude hook for "<!--#" directives, and StrToIntDef.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/parser/html_parser.h"
#include "html/utils/html_helpers.h"
#include "platform/text.h"

using namespace html;

namespace {

std::vector<HtmlToken> tokenize(THtmlParser& p, const std::string& doc)
{
    std::vector<HtmlToken> out;
    p.BeginRead(doc);
    // The guard caps the loop at 10000 tokens, so a tokenizer that never reaches EofSy fails the
    // test instead of hanging.
    for (int guard = 0; guard < 10000; ++guard) {
        out.push_back(p.ReadToken());
        if (out.back().Sy == EofSy)
            return out;
    }
    ADD_FAILURE() << "no end token";
    return out;
}

std::vector<HtmlToken> tokenize(const std::string& doc)
{
    THtmlParser p;
    return tokenize(p, doc);
}

// Text of all tokens joined, tags written as <NAME>, other tokens as {code}.
std::string render(const std::vector<HtmlToken>& tokens)
{
    // Text prints in brackets, the end as $, and an unknown tag (CommandSy) as <?>. A stray
    // control byte prints as its code in braces, so byte 1 gives {1}.
    std::string s;
    for (const auto& t : tokens) {
        if (t.Sy == TextSy)
            s += "[" + t.Text + "]";
        else if (t.Sy == EofSy)
            s += "$";
        else if (t.Sy == CommandSy)
            s += "<?>";
        else if (t.Sy == OtherChar)
            s += "{" + std::to_string(int(static_cast<unsigned char>(t.Text[0]))) + "}";
        else if (t.Sy >= HtmlEndSy && t.Sy < LISy)
            s += "</" + std::string(TagName(t.Sy)) + ">";
        else
            s += "<" + std::string(TagName(t.Sy)) + ">";
    }
    return s;
}

std::string joinedText(const std::string& doc)
{
    std::string s;
    for (const auto& t : tokenize(doc))
        if (t.Sy == TextSy)
            s += t.Text;
    return s;
}

const TAttribute* findAttr(const HtmlToken& t, AttrSymb which)
{
    for (const auto& a : t.Attributes)
        if (a.Which == which)
            return &a;
    return nullptr;
}

} // namespace

// Each case pairs a document with the render string its tokens must give.
struct RenderCase {
    const char* doc;
    const char* expected;
};

class TokenizerRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(TokenizerRender, Tokens)
{
    EXPECT_EQ(render(tokenize(GetParam().doc)), GetParam().expected) << GetParam().doc;
}

// Across the table, a "<" that does not begin a tag stays as text in its own token, and runs of
// blanks collapse to one. Unknown start and end tags become <?>. Comments and declarations vanish,
// so the text around them joins. A blank token follows BR and /P but not B. An unclosed tag such
// as "<a href=x" still yields its tag.
INSTANTIATE_TEST_SUITE_P(Table, TokenizerRender, ::testing::Values(
    RenderCase{"", "$"},
    RenderCase{"Hello <b>world</B>!", "[Hello ]<B>[world]</B>[!]$"},
    RenderCase{"a < b", "[a ][<][ b]$"},
    RenderCase{"a<1b", "[a][<][1b]$"},
    RenderCase{"one   two", "[one two]$"},
    RenderCase{"x</BR>y</li>z", "[x]<?>[y]<?>[z]$"},
    RenderCase{"<blink>on</blink>", "<?>[on]<?>$"},
    RenderCase{"<P ALIGN=center>x", "<P>[x]$"},
    RenderCase{"a<!-- note -->b", "[ab]$"},
    RenderCase{"a<!-- note --  >b", "[ab]$"},
    RenderCase{"a<!-- x -- y -->b", "[ab]$"},
    RenderCase{"a<!---->b", "[ab]$"},
    RenderCase{"<!DOCTYPE html>a", "[a]$"},
    RenderCase{"a<!--->b-->c", "[ac]$"},
    RenderCase{"a<!-x>b", "[ab]$"},
    RenderCase{"a\x01" "b", "[a]{1}[b]$"},
    RenderCase{"\xE9t\xE9", "[\xE9t\xE9]$"},
    // The end of input is out of band: a 0x1A byte is a control character like any other.
    RenderCase{"a\x1A" "b", "[a]{26}[b]$"},
    RenderCase{"a\x1A", "[a]{26}$"},
    RenderCase{"\x1A\x1A<b>", "{26}{26}<B>$"},
    RenderCase{"<b \x1A>x", "<B>[x]$"},
    RenderCase{"text<br>", "[text]<BR>[ ]$"},
    RenderCase{"text</p>", "[text]</P>[ ]$"},
    RenderCase{"text<b>", "[text]<B>$"},
    RenderCase{"<a href=x", "<A>$"},
    RenderCase{"</ >x", "<?>[x]$"}));

TEST(Tokenizer, TextPositionsFollowTheSource)
{
    // In "ab  <b>c" the second blank is dropped, so "ab " maps to source offsets 0, 1 and 2. The
    // tag starts at 4, and "c" sits at 4 + 3 = 7.
    const auto tokens = tokenize("ab  <b>c");
    ASSERT_EQ(tokens[0].Sy, TextSy);
    EXPECT_EQ(tokens[0].Text, "ab ");
    EXPECT_EQ(tokens[0].Positions, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tokens[1].Sy, BSy);
    EXPECT_EQ(tokens[1].TagPos, 4);
    EXPECT_EQ(tokens[2].Text, "c");
    EXPECT_EQ(tokens[2].Positions, (std::vector<int>{7}));
}

TEST(Tokenizer, CommentsAreInvisibleToTheScanner)
{
    const auto tokens = tokenize("a<!-- note -->b");
    ASSERT_EQ(tokens.size(), 2u);
    // "<!-- note -->" is 13 bytes starting at offset 1, so "b" keeps its source position 14 even
    // though the text joins.
    EXPECT_EQ(tokens[0].Text, "ab");
    EXPECT_EQ(tokens[0].Positions, (std::vector<int>{0, 14}));
}

TEST(Tokenizer, TextRunsAreCutAtOneHundredCharacters)
{
    const auto tokens = tokenize(std::string(250, 'x'));
    // The 250 bytes split as 100 + 100 + 50, and the last run starts at source offset 200.
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].Text.size(), 100u);
    EXPECT_EQ(tokens[1].Text.size(), 100u);
    EXPECT_EQ(tokens[2].Text.size(), 50u);
    EXPECT_EQ(tokens[2].Positions.front(), 200);
}

TEST(Tokenizer, TextRunsAreNotCutInsideACharacter)
{
    // Runs of three- and four-byte characters (and bytes that only look like continuations):
    // a run ends at 100 bytes or just after, where its last character ends.
    struct Case {
        std::string unit;
        std::size_t firstRun;
    };
    // Three-byte units reach 33 × 3 = 99 bytes, so the run goes on to the end of the 34th unit at
    // 102. The four-byte unit and the five-byte unit both end exactly at 100.
    const Case cases[] = {{"\xE4\xB8\xAD", 102}, {"\xF0\x9F\x98\x80", 100}, {"a\xF0\x9F\x98\x80", 100},
                          {"\x83", 103}};
    for (const Case& c : cases) {
        std::string doc;
        while (doc.size() < 400)
            doc += c.unit;
        const auto tokens = tokenize(doc);
        ASSERT_GE(tokens.size(), 2u) << c.unit;
        EXPECT_EQ(tokens[0].Text.size(), c.firstRun) << c.unit;
        std::string joined;
        for (const auto& t : tokens) {
            // No run exceeds 103 bytes, and joining the runs restores the document, so the cutting
            // loses no bytes. The lone-byte case skips the UTF-8 check because a repeat of that
            // byte alone is not valid UTF-8.
            EXPECT_LE(t.Text.size(), 103u);
            if (c.unit != "\x83") {
                EXPECT_TRUE(platform::IsValidUtf8(t.Text)) << "a run of valid text ends on a character";
            }
            joined += t.Text;
        }
        EXPECT_EQ(joined, doc);
    }
}

TEST(Tokenizer, LineEndsEachCountOnce)
{
    THtmlParser p;
    p.InPre = true;
    // In preformatted text, CR LF, LF, CR and LF CR each become a single "\r". InPre is set again
    // after each BeginRead so that it is on for that read.
    for (const char* doc : {"a\r\nb", "a\nb", "a\rb", "a\n\rb"}) {
        p.BeginRead(doc);
        p.InPre = true;
        const auto t = p.ReadToken();
        EXPECT_EQ(t.Text, "a\rb") << "line end " << int(doc[1]);
    }
    // Two line ends in a row stay two, and a tab becomes one blank even in preformatted text.
    p.BeginRead("a\r\n\r\nb\n\nc\tz");
    p.InPre = true;
    EXPECT_EQ(p.ReadToken().Text, "a\r\rb\r\rc z");
}

TEST(Tokenizer, WhiteSpaceKeptInPreAndCollapsedOutside)
{
    // Outside pre, the blank, CR LF, tab and blank between "a" and "b" collapse to one blank.
    EXPECT_EQ(joinedText("a \r\n\t b"), "a b");
    THtmlParser p;
    p.BeginRead("a  b");
    p.InPre = true;
    EXPECT_EQ(p.ReadToken().Text, "a  b");
}

TEST(Tokenizer, NoBreakBlankIsCodeFive)
{
    THtmlParser p;
    p.BeginRead("a   b");
    p.NoBreak = true;
    // With NoBreak on, the run of three blanks becomes a single byte 5 instead of a blank.
    EXPECT_EQ(p.ReadToken().Text, "a\x05" "b");
}

struct EntityCase {
    const char* doc;
    const char* text;
};

class TokenizerEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(TokenizerEntities, Decodes)
{
    EXPECT_EQ(joinedText(GetParam().doc), GetParam().text) << GetParam().doc;
}

// These cases show several rules. Named entities decode with or without a semicolon, but only in
// the case listed, so "&AMP;" stays. Unknown names, the hex form and surrogate halves stay as
// typed. Decimal codes 0 to 8 and 31 stay as typed, 9 gives a blank, and 10 gives a line feed.
INSTANTIATE_TEST_SUITE_P(Table, TokenizerEntities, ::testing::Values(
    EntityCase{"a&lt;b", "a<b"},
    EntityCase{"&copy x", "\xC2\xA9 x"},
    EntityCase{"&copy;", "\xC2\xA9"},
    EntityCase{"&foo;", "&foo;"},
    EntityCase{"&abcdefgh;", "&abcdefgh;"},
    EntityCase{"&#169;", "\xC2\xA9"},
    EntityCase{"&#8;", "&#8;"},
    EntityCase{"&#9;", " "},
    EntityCase{"&#65;&#66", "AB"},
    EntityCase{"&#x41;", "&#x41;"},
    EntityCase{"&#123456;", "&#123456;"},
    EntityCase{"&#0;", "&#0;"},
    EntityCase{"&#2;&#4;&#5;", "&#2;&#4;&#5;"},
    EntityCase{"&#10;", "\n"},
    EntityCase{"&#31;", "&#31;"},
    EntityCase{"&#32;", " "},
    EntityCase{"&#150;", "\xE2\x80\x93"},
    EntityCase{"&#160;&#255;", "\xC2\xA0\xC3\xBF"},
    EntityCase{"&#8364;", "\xE2\x82\xAC"},
    EntityCase{"&#8211;&#8482;", "\xE2\x80\x93\xE2\x84\xA2"},
    EntityCase{"&#65;&#99999;", "A\xF0\x98\x9A\x9F"},
    // A code above 255 is that character, beyond 16 bits too: none of these may give a NUL,
    // one of the viewer's placeholder codes or a blank (as the low 16 bits would).
    EntityCase{"&#65536;", "\xF0\x90\x80\x80"},
    EntityCase{"&#65538;", "\xF0\x90\x80\x82"},
    EntityCase{"&#65540;", "\xF0\x90\x80\x84"},
    EntityCase{"&#65542;", "\xF0\x90\x80\x86"},
    EntityCase{"&#65543;", "\xF0\x90\x80\x87"},
    EntityCase{"&#65545;", "\xF0\x90\x80\x89"},
    EntityCase{"&#65601;", "\xF0\x90\x81\x81"},
    EntityCase{"&#12354;", "\xE3\x81\x82"},
    EntityCase{"&#1087;&#945;&#1605;", "\xD0\xBF\xCE\xB1\xD9\x85"},
    // Surrogate halves are no characters: they stay as typed.
    EntityCase{"&#55357;&#56832;", "&#55357;&#56832;"},
    EntityCase{"&hellip;", "..."},
    EntityCase{"&amp;&lt;&gt;&quot;", "&<>\""},
    EntityCase{"&amp&lt&gt&quot", "&<>\""},
    EntityCase{"&rsquo;&ndash;&trade;", "'-\xE2\x84\xA2"},
    EntityCase{"&nbsp;&iexcl;&yuml;", "\xC2\xA0\xC2\xA1\xC3\xBF"},
    EntityCase{"&AMP;", "&AMP;"},
    EntityCase{"&Nbsp;", "&Nbsp;"},
    EntityCase{"& b", "& b"},
    EntityCase{"&", "&"},
    EntityCase{"&Eacute;&eacute;", "\xC3\x89\xC3\xA9"}));

TEST(Tokenizer, EntityPositions)
{
    auto tokens = tokenize("x&hellip;&zz;");
    ASSERT_GE(tokens.size(), 3u);
    EXPECT_EQ(tokens[1].Text, "...");
    // "&hellip;" starts at offset 1 and expands to three bytes, numbered 1, 2 and 3. The unknown
    // "&zz;" keeps one source position per byte, 9 to 12.
    EXPECT_EQ(tokens[1].Positions, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(tokens[2].Text, "&zz;");
    EXPECT_EQ(tokens[2].Positions, (std::vector<int>{9, 10, 11, 12}));
    tokens = tokenize("&amp;");
    // "&amp;" decodes to one byte that carries the entity's start position, 0.
    EXPECT_EQ(tokens[0].Positions, (std::vector<int>{0}));
}

TEST(Tokenizer, AttributesOfKeptTags)
{
    auto t = tokenize("<P ALIGN=center>")[0];
    ASSERT_EQ(t.Sy, PSy);
    ASSERT_NE(findAttr(t, AttrSymb::Align), nullptr);
    EXPECT_EQ(findAttr(t, AttrSymb::Align)->Name, "center");

    t = tokenize("<p align='center'>")[0];
    ASSERT_NE(findAttr(t, AttrSymb::Align), nullptr);
    EXPECT_EQ(findAttr(t, AttrSymb::Align)->Name, "center");

    // A bare BORDER takes the value 1. WIDTH=50% gives Value 50 while Name keeps "50%". A quoted
    // value keeps its blanks in Name but still reads as the number 7.
    t = tokenize("<TABLE BORDER WIDTH=50% cellpadding = \" 7 \">")[0];
    ASSERT_EQ(t.Attributes.size(), 3u);
    EXPECT_EQ(t.Attributes[0].Which, AttrSymb::Border);
    EXPECT_EQ(t.Attributes[0].Value, 1);
    EXPECT_EQ(t.Attributes[1].Which, AttrSymb::Width);
    EXPECT_EQ(t.Attributes[1].Value, 50);
    EXPECT_EQ(t.Attributes[1].Name, "50%");
    EXPECT_EQ(t.Attributes[2].Value, 7);
    EXPECT_EQ(t.Attributes[2].Name, " 7 ");

    // Inside the quoted src the entity is decoded and the CR LF is dropped. An unknown attribute
    // is still kept, as AttrSymb::Unknown with its number.
    t = tokenize("<img src=\"a&amp;b\r\n.gif\" alt=x unknown-attr=3 height=\"40%\" width=-5>")[0];
    ASSERT_EQ(t.Sy, ImageSy);
    ASSERT_EQ(t.Attributes.size(), 5u);
    EXPECT_EQ(t.Attributes[0].Name, "a&b.gif");
    EXPECT_EQ(t.Attributes[1].Name, "x");
    EXPECT_EQ(t.Attributes[2].Which, AttrSymb::Unknown);
    EXPECT_EQ(t.Attributes[2].Value, 3);
    EXPECT_EQ(t.Attributes[3].Value, 40);
    EXPECT_EQ(t.Attributes[4].Value, -5);

    // A number too long for an integer reads as 0, with or without quotes; the text stays.
    t = tokenize("<td width=99999999999 height=\"12345678901%\" colspan=+3 rowspan=2x>")[0];
    ASSERT_EQ(t.Attributes.size(), 4u);
    EXPECT_EQ(t.Attributes[0].Value, 0);
    EXPECT_EQ(t.Attributes[0].Name, "99999999999");
    EXPECT_EQ(t.Attributes[1].Value, 0);
    EXPECT_EQ(t.Attributes[1].Name, "12345678901%");
    EXPECT_EQ(t.Attributes[2].Value, 3);
    EXPECT_EQ(t.Attributes[3].Value, 0);
    EXPECT_EQ(t.Attributes[3].Name, "2x");

    // A bare attribute other than BORDER has the value 0.
    t = tokenize("<hr noshade>")[0];
    ASSERT_EQ(t.Attributes.size(), 1u);
    EXPECT_EQ(t.Attributes[0].Value, 0);
}

TEST(Tokenizer, AttributesOfOtherTagsAreDropped)
{
    THtmlParser p;
    // CLASS on B is dropped, and the tag still ends at its ">", so "y" follows as text.
    auto tokens = tokenize(p, "<B CLASS=x>y");
    EXPECT_EQ(tokens[0].Sy, BSy);
    EXPECT_TRUE(tokens[0].Attributes.empty());
    EXPECT_EQ(tokens[1].Text, "y");
}

TEST(Tokenizer, HeadingLevels)
{
    auto t = tokenize("<H3 align=right>x</h3>");
    EXPECT_EQ(t[0].Sy, HeadingSy);
    EXPECT_EQ(t[0].HeadingLevel, 3);
    EXPECT_EQ(t[0].Attributes.size(), 1u);
    EXPECT_EQ(t[2].Sy, HeadingEndSy);
    EXPECT_EQ(t[2].HeadingLevel, 3);
    // H7 is still a heading token, but with level 0 instead of 7.
    t = tokenize("<H7>x");
    EXPECT_EQ(t[0].Sy, HeadingSy);
    EXPECT_EQ(t[0].HeadingLevel, 0);
    EXPECT_EQ(t[1].Text, "x");
}

TEST(Tokenizer, OpenCommentAtEndRaises)
{
    // Each document ends inside a comment or declaration, including a bare "<!" and a "--" left
    // open. Each must raise EParseError with this message.
    for (const char* doc : {"a<!-- never closed", "a<!DOCTYPE", "<!-- a -- b", "<!-- x --", "<!"}) {
        THtmlParser p;
        try {
            tokenize(p, doc);
            ADD_FAILURE() << "no error for " << doc;
        } catch (const EParseError& e) {
            EXPECT_STREQ(e.what(), "Open Comment at End of HTML File");
        }
    }
}

TEST(Tokenizer, NoCommentsLeavesConstructsAsText)
{
    // While comments are off (SCRIPT and STYLE content), "<!" is "<" followed by "!".
    THtmlParser p;
    p.BeginRead("z<!--k-->");
    // NoComments is set after BeginRead and applies to the reads that follow.
    p.NoComments = true;
    EXPECT_EQ(p.ReadToken().Text, "z");
    EXPECT_EQ(p.ReadToken().Text, "<");
    EXPECT_EQ(p.ReadToken().Text, "!--k-->");
}

TEST(Tokenizer, ParagraphSpaceClearedByContentTokens)
{
    THtmlParser p;
    p.BeginRead("<b><i>x");
    p.NoParagraphSpace = true;
    // Two tag tokens leave NoParagraphSpace set; the first text token clears it.
    p.NextToken();
    EXPECT_TRUE(p.NoParagraphSpace);
    p.NextToken();
    EXPECT_TRUE(p.NoParagraphSpace);
    p.NextToken();
    EXPECT_EQ(p.Sy, TextSy);
    EXPECT_FALSE(p.NoParagraphSpace);
}

TEST(Tokenizer, IncludeInsertsTextOnce)
{
    THtmlParser p;
    std::string seenCommand;
    std::vector<std::string> seenParams;
    // The directive name arrives as typed, while parameter names are upper-cased and values put in
    // double quotes. The returned text is tokenized in place of the directive. The "<!--#inner
    // -->" inside it is dropped without a second handler call, so seenCommand stays "Date".
    p.OnInclude = [&](QObject*, const std::string& command, const std::vector<std::string>& params,
                      std::string& text) {
        seenCommand = command;
        seenParams = params;
        text = "<b>in</b><!--#inner -->";
    };
    const auto tokens = tokenize(p, "a<!--#Date Format=\"%d\" zone=utc -->z");
    EXPECT_EQ(seenCommand, "Date");
    EXPECT_EQ(seenParams, (std::vector<std::string>{"FORMAT=\"%d\"", "ZONE=\"utc\""}));
    EXPECT_EQ(render(tokens), "[a]<B>[in]</B>[z]$");
    // Included characters carry the position of the character after the comment.
    EXPECT_EQ(tokens[2].Positions, (std::vector<int>{35, 35}));
    EXPECT_EQ(tokens[4].Positions, (std::vector<int>{35}));
}

TEST(Tokenizer, EndOfInputIsSignalledApartFromTheText)
{
    THtmlParser p;
    p.BeginRead(std::string_view("\x1A", 1));
    // Byte 0x1A is the current character LCh, yet AtEnd stays false until GetCh consumes it.
    EXPECT_FALSE(p.AtEnd());
    EXPECT_EQ(p.LCh, '\x1A');
    p.GetCh();
    EXPECT_TRUE(p.AtEnd());
    // Included text may hold the byte too.
    p.OnInclude = [](QObject*, const std::string&, const std::vector<std::string>&, std::string& text) {
        text = "x\x1Ay";
    };
    // The 0x1A from the included text renders as {26} between the text runs.
    EXPECT_EQ(render(tokenize(p, "<!--#i-->z")), "[x]{26}[yz]$");
}

TEST(Tokenizer, IncludeWithoutHandlerIsAComment)
{
    // Without OnInclude the directive is dropped like a comment. A handler that leaves the text
    // empty is called once and inserts nothing.
    EXPECT_EQ(render(tokenize("a<!--#exec cmd=\"x\" -->b")), "[ab]$");
    THtmlParser p;
    int calls = 0;
    p.OnInclude = [&](QObject*, const std::string&, const std::vector<std::string>&, std::string&) { ++calls; };
    EXPECT_EQ(render(tokenize(p, "a<!--#x-->b")), "[ab]$");
    EXPECT_EQ(calls, 1);
}

TEST(Tokenizer, NestedIncludeDirectivesDoNotRecurse)
{
    THtmlParser p;
    int calls = 0;
    p.OnInclude = [&](QObject*, const std::string&, const std::vector<std::string>&, std::string&) { ++calls; };
    std::string doc;
    // The 20000 "<!--#a <" pieces before a single "-->" still make one directive: the handler runs
    // once and only "x" remains.
    for (int i = 0; i < 20000; ++i)
        doc += "<!--#a <";
    doc += "-->x";
    EXPECT_EQ(render(tokenize(p, doc)), "[x]$");
    EXPECT_EQ(calls, 1);
}

TEST(Tokenizer, IntegerConversion)
{
    EXPECT_EQ(StrToIntDef("42", 0), 42);
    EXPECT_EQ(StrToIntDef("-42", 0), -42);
    EXPECT_EQ(StrToIntDef("+7", 0), 7);
    // A "$" prefix reads hex, so "$1F" is 31. Trailing letters, an empty string and values beyond
    // int give the default, while the smallest int is accepted.
    EXPECT_EQ(StrToIntDef("$1F", 0), 31);
    EXPECT_EQ(StrToIntDef("12px", -1), -1);
    EXPECT_EQ(StrToIntDef("", -1), -1);
    EXPECT_EQ(StrToIntDef("99999999999", -1), -1);
    EXPECT_EQ(StrToIntDef("-2147483648", 0), -2147483647 - 1);
}
