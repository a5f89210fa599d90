/*
 * Checks the core string helpers against tables of expected results. It covers three ways of
 * splitting text by a delimiter, a string array that throws on bad indexes, lookup in "key:value"
 * lines, hex text to a 32-bit integer, colour values to hex text, and ordering entries by the
 * length of their first blank-separated word. The parameterised suites run each table row as its
 * own test. Errors are checked by their exception type and their exact message text.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "core/util/string_helpers.h"
#include "platform/exception.h"
#include "printable.h"

using namespace core;
using Strings = std::vector<std::string>;

// One table row. ExplodeString must give exploded, and SplitToList and SplitToArray must both give
// split. Per the rows, split drops one trailing empty piece but never the only piece: "a,," gives
// {"a", ""} and "" gives {""}.
struct SplitCase {
    const char* text;
    const char* delimiter;
    Strings exploded;
    Strings split;
};

// gtest calls this overload to name a failing row, and only the two inputs are shown.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << testsupport::printable(c.text) << " by " << testsupport::printable(c.delimiter);
}

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, ExplodeKeepsTrailingEmptyPieceSplitDoesNot)
{
    const auto& c = GetParam();
    EXPECT_EQ(ExplodeString(c.text, c.delimiter), c.exploded);
    EXPECT_EQ(SplitToList(c.text, c.delimiter), c.split);
    const TStringArray array = SplitToArray(c.text, c.delimiter);
    // The ASSERT stops the test before the loop if the count differs, so Get is never called past
    // the end of a short array.
    ASSERT_EQ(array.Count(), static_cast<int>(c.split.size()));
    for (int i = 0; i < array.Count(); ++i)
        EXPECT_EQ(array.Get(i), c.split[static_cast<std::size_t>(i)]);
}

// Delimiters are matched from the left. In "a:::b" the first two colons split the text, which
// leaves ":b".
INSTANTIATE_TEST_SUITE_P(Table, SplitTest,
    ::testing::Values(
        SplitCase{"", ",", {""}, {""}},
        SplitCase{"a", ",", {"a"}, {"a"}},
        SplitCase{"a,", ",", {"a", ""}, {"a"}},
        SplitCase{",", ",", {"", ""}, {""}},
        SplitCase{"a,,b", ",", {"a", "", "b"}, {"a", "", "b"}},
        SplitCase{",a", ",", {"", "a"}, {"", "a"}},
        SplitCase{"a,,", ",", {"a", "", ""}, {"a", ""}},
        // Two-character delimiter; a lone ":" is not a delimiter.
        SplitCase{"a::b:c::", "::", {"a", "b:c", ""}, {"a", "b:c"}},
        SplitCase{"a:::b", "::", {"a", ":b"}, {"a", ":b"}},
        // An empty delimiter never occurs: the whole text is one piece.
        SplitCase{"a,b", "", {"a,b"}, {"a,b"}},
        SplitCase{"", "", {""}, {""}}));

TEST(StringArray, AddsAndRaisesOnBadIndex)
{
    TStringArray array;
    EXPECT_EQ(array.Count(), 0);
    array.Add("one");
    array.Add("");
    ASSERT_EQ(array.Count(), 2);
    EXPECT_EQ(array.Get(0), "one");
    EXPECT_EQ(array.Get(1), "");
    // try/catch is used instead of EXPECT_THROW so that the message can be compared. FAIL runs
    // only if Get returns, and the message carries the bad index.
    try {
        array.Get(2);
        FAIL();
    } catch (const platform::EListError& e) {
        EXPECT_EQ(e.message(), "List index out of bounds (2)");
    }
    EXPECT_THROW(array.Get(-1), platform::EListError);
}

TEST(KeyLines, LooksUpKeysExactly)
{
    const Strings lines = {"no colon here", "name:Bob", "Email:a:b:c", "email:lower", "name:second",
                           ":empty key"};
    // Only the first matching line counts, so the later "name:second" is never found.
    EXPECT_EQ(IndexOfKey("name", lines), 1);
    EXPECT_EQ(ValueOfKey("name", lines), "Bob");
    // Value keeps every colon after the first.
    EXPECT_EQ(ValueOfKey("Email", lines), "a:b:c");
    // Case matters.
    EXPECT_EQ(IndexOfKey("NAME", lines), -1);
    EXPECT_EQ(IndexOfKey("email", lines), 3);
    EXPECT_EQ(IndexOfKey("missing", lines), -1);
    EXPECT_EQ(ValueOfKey("missing", lines), "");
    // A line without a colon has no key at all.
    EXPECT_EQ(IndexOfKey("no colon here", lines), -1);
    // ":empty key" has an empty text before its colon, so an empty key matches it at index 5.
    EXPECT_EQ(IndexOfKey("", lines), 5);
    EXPECT_EQ(IndexOfKey("name", {}), -1);
}

struct HexCase {
    const char* text;
    std::int32_t value;
};

void PrintTo(const HexCase& c, std::ostream* os)
{
    *os << c.text;
}

class HexToIntTest : public ::testing::TestWithParam<HexCase> {};

TEST_P(HexToIntTest, ConvertsLikeThePlatform)
{
    EXPECT_EQ(HexToInt(GetParam().text), GetParam().value);
}

// Eight F digits wrap to -1 as a 32-bit two's complement value. Leading zeros beyond eight digits
// are accepted, as "000000000001" shows.
INSTANTIATE_TEST_SUITE_P(Table, HexToIntTest,
    ::testing::Values(
        HexCase{"0", 0}, HexCase{"FF0000", 0xFF0000}, HexCase{"ff0000", 0xFF0000},
        HexCase{"7FFFFFFF", 0x7FFFFFFF}, HexCase{"FFFFFFFF", -1},
        HexCase{"000000000001", 1}, HexCase{"aBcD", 0xABCD}));

TEST(HexToInt, RejectsBadTexts)
{
    // Rejected inputs: empty text, a non-hex digit, surrounding blanks, a sign, a "$" or "0x"
    // prefix, and "100000000", which needs more than 32 bits.
    for (const char* bad : {"", "G", "12 ", " 12", "-1", "+1", "$1", "100000000", "0x1"}) {
        try {
            HexToInt(bad);
            FAIL() << bad;
        } catch (const platform::EConvertError& e) {
            // The message puts a '$' in front of the text, so the input "$1" is reported as '$$1'.
            EXPECT_EQ(e.message(), "'$" + std::string(bad) + "' is not a valid integer value");
        }
    }
}

TEST(ColorToHex, WritesRedGreenBlue)
{
    // The low byte is written first. 0x00123456 gives "563412" because the bytes 56, 34 and 12 are
    // read from the bottom up.
    EXPECT_EQ(ColorToHex(0x000000FF), "FF0000");
    EXPECT_EQ(ColorToHex(0x0000FF00), "00FF00");
    EXPECT_EQ(ColorToHex(0x00FF0000), "0000FF");
    EXPECT_EQ(ColorToHex(0x00123456), "563412");
    EXPECT_EQ(ColorToHex(0), "000000");
    // The top byte is not part of the colour text.
    EXPECT_EQ(ColorToHex(0xFF0A0B0C), "0C0B0A");
    // And HexToInt reads the text back as RRGGBB.
    EXPECT_EQ(HexToInt(ColorToHex(0x00123456)), 0x563412);
}

TEST(FirstWordLength, ComparesAndSortsLongerFirst)
{
    // The first word is the text before the first blank. ":-))" has length 4 and ":)" has length
    // 2, and -1 means the first argument sorts first.
    EXPECT_EQ(CompareFirstWordLength(":-)) a b", ":) a b"), -1);
    EXPECT_EQ(CompareFirstWordLength(":) a b", ":-)) a b"), 1);
    EXPECT_EQ(CompareFirstWordLength(":( a", ":) b"), 0);
    // No blank: empty first word, however long the entry.
    EXPECT_EQ(CompareFirstWordLength("longwordwithoutblank", "a b"), 1);
    EXPECT_EQ(CompareFirstWordLength("", "nospace"), 0);

    const Strings list = {":) smile.gif Smile", ":-)) big.gif Big"};
    // This overload compares list[i] with list[j], and an index outside the list throws
    // EListError.
    EXPECT_EQ(CompareFirstWordLength(list, 0, 1), 1);
    EXPECT_EQ(CompareFirstWordLength(list, 1, 0), -1);
    EXPECT_THROW(CompareFirstWordLength(list, 0, 2), platform::EListError);

    Strings lines = {":) s.gif S", ":-) s2.gif S2", "x", ":-)) b.gif B", ":( f.gif F", ":D d.gif D"};
    // Longer first words come first. The entries of length 2 stay in their input order, and "x"
    // has no blank, so its empty first word puts it last.
    SortByFirstWordLength(lines);
    const Strings expected = {":-)) b.gif B", ":-) s2.gif S2", ":) s.gif S", ":( f.gif F",
                              ":D d.gif D", "x"};
    EXPECT_EQ(lines, expected);
}
