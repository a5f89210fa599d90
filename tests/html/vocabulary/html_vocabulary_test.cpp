/*
 * Tests the HTML vocabulary tables: tag, attribute and entity lookup, colour names and hex,
 * charset and code-page numbers, font-size scales and roman numerals. Tag codes run from HtmlSy to
 * WbrSy, and the end-tag codes form the range from HtmlEndSy up to LISy. The charset numbers that
 * CharsetFromContent returns are the inputs CodePageOfCharset takes.
 */
#include <gtest/gtest.h>

#include "html/vocabulary/html_vocabulary.h"

using namespace html;

// Start and end tags get different codes for the same name. A name that is not found, an empty
// name, or an end tag for a tag that has none all give CommandSy.
TEST(HtmlVocabulary, TagLookupSplitsStartAndEndCodes)
{
    EXPECT_EQ(LookupTag("HTML", false), HtmlSy);
    EXPECT_EQ(LookupTag("STYLE", false), StyleSy);
    EXPECT_EQ(LookupTag("STYLE", true), StyleEndSy);
    EXPECT_EQ(LookupTag("P", true), PEndSy);
    EXPECT_EQ(LookupTag("H", true), HeadingEndSy);
    EXPECT_EQ(LookupTag("LI", false), LISy);
    EXPECT_EQ(LookupTag("WBR", false), WbrSy);
    // Tags after the first fifty have no end tag.
    EXPECT_EQ(LookupTag("BR", true), CommandSy);
    EXPECT_EQ(LookupTag("LI", true), CommandSy);
    EXPECT_EQ(LookupTag("BLINK", false), CommandSy);
    EXPECT_EQ(LookupTag("", false), CommandSy);
    EXPECT_EQ(LookupTag("br", false), CommandSy); // names arrive upper-cased
}

TEST(HtmlVocabulary, EveryTagNameRoundTrips)
{
    // Every code from HtmlSy through WbrSy must have a name. Codes in the end range are looked up
    // with end set to true, so the name and end flag together must lead back to the same code.
    for (int code = HtmlSy; code <= WbrSy; ++code) {
        const auto sy = Symb(code);
        const std::string name(TagName(sy));
        ASSERT_FALSE(name.empty()) << code;
        const bool end = sy >= HtmlEndSy && sy < LISy;
        EXPECT_EQ(LookupTag(name, end), sy) << name;
    }
}

// Only some tags keep their attributes. End tags and the CommandSy and TextSy codes do not.
TEST(HtmlVocabulary, KeptAttributeTags)
{
    for (Symb sy : {BodySy, HeadingSy, PSy, BRSy, MetaSy, WrapSy, ImageSy, FontSy, BaseFontSy, AreaSy})
        EXPECT_TRUE(TagKeepsAttributes(sy)) << TagName(sy);
    for (Symb sy : {BSy, LISy, PreSy, CenterSy, StyleSy, PEndSy, CommandSy, TextSy})
        EXPECT_FALSE(TagKeepsAttributes(sy)) << int(sy);
}

TEST(HtmlVocabulary, AttributeLookup)
{
    EXPECT_EQ(LookupAttribute("HREF"), AttrSymb::Href);
    EXPECT_EQ(LookupAttribute("VALUE"), AttrSymb::Value);
    EXPECT_EQ(LookupAttribute("SELECTED"), AttrSymb::Selected);
    EXPECT_EQ(LookupAttribute("HTTP-EQUIV"), AttrSymb::HttpEquiv);
    EXPECT_EQ(LookupAttribute("NOWRAP"), AttrSymb::NoWrap);
    EXPECT_EQ(LookupAttribute("BORDER"), AttrSymb::Border);
    // Attributes missing from the table map to AttrSymb::Unknown.
    EXPECT_EQ(LookupAttribute("ONMOUSEOVER"), AttrSymb::Unknown);
}

TEST(HtmlVocabulary, EntitiesAreCaseSensitive)
{
    // hellip becomes three ASCII dots, and a wrong-case name such as AMP is not found.
    EXPECT_EQ(LookupEntity("amp"), "&");
    EXPECT_EQ(LookupEntity("trade"), "\xE2\x84\xA2");
    EXPECT_EQ(LookupEntity("hellip"), "...");
    // Replacements are UTF-8.
    EXPECT_EQ(LookupEntity("nbsp"), "\xC2\xA0");
    EXPECT_EQ(LookupEntity("copy"), "\xC2\xA9");
    EXPECT_EQ(LookupEntity("Eacute"), "\xC3\x89");
    EXPECT_EQ(LookupEntity("eacute"), "\xC3\xA9");
    EXPECT_EQ(LookupEntity("yuml"), "\xC3\xBF");
    EXPECT_EQ(LookupEntity("AMP"), std::nullopt);
    EXPECT_EQ(LookupEntity("foo"), std::nullopt);
}

