/*
 * Checks the platform's cp1252 conversions, case folding, comparison, trimming and code-page
 * decoding against oracles separate from the code under test. The Iconv class wraps a C-library
 * conversion descriptor, so a byte or a BMP code unit can be converted by iconv's own tables;
 * iconvByte and utf16le build those one-unit inputs. cp1252 leaves five bytes undefined, and iconv
 * refuses them. The tests expect those bytes to map to the C1 control of the same value, so that
 * all 256 bytes round-trip. Parameterised tables cover comparison, trimming and the other Windows
 * code pages.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <iconv.h>

#include "platform/ansi.h"

using namespace platform;

namespace {

// Conversions through iconv (the C library's own tables, independent of ours).
class Iconv {
public:
    // iconv_open returns iconv_t(-1) for a name it does not know; the object keeps that value, and
    // convert then answers nullopt instead of the constructor failing.
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (m_cd != iconv_t(-1))
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // nullopt when iconv refuses the input.
    std::optional<std::string> convert(const std::string& in)
    {
        if (m_cd == iconv_t(-1))
            return std::nullopt;
        // Resets the shift state before each call, because one Iconv is reused for up to 65536
        // conversions in the basic-plane test.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // iconv takes non-const char**, so the input is copied into a string it may advance
        // through.
        std::string input = in;
        std::array<char, 64> out{};
        char* inPtr = input.data();
        char* outPtr = out.data();
        std::size_t inLeft = input.size();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // A refusal can be an iconv error (an invalid or unmappable sequence, or a full 64-byte
        // buffer) or input left unconsumed; both give nullopt.
        if (rc == std::size_t(-1) || inLeft != 0)
            return std::nullopt;
        // out.size() - outLeft is the number of bytes written; one UTF-16LE unit leaves outLeft at
        // 62, giving 2.
        return std::string(out.data(), out.size() - outLeft);
    }

private:
    iconv_t m_cd;
};

// The Unicode code unit iconv gives for one byte of a code page.
std::optional<char16_t> iconvByte(const char* codePage, unsigned char b)
{
    Iconv cd("UTF-16LE", codePage);
    const auto u = cd.convert(std::string(1, char(b)));
    // A byte that maps to one BMP character yields exactly two bytes; any other length is reported
    // as no mapping.
    if (!u || u->size() != 2)
        return std::nullopt;
    // Low byte first: the bytes 0xAC, 0x20 give U+20AC.
    return char16_t(static_cast<unsigned char>((*u)[0]) | (static_cast<unsigned char>((*u)[1]) << 8));
}

std::string utf16le(char16_t u)
{
    // Low byte then high byte, matching the "UTF-16LE" name given to iconv; U+20AC becomes
    // "\xAC\x20".
    return std::string{char(u & 0xFF), char(u >> 8)};
}

// The bytes iconv's CP1252 table refuses.
constexpr std::array<unsigned char, 5> kUndefined1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

bool undefinedIn1252(unsigned char b)
{
    for (unsigned char u : kUndefined1252)
        if (u == b)
            return true;
    return false;
}

} // namespace

TEST(Ansi, FromAnsiAgreesWithIconvForEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        const QString text = FromAnsi(std::string(1, char(b)));
        ASSERT_EQ(text.size(), 1);
        // iconv gives nothing for these bytes, so the expected unit is the byte value itself.
        if (undefinedIn1252(static_cast<unsigned char>(b))) {
            EXPECT_EQ(text.at(0).unicode(), char16_t(b)) << "byte " << b; // the C1 control of the same value
            continue;
        }
        const auto expected = iconvByte("CP1252", static_cast<unsigned char>(b));
        ASSERT_TRUE(expected.has_value()) << "byte " << b;
        EXPECT_EQ(text.at(0).unicode(), *expected) << "byte " << b;
    }
}

TEST(Ansi, EveryByteRoundTrips)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    const QString text = FromAnsi(all);
    EXPECT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
    // In cp1252, 0x80 is the euro sign and 0xE9 is é, which checks the table without iconv.
    EXPECT_EQ(FromAnsi("\x80 caf\xe9"), QString::fromUtf8("\u20ac caf\u00e9"));
}

TEST(Ansi, ToAnsiAgreesWithIconvOverTheBasicPlane)
{
    Iconv toCp1252("CP1252", "UTF-16LE");
    int mapped = 0;
    for (int u = 0; u < 0x10000; ++u) {
        // Lone surrogates are not valid UTF-16 input for iconv; they are checked in the next test.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue; // surrogates: below
        const std::string ours = ToAnsi(QString(QChar(char16_t(u))));
        ASSERT_EQ(ours.size(), 1u) << "U+" << std::hex << u;
        // The reverse of FromAnsi's C1 mapping: U+0081 must come back as byte 0x81.
        if (u < 0x100 && undefinedIn1252(static_cast<unsigned char>(u))) {
            EXPECT_EQ(static_cast<unsigned char>(ours[0]), u);
            ++mapped;
            continue;
        }
        const auto theirs = toCp1252.convert(utf16le(char16_t(u)));
        if (theirs) {
            EXPECT_EQ(ours, *theirs) << "U+" << std::hex << u;
            ++mapped;
        } else {
            // Any unit iconv cannot map must become exactly one '?'.
            EXPECT_EQ(ours, "?") << "U+" << std::hex << u;
        }
    }
    // Counts the units that land on a real byte; a total above 256 would mean some byte stands for
    // more than one character.
    EXPECT_EQ(mapped, 256); // exactly one character for every byte
}

TEST(Ansi, CharactersOutsideCp1252BecomeOneQuestionMarkEach)
{
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u0416b")), "a?b");                 // Cyrillic
    // U+1F600 is two QChars, a surrogate pair, yet it yields a single '?'.
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\U0001F600y")), "x?y");             // one surrogate pair
    EXPECT_EQ(ToAnsi(QString(QChar(char16_t(0xDC00)))), "?");                // a lone low surrogate
    EXPECT_EQ(ToAnsi(QString::fromUtf8("\u20ac\u2122\u0178")), "\x80\x99\x9f"); // € ™ Ÿ
}

TEST(Ansi, CaseFoldingFollowsUnicodeWithinCp1252)
{
    // Oracle: Qt's simple case mapping of the byte's character, kept when it stays in cp1252.
    for (int b = 0; b < 256; ++b) {
        const QChar ch = FromAnsi(std::string(1, char(b))).at(0);
        const std::string up = ToAnsi(QString(ch.toUpper()));
        const std::string low = ToAnsi(QString(ch.toLower()));
        // When the case-mapped character is outside cp1252, the byte is expected to stay. For
        // example, µ (0xB5) uppercases to Greek U+039C, which is not in cp1252, so it stays 0xB5;
        // ÿ (0xFF) uppercases to Ÿ, which is byte 0x9F.
        const char expectedUp = up == "?" ? char(b) : up[0];
        const char expectedLow = low == "?" ? char(b) : low[0];
        EXPECT_EQ(AnsiUpperChar(char(b)), expectedUp) << "byte " << b;
        EXPECT_EQ(AnsiLowerChar(char(b)), expectedLow) << "byte " << b;
    }
}

TEST(Ansi, CaseFoldingSpotChecks)
{
    // ß (0xDF) has no single-character uppercase, and µ's uppercase is not in cp1252, so both come
    // back unchanged.
    EXPECT_EQ(AnsiUpperCase("abc \xe9\xff\x9a\x9c\x9e\xdf\xb5"), "ABC \xc9\x9f\x8a\x8c\x8e\xdf\xb5");
    EXPECT_EQ(AnsiLowerCase("ABC \xc9\x9f\x8a\x8c\x8e\xd7"), "abc \xe9\xff\x9a\x9c\x9e\xd7"); // × stays
    EXPECT_EQ(AnsiUpperCase(""), "");
}

// sign is the expected sign of AnsiCompareText(a, b): -1, 0 or 1.
struct CompareCase {
    const char* a;
    const char* b;
    int sign;
};

class AnsiCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(AnsiCompareTest, ComparesFoldedBytes)
{
    const auto& p = GetParam();
    const int c = AnsiCompareText(p.a, p.b);
    // Only the sign is specified, so (c > 0) - (c < 0) reduces any magnitude to -1, 0 or 1; the
    // reversed call must give the opposite sign.
    EXPECT_EQ((c > 0) - (c < 0), p.sign) << p.a << " vs " << p.b;
    const int r = AnsiCompareText(p.b, p.a);
    EXPECT_EQ((r > 0) - (r < 0), -p.sign);
    EXPECT_EQ(AnsiSameText(p.a, p.b), p.sign == 0);
}

// The last case shows that comparison folds to lower case: '_' (0x5F) lies below 'a' (0x61) but
// above 'A' (0x41), so folding to upper case would order it the other way.
INSTANTIATE_TEST_SUITE_P(Table, AnsiCompareTest,
    ::testing::Values(
        CompareCase{"IrcSettings", "IRCsettings", 0},
        CompareCase{"", "", 0},
        CompareCase{"abc", "ABD", -1},
        CompareCase{"ab", "abc", -1},
        CompareCase{"\xc9t\xe9", "\xe9T\xc9", 0},     // Été / éTÉ
        CompareCase{"\x8a", "\x9a", 0},               // Š / š
        CompareCase{"z", "\xe0", -1},                 // high letters after ASCII
        CompareCase{"a_", "Aa", -1}));                // '_' (0x5F) before 'a' once folded

TEST(Ansi, CompareTextSeesEmbeddedNul)
{
    // The explicit length keeps the bytes after the NUL; a comparison that stopped at the NUL
    // would call the first pair equal.
    EXPECT_FALSE(AnsiSameText(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
    EXPECT_TRUE(AnsiSameText(std::string_view("A\0b", 3), std::string_view("a\0B", 3)));
}

struct TrimCase {
    std::string in;
    std::string both;
    std::string left;
    std::string right;
};

class AnsiTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(AnsiTrimTest, RemovesBytesUpToBlank)
{
    const auto& p = GetParam();
    EXPECT_EQ(Trim(p.in), p.both);
    EXPECT_EQ(TrimLeft(p.in), p.left);
    EXPECT_EQ(TrimRight(p.in), p.right);
}

// Trimming removes every byte up to 0x20, NUL included; 0x21, DEL (0x7F) and 0xA0 lie above that
// and are kept.
INSTANTIATE_TEST_SUITE_P(Table, AnsiTrimTest,
    ::testing::Values(
        TrimCase{"", "", "", ""},
        TrimCase{"   ", "", "", ""},
        TrimCase{" a b ", "a b", "a b ", " a b"},
        TrimCase{"\t\r\n x \x1f", "x", "x \x1f", "\t\r\n x"},
        TrimCase{std::string("\0a\0", 3), "a", std::string("a\0", 2), std::string("\0a", 2)},
        TrimCase{"\x7f" "a\xa0", "\x7f" "a\xa0", "\x7f" "a\xa0", "\x7f" "a\xa0"}, // DEL and no-break space stay
        TrimCase{"\x21!\x21", "\x21!\x21", "\x21!\x21", "\x21!\x21"}));

struct CodePageCase {
    int codePage;
    const char* iconvName;
};

class AnsiCodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(AnsiCodePageTest, DecodesEveryByteAsIconvDoes)
{
    const auto& p = GetParam();
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(char(b));
    const QString text = DecodeCodePage(all, p.codePage);
    ASSERT_EQ(text.size(), 256);
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        const auto expected = iconvByte(p.iconvName, static_cast<unsigned char>(b));
        if (!expected)
            ++undefined;
        // A byte iconv refuses is expected as U+FFFD.
        EXPECT_EQ(text.at(b).unicode(), expected.value_or(0xFFFD)) << p.codePage << " byte " << b;
    }
    // Caps the refusals, so a code page that iconv refuses entirely cannot pass.
    EXPECT_LE(undefined, 20); // cp1253 leaves the most gaps (17)
}

INSTANTIATE_TEST_SUITE_P(Table, AnsiCodePageTest,
    ::testing::Values(CodePageCase{1250, "CP1250"}, CodePageCase{1251, "CP1251"}, CodePageCase{1253, "CP1253"},
                      CodePageCase{1254, "CP1254"}, CodePageCase{1257, "CP1257"}),
    [](const auto& info) { return "cp" + std::to_string(info.param.codePage); });

TEST(Ansi, CodePageSpotChecks)
{
    // Characters each code page is known for, independent of iconv.
    EXPECT_EQ(DecodeCodePage("\x8a\xb9", 1250), QString::fromUtf8("\u0160\u0105"));       // Š ą
    EXPECT_EQ(DecodeCodePage("\xc0\xff\xa8", 1251), QString::fromUtf8("\u0410\u044f\u0401")); // А я Ё
    EXPECT_EQ(DecodeCodePage("\xc1\xf9", 1253), QString::fromUtf8("\u0391\u03c9"));       // Α ω
    EXPECT_EQ(DecodeCodePage("\xaa", 1253), QString(QChar(0xFFFD)));                      // undefined
    EXPECT_EQ(DecodeCodePage("\xd0\xfd", 1254), QString::fromUtf8("\u011e\u0131"));       // Ğ ı
    EXPECT_EQ(DecodeCodePage("\xc0\xfe", 1257), QString::fromUtf8("\u0104\u017e"));       // Ą ž
    EXPECT_EQ(DecodeCodePage("ascii", 1251), QStringLiteral("ascii"));
    // Empty input gives an empty QString.
    EXPECT_EQ(DecodeCodePage("", 1250), QString());
}

TEST(Ansi, OtherCodePagesReadAsCp1252)
{
    // Any code page outside the five decodes exactly as FromAnsi does, including 0, 437 and 65001.
    for (int cp : {0, 437, 1252, 65001})
        EXPECT_EQ(DecodeCodePage("\x80\xe9", cp), FromAnsi("\x80\xe9")) << cp;
}
