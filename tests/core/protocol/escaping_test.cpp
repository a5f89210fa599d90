/*
 * Tests the percent escaping of protocol text: each byte from 0x00 to 0x33 becomes a percent sign
 * and two upper-case hex digits, and every other byte is copied. Unescaping reverses this, also
 * reading lower-case digits and a one-digit tail, and a malformed escape raises a conversion
 * error.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "core/protocol/escaping.h"
#include "platform/exception.h"
#include "../util/printable.h"

using core::EscapeText;
using core::HexPairToInt;
using core::UnescapeText;

struct EscapeCase {
    std::string text;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << testsupport::printable(c.text);
}

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EscapesAndDecodesBack)
{
    const auto& c = GetParam();
    EXPECT_EQ(EscapeText(c.text), c.escaped);
    EXPECT_EQ(UnescapeText(c.escaped), c.text);
}

// The cases sit on both sides of the 0x33 limit: "3" (0x33) becomes %33 while "4" (0x34) and ":"
// (0x3A) stay, and in "0129" only the 9 (0x39) is copied.
INSTANTIATE_TEST_SUITE_P(Table, EscapeTest,
    ::testing::Values(
        EscapeCase{" ", "%20"},
        EscapeCase{"3", "%33"},
        EscapeCase{"4", "4"},
        EscapeCase{"%", "%25"},
        EscapeCase{":", ":"},
        EscapeCase{"", ""},
        EscapeCase{std::string("\0", 1), "%00"},
        EscapeCase{"0129", "%30%31%32" "9"},
        EscapeCase{"a b\r\n|", "a%20b%0D%0A|"},
        EscapeCase{"My Group!/", "My%20Group%21%2F"},
        EscapeCase{"\x80\xE9\xFF", "\x80\xE9\xFF"}));

TEST(Escape, EveryByteRoundTripsAndOnlyLowBytesAreEscaped)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const std::string escaped = EscapeText(all);
    // 0x00..0x33 take three bytes each, the other 204 bytes one.
    EXPECT_EQ(escaped.size(), 0x34u * 3 + (256 - 0x34));
    EXPECT_EQ(UnescapeText(escaped), all);
    // Checking each byte alone pins the limit exactly: 0x33 must take three bytes and 0x34 one.
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(EscapeText(one).size(), b <= 0x33 ? 3u : 1u) << b;
        EXPECT_EQ(UnescapeText(EscapeText(one)), one) << b;
    }
}

TEST(Unescape, AcceptsLowerCaseAndShortTail)
{
    EXPECT_EQ(UnescapeText("%2f%2F"), "//");
    EXPECT_EQ(UnescapeText("%e9"), "\xE9");
    // A percent sign and one digit at the end decode to that single byte.
    EXPECT_EQ(UnescapeText("ab%4"), std::string("ab\x04"));
    // Bytes after the two digits are copied.
    EXPECT_EQ(UnescapeText("%414"), "A4");
}

struct BadEscapeCase {
    const char* text;
    const char* message;
};

void PrintTo(const BadEscapeCase& c, std::ostream* os)
{
    *os << testsupport::printable(c.text);
}

class UnescapeErrorTest : public ::testing::TestWithParam<BadEscapeCase> {};

TEST_P(UnescapeErrorTest, RaisesConvertError)
{
    const auto& c = GetParam();
    // If UnescapeText returns instead of throwing, FAIL marks the case; the message quotes, behind
    // a '$', the digits read after the percent sign, even when none are left as in "ab%".
    try {
        UnescapeText(c.text);
        FAIL() << c.text;
    } catch (const platform::EConvertError& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

// A non-hex digit in either place, a sign or a blank all fail, as does a percent sign at the very
// end; "%g" shows that a one-digit tail must still be hex.
INSTANTIATE_TEST_SUITE_P(Table, UnescapeErrorTest,
    ::testing::Values(
        BadEscapeCase{"%zz", "'$zz' is not a valid integer value"},
        BadEscapeCase{"ab%", "'$' is not a valid integer value"},
        BadEscapeCase{"%4g", "'$4g' is not a valid integer value"},
        BadEscapeCase{"%-1", "'$-1' is not a valid integer value"},
        BadEscapeCase{"% 1", "'$ 1' is not a valid integer value"},
        BadEscapeCase{"%g", "'$g' is not a valid integer value"}));

TEST(HexPairToInt, ReadsHexadecimal)
{
    EXPECT_EQ(HexPairToInt("0"), 0);
    EXPECT_EQ(HexPairToInt("ff"), 255);
    EXPECT_EQ(HexPairToInt("Ab"), 0xAB);
    // An empty string holds no digit and throws instead of giving 0.
    EXPECT_THROW(HexPairToInt(""), platform::EConvertError);
}