struct ColorCase {
    const char* text;
    bool ok;
    platform::TColor color;
};

class ColorFromStringTest : public ::testing::TestWithParam<ColorCase> {};

// The colour is seeded with 0x12345678, so a failed parse must leave it unchanged. Colours are
// stored with red in the low byte, so #123456 becomes 0x563412. A hex value may omit the #, and #F
// reads as if zeros followed it, giving red F0.
TEST_P(ColorFromStringTest, ReadsNamesAndHex)
{
    const auto& p = GetParam();
    platform::TColor c = 0x12345678;
    EXPECT_EQ(ColorFromString(p.text, c), p.ok) << p.text;
    EXPECT_EQ(c, p.ok ? p.color : 0x12345678u) << p.text;
}

INSTANTIATE_TEST_SUITE_P(Table, ColorFromStringTest, ::testing::Values(
    ColorCase{"Navy", true, 0x800000},
    ColorCase{"NAVY", true, 0x800000},
    ColorCase{"red", true, 0x0000FF},
    ColorCase{"fuchsia", true, 0xFF00FF},
    ColorCase{"#FF0000", true, 0x0000FF},
    ColorCase{"FF0000", true, 0x0000FF},
    ColorCase{"ff0000", true, 0x0000FF},
    ColorCase{"#0000ff", true, 0xFF0000},
    ColorCase{"#123456", true, 0x563412},
    ColorCase{"#F", true, 0x0000F0},
    ColorCase{"#GG0000", false, 0},
    ColorCase{"", false, 0},
    ColorCase{"nocolour", false, 0}));

// windows-1251 and KOI8-R both give 204, ISO-8859-15 gives 0, and utf-8 gives no value.
TEST(HtmlVocabulary, CharsetFromMetaContent)
{
    EXPECT_EQ(CharsetFromContent("text/html; charset=windows-1251"), 204);
    EXPECT_EQ(CharsetFromContent("text/html; charset=ISO-8859-15"), 0);
    EXPECT_EQ(CharsetFromContent("text/html; charset=KOI8-R"), 204);
    EXPECT_EQ(CharsetFromContent("charset=windows-1250"), 238);
    EXPECT_EQ(CharsetFromContent("charset=iso-8859-9"), 162);
    EXPECT_EQ(CharsetFromContent("charset=windows-1257"), 186);
    EXPECT_EQ(CharsetFromContent("charset=utf-8"), std::nullopt);
}

// FontSizeIndex returns 0 for a size on neither scale, such as 11. 15 matches only with pre set,
// where it is index 5. For 8 with pre set, index 1 matches on the normal scale before index 2 on
// the PRE scale.
TEST(HtmlVocabulary, FontSizeScales)
{
    const int normal[] = {8, 10, 12, 14, 18, 24, 36};
    const int pre[] = {7, 8, 10, 12, 15, 20, 30};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_EQ(FontSizeForIndex(i, false), normal[i - 1]);
        EXPECT_EQ(FontSizeForIndex(i, true), pre[i - 1]);
        EXPECT_EQ(FontSizeIndex(normal[i - 1], false), i);
    }
    EXPECT_EQ(FontSizeIndex(11, false), 0);
    EXPECT_EQ(FontSizeIndex(15, false), 0);
    EXPECT_EQ(FontSizeIndex(15, true), 5);
    // For PRE, index 2 matches 10 on the normal scale before index 3 matches it on the PRE one.
    EXPECT_EQ(FontSizeIndex(10, true), 2);
    EXPECT_EQ(FontSizeIndex(8, true), 1);
}

// Upper and lower case come from the flag. The expectation for 25 is the numeral for 20, and 0
// gives an empty string.
TEST(HtmlVocabulary, RomanNumerals)
{
    const char* expected[] = {"i", "ii", "iii", "iv", "v", "vi", "vii", "viii", "ix", "x",
                              "xi", "xii", "xiii", "xiv", "xv", "xvi", "xvii", "xviii", "xix", "xx"};
    for (int n = 1; n <= 20; ++n)
        EXPECT_EQ(RomanNumeral(n, false), expected[n - 1]);
    EXPECT_EQ(RomanNumeral(14, true), "XIV");
    EXPECT_EQ(RomanNumeral(25, true), "XX");
    EXPECT_EQ(RomanNumeral(0, true), "");
}

// Charset 1 gets 1252, the same code page as 0.
TEST(HtmlVocabulary, CodePagesOfCharsets)
{
    EXPECT_EQ(CodePageOfCharset(0), 1252);
    EXPECT_EQ(CodePageOfCharset(204), 1251);
    EXPECT_EQ(CodePageOfCharset(238), 1250);
    EXPECT_EQ(CodePageOfCharset(161), 1253);
    EXPECT_EQ(CodePageOfCharset(162), 1254);
    EXPECT_EQ(CodePageOfCharset(186), 1257);
    EXPECT_EQ(CodePageOfCharset(1), 1252);
}
