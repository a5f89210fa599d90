#include <gtest/gtest.h>

#include <array>
#include <optional>

#include <iconv.h>

#include "platform/text.h"

using namespace platform;

namespace {

// Conversions through iconv (the C library's own tables, independent of ours).
class Iconv {
public:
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
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string input = in;
        std::array<char, 64> out{};
        char* inPtr = input.data();
        char* outPtr = out.data();
        std::size_t inLeft = input.size();
        std::size_t outLeft = out.size();
        const std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
        if (rc == std::size_t(-1) || inLeft != 0)
            return std::nullopt;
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
    if (!u || u->size() != 2)
        return std::nullopt;
    return char16_t(static_cast<unsigned char>((*u)[0]) | (static_cast<unsigned char>((*u)[1]) << 8));
}

constexpr std::array<unsigned char, 5> kUndefined1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D};

bool undefinedIn1252(unsigned char b)
{
    for (unsigned char u : kUndefined1252)
        if (u == b)
            return true;
    return false;
}

} // namespace

TEST(Text, Cp1252AgreesWithIconvForEveryByte)
{
    for (int b = 0; b < 256; ++b) {
        const QString text = FromCp1252(std::string(1, char(b)));
        ASSERT_EQ(text.size(), 1);
        if (undefinedIn1252(static_cast<unsigned char>(b))) {
            EXPECT_EQ(text.at(0).unicode(), char16_t(b)) << "byte " << b; // the C1 control of the same value
            continue;
        }
        const auto expected = iconvByte("CP1252", static_cast<unsigned char>(b));
        ASSERT_TRUE(expected.has_value()) << "byte " << b;
        EXPECT_EQ(text.at(0).unicode(), *expected) << "byte " << b;
    }
}

