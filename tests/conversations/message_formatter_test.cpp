/*
 * Checks how font markup, made of "{<face;size;colour}" heads each followed by text, becomes
 * display HTML, and checks the helpers around it. plainOptions gives a baseline with emoticons and
 * links off and a starting font whose size and colour are the fallbacks. The parameterised cases
 * pin the font tags written per segment. Separate tests cover the point-to-size table, link
 * highlighting, emoticon pictures drawn from a temporary program folder, hostile input, parsing
 * into segments, colour names and MarkupWriter round trips. Hostile output is read with ReadTags
 * and OnlyFormatterTags. The emoticon fixture must fill its list in SetUp before any format call,
 * because the options keep only a pointer to it.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "conversations/format/font_markup.h"
#include "conversations/format/message_formatter.h"
#include "core/config/data_folders.h"
#include "html_tags.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/paths.h"
#include "support/temp_program_folder.h"

namespace conversations {
namespace {

using testing::OnlyFormatterTags;
using testing::ReadTags;

// Turning emoticons and URL highlighting off leaves only font tags and escaped text in the output.
// The starting font is what unreadable heads fall back to: 12 points gives size "3", and 8404992
// ($00804000) gives color "#004080", since the colour's bytes are reversed into #RRGGBB.
MessageFormatOptions plainOptions()
{
    MessageFormatOptions options;
    options.allowEmoticons = false;
    options.highlightUrl = false;
    options.startFont = {"Verdana", 12, 8404992};
    return options;
}

// Each case pairs one markup input with the exact HTML expected. The strings are compared whole,
// so attribute order, quoting and the closing tag all count.
struct FormatCase {
    const char* markup;
    const char* html;
};

class FormatPlain : public ::testing::TestWithParam<FormatCase> {};

// Each run builds fresh options, so no case can leave state behind for the next one.
TEST_P(FormatPlain, GivesHtml)
{
    EXPECT_EQ(FormatMessageHtml(plainOptions(), GetParam().markup), GetParam().html);
}

// Cases are named "case0", "case1" and so on by index, because the markup strings hold characters
// a test name may not contain.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPlain,
    ::testing::Values(
        // One segment: colour bytes turned round, 10 points is size 2.
        FormatCase{"{<Verdana;10;$00804000}word", "<font color=\"#004080\" face=\"Verdana\" size=\"2\">word</font>"},
        // Two segments with the same head share one font tag.
        FormatCase{"{<Arial;11;clRed}one {<Arial;11;clRed}two", "<font color=\"Red\" face=\"Arial\" size=\"2\">one two</font>"},
        // A change of face opens a new tag; tags are not closed in between.
        FormatCase{"{<Arial;10;clRed}a{<Tahoma;10;clRed}b",
                   "<font color=\"Red\" face=\"Arial\" size=\"2\">a<font color=\"Red\" face=\"Tahoma\" size=\"2\">b</font>"},
        FormatCase{"{<Arial;10;clRed}a{<Arial;14;clRed}b",
                   "<font color=\"Red\" face=\"Arial\" size=\"2\">a<font color=\"Red\" face=\"Arial\" size=\"4\">b</font>"},
        FormatCase{"{<Arial;10;$000000FF}a{<Arial;10;$00FF0000}b",
                   "<font color=\"#FF0000\" face=\"Arial\" size=\"2\">a<font color=\"#0000FF\" face=\"Arial\" size=\"2\">b</font>"},
        // The first segment always opens a tag, also in the formatter's starting font.
        FormatCase{"{<Verdana;12;$00804000}hi", "<font color=\"#004080\" face=\"Verdana\" size=\"3\">hi</font>"},
        // Typed tags arrive escaped and stay text; raw ones are escaped on receipt.
        FormatCase{"{<Arial;10;clBlack}&lt;b&gt;bold&lt;/b&gt;",
                   "<font color=\"Black\" face=\"Arial\" size=\"2\">&lt;b&gt;bold&lt;/b&gt;</font>"},
        FormatCase{"{<Arial;10;clBlack}<b>bold</b>", "<font color=\"Black\" face=\"Arial\" size=\"2\">&lt;b&gt;bold&lt;/b&gt;</font>"},
        // Line breaks are kept as they are.
        FormatCase{"{<Arial;10;clBlack}one\r\ntwo", "<font color=\"Black\" face=\"Arial\" size=\"2\">one\r\ntwo</font>"},
        // Text before the first head is not shown; no head, no output.
        FormatCase{"lost{<Arial;10;clBlack}kept", "<font color=\"Black\" face=\"Arial\" size=\"2\">kept</font>"},
        FormatCase{"no markup at all", ""}, FormatCase{"", ""},
        // A head that never ends ends the message there.
        FormatCase{"{<Arial;10;clBlack}a{<Arial;10", "<font color=\"Black\" face=\"Arial\" size=\"2\">a</font>"},
        FormatCase{"{<Arial;10;clBlack", ""},
        // An empty last segment still closes the tag.
        FormatCase{"{<Arial;10;clBlack}", "<font color=\"Black\" face=\"Arial\" size=\"2\"></font>"},
        // Unreadable sizes and colours fall back to the starting font (12 points, $00804000).
        FormatCase{"{<Arial;big;$zz}x", "<font color=\"#004080\" face=\"Arial\" size=\"3\">x</font>"},
        FormatCase{"{<Arial}x", "<font color=\"#004080\" face=\"Arial\" size=\"3\">x</font>"},
        FormatCase{"{<Arial;10;$123456789}x", "<font color=\"#004080\" face=\"Arial\" size=\"2\">x</font>"},
        // The colour is the last field of the head.
        FormatCase{"{<Arial;10;extra;clNavy}x", "<font color=\"Navy\" face=\"Arial\" size=\"2\">x</font>"}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return "case" + std::to_string(info.index); });

// Up to 9 points, including zero, negatives and the lowest int, the size is 1. Then 10–11 give 2,
// 12 gives 3, 14/16/18 give 4/5/6, 19 gives 6 and 20–21 give 7. From 22 on, the result is the even
// point value at or below the input: 25 gives 24, and the largest int gives one less. The extremes
// of int catch a change that overflows.
TEST(HtmlFontSize, MapsPointSizes)
{
    const std::pair<int, int> cases[] = {{7, 1},  {8, 1},   {9, 1},   {10, 2},  {11, 2},  {12, 3},         {14, 4},
                                         {16, 5}, {18, 6},  {19, 6},  {20, 7},  {21, 7},  {22, 22},        {24, 24},
                                         {25, 24}, {0, 1},  {-5, 1},  {-2147483647 - 1, 1}, {2147483647, 2147483646}};
    for (const auto& [points, html] : cases)
        EXPECT_EQ(HtmlFontSize(points), html) << points;
}

// MarkupHead writes 8404992 as "$00804000". The formatter turns that head back into "#004080" with
// size 2 for 10 points.
TEST(FormatMessageHtml, IrcHeadIsTheDefaultFont)
{
    EXPECT_EQ(MarkupHead("Verdana", 10, 8404992), "{<Verdana;10;$00804000}");
    EXPECT_EQ(FormatMessageHtml(plainOptions(), MarkupHead("Verdana", 10, 8404992) + "hello"),
              "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hello</font>");
}

struct LinkCase {
    const char* text;
    const char* html;
};

TEST(FormatMessageHtml, LinksWordsStartingWithHttp)
{
    MessageFormatOptions options = plainOptions();
    options.highlightUrl = true;
    const std::string head = "{<Arial;10;clBlack}";
    const std::string tag = "<font color=\"Black\" face=\"Arial\" size=\"2\">";
    // The case with a quote shows that the quote ends the URL. The rest of the word stays outside
    // the href value, so it cannot close the attribute.
    const LinkCase cases[] = {
        {"see http://example.com/a now", "see <a href=\"http://example.com/a\">http://example.com/a</a> now"},
        {"at the end http://x.org", "at the end <a href=\"http://x.org\">http://x.org</a>"},
        {"http://x.org\r\nnext line", "<a href=\"http://x.org\">http://x.org</a>\r\nnext line"},
        {"two http://a.org and http://b.org",
         "two <a href=\"http://a.org\">http://a.org</a> and <a href=\"http://b.org\">http://b.org</a>"},
        {"secure https://secure.org here", "secure <a href=\"https://secure.org\">https://secure.org</a> here"},
        {"HTTPS://A.org then http://b.org", "<a href=\"HTTPS://A.org\">HTTPS://A.org</a> then <a href=\"http://b.org\">http://b.org</a>"},
        {"http://a.org https://b.org http://c.org",
         "<a href=\"http://a.org\">http://a.org</a> <a href=\"https://b.org\">https://b.org</a> <a href=\"http://c.org\">http://c.org</a>"},
        {"quote http://x.org/\"onclick=\"y", "quote <a href=\"http://x.org/\">http://x.org/</a>\"onclick=\"y"},
        {"&lt;http://x.org/a&gt; and \"http://y.org\"",
         "&lt;<a href=\"http://x.org/a\">http://x.org/a</a>&gt; and \"<a href=\"http://y.org\">http://y.org</a>\""},
        {"<HTTP://Upper.org>", "&lt;<a href=\"HTTP://Upper.org\">HTTP://Upper.org</a>&gt;"},
        {"bare http:// here", "bare <a href=\"http://\">http://</a> here"},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(FormatMessageHtml(options, head + c.text), tag + c.html + "</font>") << c.text;

    // The same options object with only the flag cleared gives plain text, so highlightUrl alone
    // decides linking.
    options.highlightUrl = false;
    EXPECT_EQ(FormatMessageHtml(options, head + "see http://example.com"), tag + "see http://example.com</font>");
}

// The link is closed when its segment ends, before the next segment's font tag opens. The tags are
// therefore nested as the formatter writes them.
TEST(FormatMessageHtml, LinkEndsWithItsSegment)
{
    MessageFormatOptions options = plainOptions();
    options.highlightUrl = true;
    EXPECT_EQ(FormatMessageHtml(options, "{<Arial;10;clBlack}go http://x.org{<Arial;10;clRed}red"),
              "<font color=\"Black\" face=\"Arial\" size=\"2\">go <a href=\"http://x.org\">http://x.org</a>"
              "<font color=\"Red\" face=\"Arial\" size=\"2\">red</font>");
}

// The temporary program folder is seeded with defaults, which give Emoticons/default with its list
// and pictures. m_folder is declared first, so it exists before SetUp asks for its path.
// m_options.emoticons points at m_list, so both live as long as the fixture.
class FormatWithEmoticons : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_list = core::LoadEmoticonList(m_folder.path(), "default");
        m_options = plainOptions();
        m_options.programFolder = m_folder.path();
        m_options.emoticonPack = "default";
        m_options.allowEmoticons = true;
        m_options.emoticons = &m_list;
    }
    // Builds the exact img tag the formatter writes: the picture's full path converted to UTF-8,
    // plus border "0".
    std::string image(const char* file) const
    {
        return "<img src=\"" + platform::ToUtf8(m_folder.file(QStringLiteral("Emoticons/default/") + file)) + "\" border=\"0\">";
    }
    // A fixed head is added to each text, so each result is the body inside the one font tag that
    // wrap adds.
    std::string format(const std::string& text) const { return FormatMessageHtml(m_options, "{<Arial;10;clBlack}" + text); }
    static std::string wrap(const std::string& html) { return "<font color=\"Black\" face=\"Arial\" size=\"2\">" + html + "</font>"; }

    testsupport::TempProgramFolder m_folder{testsupport::TempProgramFolder::Seed::Defaults};
    platform::StringList m_list;
    MessageFormatOptions m_options;
};

TEST_F(FormatWithEmoticons, CodesOfThePackBecomePictures)
{
    EXPECT_EQ(format("hi :) there"), wrap("hi " + image("smile.gif") + " there"));
    // Codes match without regard to case.
    EXPECT_EQ(format(":p:P"), wrap(image("tongue.gif") + image("tongue.gif")));
    EXPECT_EQ(format("(h)"), wrap(image("cool.gif")));
    // The longer code wins over the shorter one it contains.
    EXPECT_EQ(format(":'("), wrap(image("cry.gif")));
    EXPECT_EQ(format("|-)"), wrap(image("sleepy.gif")));
    EXPECT_EQ(format("no faces"), wrap("no faces"));
}

// Each list line starts with its code, up to the first blank. Formatting the code alone must give
// a picture and leave no trace of the code. The count of 19 makes a lost or extra line fail.
TEST_F(FormatWithEmoticons, EveryPictureOfTheRealPackExists)
{
    for (const std::string& line : m_list) {
        const std::string code = line.substr(0, line.find(' '));
        const std::string html = format(code);
        EXPECT_NE(html.find("<img src="), std::string::npos) << line;
        EXPECT_EQ(html.find(code), std::string::npos) << line;
    }
    EXPECT_EQ(m_list.count(), 19);
}

TEST_F(FormatWithEmoticons, OffOrMissingPictureLeavesText)
{
    // With smile.gif gone, only its code stays text while the wink still shows. The list itself is
    // unchanged, so the picture file is checked per message.
    ASSERT_TRUE(QFile::remove(m_folder.file("Emoticons/default/smile.gif")));
    EXPECT_EQ(format(":) ;)"), wrap(":) " + image("wink.gif")));
    m_options.allowEmoticons = false;
    EXPECT_EQ(format(";)"), wrap(";)"));
}

// Pictures kept across messages give what looking them up for each message gives, and follow
// a change of the list, the pack or the files.
TEST_F(FormatWithEmoticons, PicturesKeptAcrossMessagesFollowTheirSources)
{
    // Only cached carries the kept pictures. m_options looks the pictures up on every call, so
    // each pair compares a cached result with a fresh one.
    EmoticonPictures kept;
    MessageFormatOptions cached = m_options;
    cached.pictures = &kept;
    auto both = [&](const std::string& text) {
        return std::pair(FormatMessageHtml(m_options, "{<Arial;10;clBlack}" + text),
                         FormatMessageHtml(cached, "{<Arial;10;clBlack}" + text));
    };
    // The texts include escapes, runs of 5000 and 600 code characters, raw markup and an empty
    // message. Both paths must agree even on these.
    const std::vector<std::string> texts = {
        "hi :) there", ":p:P(h)", "&lt;) &gt;;) &#59;)", std::string(5000, ')') + ":)",
        "<img src=x onerror=1>:)", std::string(300, ':') + std::string(300, ')'), ""};
    for (const std::string& text : texts) {
        const auto [fresh, fromKept] = both(text);
        EXPECT_EQ(fresh, fromKept) << text.substr(0, 40);
    }
    // Another list: the kept pictures follow at once.
    platform::StringList other({":) heart.gif Heart"});
    m_options.emoticons = &other;
    cached.emoticons = &other;
    EXPECT_EQ(both(":)").second, wrap(image("heart.gif")));
    // Another pack that has no pictures: none.
    cached.emoticonPack = "missing";
    EXPECT_EQ(both(":)").second, wrap(":)"));
    cached.emoticonPack = "default";
    // A picture removed is seen once the pictures are looked at again.
    constexpr qint64 at = 1000;
    EXPECT_EQ(kept.of(cached, at).size(), 1u);
    ASSERT_TRUE(QFile::remove(m_folder.file("Emoticons/default/heart.gif")));
    EXPECT_EQ(kept.of(cached, at + EmoticonPictures::PictureCheckMs - 1).size(), 1u);
    EXPECT_TRUE(kept.of(cached, at + EmoticonPictures::PictureCheckMs).empty());
    // The uncached path sees the removed file at once, with no waiting period.
    EXPECT_EQ(both(":)").first, wrap(":)"));
}

TEST_F(FormatWithEmoticons, CodesWithAngleBracketsMatchTheirEscapedText)
{
    // "lonely" has no picture and " blank.gif" has an empty code. Matching of the other three
    // codes must go on around these broken lines. "&gt;:(" contains ":(", and the longer code
    // still wins.
    platform::StringList list({"&gt;:( angry.gif Angry", ":( sad.gif Sad", "<3 heart.gif Heart", "lonely", " blank.gif"});
    m_options.emoticons = &list;
    EXPECT_EQ(format("&gt;:( and &lt;3 and :("), wrap(image("angry.gif") + " and " + image("heart.gif") + " and " + image("sad.gif")));
    // A raw "<3" is escaped on receipt to "&lt;3", so it matches the same code as the typed
    // escape.
    EXPECT_EQ(format("<3"), wrap(image("heart.gif")));
}

// Codes not in a text are skipped by its bytes; that holds for ASCII text only: in other text
// a code matches characters that fold to its own (the Kelvin sign is a "k").
TEST_F(FormatWithEmoticons, CodesAreFoundInTextOfEveryKind)
{
    platform::StringList list({"(k) heart.gif Heart", ":) smile.gif Smile"});
    m_options.emoticons = &list;
    EXPECT_EQ(format("(K) :)"), wrap(image("heart.gif") + " " + image("smile.gif")));
    // The Kelvin sign folds to "k", so "(K)" in that character matches the code "(k)".
    EXPECT_EQ(format("(\u212A) and :)"), wrap(image("heart.gif") + " and " + image("smile.gif")));
    EXPECT_EQ(format("caf\u00e9 (k)"), wrap("caf\u00e9 " + image("heart.gif")));
    // Only pieces of codes appear here, so the text stays unchanged.
    EXPECT_EQ(format("k) (k :"), wrap("k) (k :"));
}

TEST_F(FormatWithEmoticons, CodesAreNotFoundInsideEscapedCharacters)
{
    // Typed "<)" and ">;)": the ";" of the escape is no wink.
    EXPECT_EQ(format("&lt;) &gt;;) &#59;) &amp;)"), wrap("&lt;) &gt;" + image("wink.gif") + " &#59;) &amp;)"));
    // A wink right after a letter still matches. Only a ";" that ends an escape is exempt, whether
    // named, numeric or "&amp;".
    EXPECT_EQ(format("a;)"), wrap("a" + image("wink.gif")));
}

// 250 smileys give 200 pictures. The 50 left over stay as text, so ">:):)" (the last img's ">"
// followed by codes) is found.
TEST_F(FormatWithEmoticons, PicturesPerMessageAreBounded)
{
    std::string text;
    for (int i = 0; i < 250; ++i)
        text += ":)";
    const std::string html = format(text);
    std::size_t pictures = 0;
    for (std::size_t at = html.find("<img "); at != std::string::npos; at = html.find("<img ", at + 1))
        ++pictures;
    EXPECT_EQ(pictures, 200u);
    EXPECT_NE(html.find(">:):)"), std::string::npos);
}

TEST_F(FormatWithEmoticons, LinksKeepTheirText)
{
    // The ":P" inside the URL stays as link text and in the href. Only the ":P" after the blank
    // becomes a picture.
    m_options.highlightUrl = true;
    EXPECT_EQ(format("http://x.org/:P :P"),
              wrap("<a href=\"http://x.org/:P\">http://x.org/:P</a> " + image("tongue.gif")));
}

// Message text, faces and colours are a peer's: none of them may bring markup of its own.
TEST_F(FormatWithEmoticons, HostileMarkupOnlyGivesTheFormattersTags)
{
    // Links are on so that URL handling runs on hostile text too.
    m_options.highlightUrl = true;
    const char* hostile[] = {
        "{<x\" onmouseover=\"alert(1);10;clRed}text",
        "{<Arial;10;cl\"><script>evil()</script>}text",
        "{<Arial;10;cl\" size=\"99}text",
        "{<Arial;10;clRed}<img src=\"http://evil/x.gif\"><a href=\"javascript:x\">y</a>",
        "{<Face :) http://evil.org/\";10;clRed}text :)",
        "{<Arial;10;clRed}http://a.org/<script>",
        "{<Arial;10;clRed}http://a.org/\"><b>x</b>",
        "{<Arial;10;clRed}&lt;script&gt;:)http://x.org\"&amp;",
        "{<Arial;10;clRed}a}{<b{<c;;}d}\"<>",
        "{<<font>;<8>;$>}x",
        "{<Arial;10;clRed}\"'\"' = > < ",
    };
    // ReadTags gives nullopt if any "<" fails to open a well-formed, double-quoted tag.
    // OnlyFormatterTags then demands the formatter's names with exactly their attribute lists. The
    // ASSERT stops at the first unreadable output, with the markup and HTML shown.
    for (const char* markup : hostile) {
        const std::string html = FormatMessageHtml(m_options, markup);
        const auto tags = ReadTags(html);
        ASSERT_TRUE(tags.has_value()) << markup << "\n" << html;
        EXPECT_TRUE(OnlyFormatterTags(*tags)) << markup << "\n" << html;
        EXPECT_EQ(html.find("<script"), std::string::npos) << html;
        EXPECT_EQ(html.find("<b>"), std::string::npos) << html;
    }
}

// Text before the first head is dropped. A head runs from "{<" to the next "}", so an inner "{<"
// belongs to the face ("b{<c"). A "}" outside a head is text. A "{<" never closed ends the
// message. Fields split at ";" and the colour is the last one, so "{<A;8}" has colour "8" as well
// as size "8", and missing fields are empty.
TEST(ParseMarkup, SplitsSegmentsAndHeads)
{
    struct Case {
        const char* markup;
        std::vector<MarkupSegment> segments;
    };
    const Case cases[] = {
        {"{<Verdana;10;$00804000}hi", {{"Verdana", "10", "$00804000", "hi"}}},
        {"{<A;8;clRed}a{<B;9;clBlue}", {{"A", "8", "clRed", "a"}, {"B", "9", "clBlue", ""}}},
        {"pre{<A;8;clRed}a}b", {{"A", "8", "clRed", "a}b"}}},
        {"{<A;8;x;clRed}a", {{"A", "8", "clRed", "a"}}},
        {"{<A;8}a", {{"A", "8", "8", "a"}}},
        {"{<A}a", {{"A", "", "", "a"}}},
        {"{<;;}a", {{"", "", "", "a"}}},
        {"{<A;8;clRed}a{<", {{"A", "8", "clRed", "a"}}},
        {"{<A;8;clRed}a{<b{<c}d", {{"A", "8", "clRed", "a"}, {"b{<c", "", "", "d"}}},
        {"nothing", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseMarkup(c.markup), c.segments) << c.markup;
}

// Named constants keep their names. Other values become "$" with eight upper-case hex digits.
TEST(ColorToString, NamesOrHexadecimal)
{
    EXPECT_EQ(ColorToString(platform::clRed), "clRed");
    EXPECT_EQ(ColorToString(platform::clBlack), "clBlack");
    EXPECT_EQ(ColorToString(platform::clWindowText), "clWindowText");
    EXPECT_EQ(ColorToString(8404992), "$00804000");
    EXPECT_EQ(ColorToString(0x00ABCDEF), "$00ABCDEF");
}

// Appends with the same face, size and colour merge into one segment. A change in any one of them
// opens a new head. The face "Ari;al}" is written as "Arial", which keeps the head parseable; the
// round trip checks this.
TEST(MarkupWriter, OpensASegmentOnEveryFontChange)
{
    MarkupWriter writer;
    writer.append("a", "Arial", 10, platform::clRed);
    writer.append("b", "Arial", 10, platform::clRed);
    writer.append("c", "Arial", 12, platform::clRed);
    writer.append("d", "Arial", 12, 0x00123456);
    writer.append("e", "Ari;al}", 12, 0x00123456);
    EXPECT_EQ(writer.markup(), "{<Arial;10;clRed}ab{<Arial;12;clRed}c{<Arial;12;$00123456}de");
    // What was written reads back as the same segments.
    EXPECT_EQ(ParseMarkup(writer.markup()),
              (std::vector<MarkupSegment>{{"Arial", "10", "clRed", "ab"}, {"Arial", "12", "clRed", "c"}, {"Arial", "12", "$00123456", "de"}}));
}

} // namespace
} // namespace conversations