// Every character cp1252 can write goes back to its byte, as iconv writes it; the bytes read
// back through DecodeText give the text again. Text with any other character stays UTF-8.
TEST(Text, Cp1252OrUtf8WritesCp1252WhereItCanAsIconvDoes)
{
    for (int b = 0x20; b < 256; ++b) {
        const std::string byte(1, char(b));
        const std::string text = DecodeText(byte);
        EXPECT_EQ(Cp1252OrUtf8(text), byte) << "byte " << b;
        if (!undefinedIn1252(static_cast<unsigned char>(b))) {
            EXPECT_EQ(Iconv("CP1252", "UTF-8").convert(text), byte) << "byte " << b;
        }
    }
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"secret", "secret"},
        {"p\xc3\xa4sswort", "p\xe4sswort"},
        {"\xe2\x82\xac\xc5\x93\xe2\x80\x93", "\x80\x9c\x96"},
        // One character beyond cp1252 keeps the whole text in UTF-8.
        {"p\xc3\xa4ss\xe4\xb8\xad", "p\xc3\xa4ss\xe4\xb8\xad"},
        {"\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0", "\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        // Hostile: bytes that are no UTF-8 stay as they are.
        {"caf\xe9", "caf\xe9"},
        {"a\xc3", "a\xc3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Cp1252OrUtf8(c.in), c.out) << c.in;
}

struct DecodeCase {
    std::string in;
    std::string out; // UTF-8
};

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, KeepsUtf8AndReadsAnythingElseAsCp1252)
{
    const auto& p = GetParam();
    EXPECT_EQ(DecodeText(p.in), p.out);
    EXPECT_TRUE(IsValidUtf8(DecodeText(p.in)));
    EXPECT_EQ(FromUtf8(p.in), QString::fromUtf8(p.out.data(), qsizetype(p.out.size())));
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeTextTest,
    ::testing::Values(
        DecodeCase{"", ""},
        DecodeCase{"plain ascii", "plain ascii"},
        DecodeCase{"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"}, // Привет
        DecodeCase{"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},                    // an emoji, four bytes
        DecodeCase{"caf\xe9 \x80", "caf\xc3\xa9 \xe2\x82\xac"},                // cp1252 é and €
        DecodeCase{"J\xfcrgen", "J\xc3\xbcrgen"},                              // a Latin-1 name
        DecodeCase{"\xc0\xaf", "\xc3\x80\xc2\xaf"},                            // an overlong '/' is not UTF-8
        DecodeCase{"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xe2\x82\xac"},            // a UTF-16 surrogate is not UTF-8
        DecodeCase{"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xe2\x82\xac\xe2\x82\xac"}, // past U+10FFFF
        DecodeCase{"ok \xe4\xbd", "ok \xc3\xa4\xc2\xbd"},                      // a character cut short
        DecodeCase{"\x81\x8d", "\xc2\x81\xc2\x8d"},                            // undefined cp1252 bytes keep their C1 value
        DecodeCase{std::string("a\0b", 3), std::string("a\0b", 3)}));

TEST(Text, Utf8RoundTripsThroughQString)
{
    const std::string mixed = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xce\x9a\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1, "
                              "\xe4\xbd\xa0\xe5\xa5\xbd, \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7, \xf0\x9f\x98\x80";
    const QString q = FromUtf8(mixed);
    EXPECT_EQ(q, QString::fromUtf8(mixed.c_str()));
    EXPECT_EQ(ToUtf8(q), mixed);
}

// A surrogate half without its partner has no UTF-8 form: it becomes U+FFFD, never '?', and
// nothing around it is lost.
TEST(Text, ALoneSurrogateBecomesTheReplacementCharacter)
{
    const std::string replacement = "\xef\xbf\xbd";
    const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
    const std::pair<QString, std::string> cases[] = {
        {QString(low), replacement},
        {QString(high), replacement},
        {QStringLiteral("a") + high + QStringLiteral("b"), "a" + replacement + "b"},
        {QString(low) + high, replacement + replacement}, // a pair in the wrong order
        {QString(high) + high + low, replacement + "\xf0\x9f\x98\x80"},
        {QStringLiteral("?") + high, "?" + replacement},
    };
    for (const auto& [text, utf8] : cases) {
        EXPECT_EQ(ToUtf8(text), utf8) << text.size() << " UTF-16 units";
        EXPECT_EQ(FromUtf8(ToUtf8(text)).size(), text.size()) << "one character for each";
    }
}

struct LengthCase {
    std::string s;
    std::size_t chars;
    std::size_t fit5; // bytes of the longest prefix of at most 5 bytes that ends on a character
    std::string left2;
};

class Utf8LengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8LengthTest, CountsAndCutsWholeCharacters)
{
    const auto& p = GetParam();
    EXPECT_EQ(Utf8Length(p.s), p.chars);
    EXPECT_EQ(Utf8FitBytes(p.s, 5).size(), p.fit5);
    EXPECT_EQ(std::string(Utf8Left(p.s, 2)), p.left2);
    EXPECT_EQ(Utf8FitBytes(p.s, p.s.size()), p.s);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf8LengthTest,
    ::testing::Values(
        LengthCase{"", 0, 0, ""},
        LengthCase{"abcdefg", 7, 5, "ab"},
        LengthCase{"\xd0\x96\xd0\x96\xd0\x96", 3, 4, "\xd0\x96\xd0\x96"},              // ЖЖЖ
        LengthCase{"ab\xe4\xbd\xa0\xe5\xa5\xbd", 4, 5, "ab"},                          // ab你好
        LengthCase{"abc\xe4\xbd\xa0", 4, 3, "ab"},                                     // the cut falls inside 你
        LengthCase{"a\xf0\x9f\x98\x80z", 3, 5, "a\xf0\x9f\x98\x80"},                   // an emoji whole
        LengthCase{"ab\xf0\x9f\x98\x80", 3, 2, "ab"},
        LengthCase{"\x80\x80\x80\x80\x80\x80", 6, 5, "\x80\x80"}));                    // stray bytes count one each

TEST(Text, CaseMappingIsUnicode)
{
    EXPECT_EQ(UpperCase("abc \xc3\xa9\xd0\xb6\xce\xb1"), "ABC \xc3\x89\xd0\x96\xce\x91"); // é ж α
    EXPECT_EQ(LowerCase("ABC \xc3\x89\xd0\x96\xce\x91"), "abc \xc3\xa9\xd0\xb6\xce\xb1");
    EXPECT_EQ(UpperCase("\xc3\x97"), "\xc3\x97"); // × has no case
    EXPECT_EQ(UpperCase(""), "");
    EXPECT_EQ(UpperCase("caf\xe9"), "CAF\xc3\x89"); // cp1252 input is decoded first
    // ASCII letters only: the length stays, so offsets found in it hold in the original.
    EXPECT_EQ(AsciiUpperCase("ab\xc4\xb1\xe9z"), "AB\xc4\xb1\xe9Z");
}

struct CompareCase {
    const char* a;
    const char* b;
    int sign;
};

class CompareTextTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTextTest, ComparesFoldedCharacters)
{
    const auto& p = GetParam();
    const int c = CompareText(p.a, p.b);
    EXPECT_EQ((c > 0) - (c < 0), p.sign) << p.a << " vs " << p.b;
    const int r = CompareText(p.b, p.a);
    EXPECT_EQ((r > 0) - (r < 0), -p.sign);
    EXPECT_EQ(SameText(p.a, p.b), p.sign == 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CompareTextTest,
    ::testing::Values(
        CompareCase{"IrcSettings", "IRCsettings", 0},
        CompareCase{"", "", 0},
        CompareCase{"abc", "ABD", -1},
        CompareCase{"ab", "abc", -1},
        CompareCase{"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", 0},            // Été / éTÉ
        CompareCase{"\xd0\x9c\xd0\xb8\xd1\x80", "\xd0\xbc\xd0\x98\xd0\xa0", 0}, // Мир / мИР
        CompareCase{"\xce\xa3\xce\xbf", "\xcf\x83\xce\x9f", 0},               // Σο / σΟ
        CompareCase{"z", "\xc3\xa0", -1},                                     // high letters after ASCII
        CompareCase{"a_", "Aa", -1}));                                        // '_' (0x5F) before 'a' once folded

TEST(Text, CompareTextSeesEmbeddedNul)
{
    EXPECT_FALSE(SameText(std::string_view("a\0b", 3), std::string_view("a\0c", 3)));
    EXPECT_TRUE(SameText(std::string_view("A\0b", 3), std::string_view("a\0B", 3)));
}

struct TrimCase {
    std::string in;
    std::string both;
    std::string left;
    std::string right;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesBytesUpToBlank)
{
    const auto& p = GetParam();
    EXPECT_EQ(Trim(p.in), p.both);
    EXPECT_EQ(TrimLeft(p.in), p.left);
    EXPECT_EQ(TrimRight(p.in), p.right);
}

INSTANTIATE_TEST_SUITE_P(Table, TrimTest,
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

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(CodePageTest, DecodesEveryByteAsIconvDoes)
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
        EXPECT_EQ(text.at(b).unicode(), expected.value_or(0xFFFD)) << p.codePage << " byte " << b;
    }
    EXPECT_LE(undefined, 20); // cp1253 leaves the most gaps (17)
}

INSTANTIATE_TEST_SUITE_P(Table, CodePageTest,
    ::testing::Values(CodePageCase{1250, "CP1250"}, CodePageCase{1251, "CP1251"}, CodePageCase{1253, "CP1253"},
                      CodePageCase{1254, "CP1254"}, CodePageCase{1257, "CP1257"}),
    [](const auto& info) { return "cp" + std::to_string(info.param.codePage); });

TEST(Text, CodePageSpotChecks)
{
    // Characters each code page is known for, independent of iconv.
    EXPECT_EQ(DecodeCodePage("\x8a\xb9", 1250), QString::fromUtf8("\u0160\u0105"));       // Š ą
    EXPECT_EQ(DecodeCodePage("\xc0\xff\xa8", 1251), QString::fromUtf8("\u0410\u044f\u0401")); // А я Ё
    EXPECT_EQ(DecodeCodePage("\xc1\xf9", 1253), QString::fromUtf8("\u0391\u03c9"));       // Α ω
    EXPECT_EQ(DecodeCodePage("\xaa", 1253), QString(QChar(0xFFFD)));                      // undefined
    EXPECT_EQ(DecodeCodePage("\xd0\xfd", 1254), QString::fromUtf8("\u011e\u0131"));       // Ğ ı
    EXPECT_EQ(DecodeCodePage("\xc0\xfe", 1257), QString::fromUtf8("\u0104\u017e"));       // Ą ž
    EXPECT_EQ(DecodeCodePage("ascii", 1251), QStringLiteral("ascii"));
    EXPECT_EQ(DecodeCodePage("", 1250), QString());
}

TEST(Text, OtherCodePagesReadAsCp1252)
{
    for (int cp : {0, 437, 1252, 65001})
        EXPECT_EQ(DecodeCodePage("\x80\xe9", cp), FromCp1252("\x80\xe9")) << cp;
}
