/*
 * Checks the skin script reader from the outside. Each table case is written to a temporary file
 * and read with Parse, and its error lines and entries are compared with what the case expects.
 * Count stays 0 until Parse runs, and a script with a bad line gives its errors and no entries.
 * Separate tests cover integer lookup, the error raised for a file that cannot be opened, and how
 * SplitString cuts text into pieces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include "core/skin/conf_file.h"
#include "platform/exception.h"

using core::SplitString;
using core::TConfFile;

namespace {

// One entry a script should produce. keys lists each key and value pair in script order,
// duplicates included, and matches EntryKeys one to one.
struct ExpectedEntry {
    std::string name;
    std::string value;
    std::vector<std::pair<std::string, std::string>> keys;
};

// A table row. errors holds the exact lines Parse must return and entries holds what must be read.
// Every row with errors has no entries, since a failing script yields none.
struct ParseCase {
    const char* title;
    std::string script;
    std::vector<std::string> errors;
    std::vector<ExpectedEntry> entries;
};

// Lets gtest print a case by its title, instead of as raw bytes, when an assertion fails.
std::ostream& operator<<(std::ostream& os, const ParseCase& c)
{
    return os << c.title;
}

// Tail of every parse error. Each full message is "Parse error on line N" plus this, with N
// counted from 1 over the file's own lines, not over statements.
const std::string kErr = ": uncommnted code must end with a ';'";

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, MakesTheEntriesOrTheErrors)
{
    const ParseCase& c = GetParam();
    QTemporaryDir dir;
    // Each case gets its own directory, which is removed when dir goes out of scope, so no case
    // sees another's file.
    const QString path = dir.filePath(QStringLiteral("script.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written raw, so the case's own line ends (\n, \r\n or a lone \r) reach the reader unchanged.
    f.write(c.script.data(), qint64(c.script.size()));
    f.close();

    TConfFile conf(path);
    EXPECT_EQ(conf.Count(), 0); // nothing read before Parse
    const platform::StringList errors = conf.Parse();
    EXPECT_EQ(errors.lines(), c.errors);
    ASSERT_EQ(conf.Count(), int(c.entries.size()));
    for (int i = 0; i < conf.Count(); ++i) {
        const ExpectedEntry& want = c.entries[std::size_t(i)];
        EXPECT_EQ(conf.EntryName(i), want.name) << "entry " << i;
        EXPECT_EQ(conf.EntryValue(i), want.value) << "entry " << i;
        const platform::StringList keys = conf.EntryKeys(i);
        ASSERT_EQ(keys.count(), int(want.keys.size())) << "entry " << i;
        for (int k = 0; k < keys.count(); ++k) {
            EXPECT_EQ(keys.at(k), want.keys[std::size_t(k)].first);
            // Seeded so that a lookup which leaves value untouched shows up as a mismatch.
            std::string value = "unchanged";
            conf.ValueOf(i, want.keys[std::size_t(k)].first, value);
            // ValueOf finds the first key of that name.
            for (const auto& [key, v] : want.keys)
                if (key == want.keys[std::size_t(k)].first) {
                    // For width 1 followed by width 2, both lookups of width expect 1, the value
                    // of the first pair with that key.
                    EXPECT_EQ(value, v);
                    break;
                }
        }
    }
}

// The rows pin down these rules. A line loses its leading blanks and its // tail, and lines then
// join with nothing between. ';' ends a statement, and the text before the first '::' is the name.
// Each '::' part splits at its first blank into key and value, and a part with no blank gets an
// empty key. Without '::', the first blank splits name from value. A line of only blanks, or any
// code not ending in ';', is an error, but an empty line is not. An empty or comment-only file
// still yields one empty entry.
INSTANTIATE_TEST_SUITE_P(Table, ParseTest, ::testing::Values(
    ParseCase{"EmptyFile", "", {}, {{"", "", {}}}},
    ParseCase{"OnlyCommentsAndEmptyLines", "// a comment\r\n\r\n//another\r\n", {}, {{"", "", {}}}},
    ParseCase{"BlankLineIsCodeWithoutSemicolon", "property::name position;\r\n   \r\n",
              {"Parse error on line 2" + kErr}, {}},
    ParseCase{"DefinedWithKeys", "// skin\ndefined::name Avatar::align alclient;\n", {},
              {{"defined", "", {{"name", "Avatar"}, {"align", "alclient"}}}}},
    ParseCase{"CommentAfterCode", "defined::name A; // fine\ndefined::name B // missing\n",
              {"Parse error on line 2" + kErr}, {}},
    ParseCase{"StatementsSplitAcrossLines",
              "defined::name A;defined\n  ::name B::width 12;\r\nplain value with blanks;",
              {},
              {{"defined", "", {{"name", "A"}}},
               {"defined", "", {{"name", "B"}, {"width", "12"}}},
               {"plain", "value with blanks", {}}}},
    ParseCase{"LinesJoinWithNothingBetween", "x y;defined::name\n B;", {},
              {{"x", "y", {}}, {"defined", "", {{"", "nameB"}}}}},
    ParseCase{"BlankBeforeFirstColonsStaysInName", "defined ::name X::caption Hello  world ;", {},
              {{"defined ", "", {{"name", "X"}, {"caption", "Hello  world "}}}}},
    ParseCase{"PartWithoutBlankHasEmptyKey", "defined::Lonely::name Y;single;", {},
              {{"defined", "", {{"", "Lonely"}, {"name", "Y"}}}, {"", "single", {}}}},
    ParseCase{"FirstOfTwoEqualKeysWins", "defined::name A::width 1::width 2;", {},
              {{"defined", "", {{"name", "A"}, {"width", "1"}, {"width", "2"}}}}},
    ParseCase{"ThreeBadLinesThreeErrorsInOrder",
              "one\r\ndefined::name A;\r\ntwo // comment\r\n\r\n three\r\n",
              {"Parse error on line 1" + kErr, "Parse error on line 3" + kErr, "Parse error on line 5" + kErr},
              {}},
    ParseCase{"CrOnlyLineEnds", "a b;\rc d;\r", {}, {{"a", "b", {}}, {"c", "d", {}}}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.title); });

} // namespace

// IntValueOf gives 0 for a key the entry lacks, with keys matched case-sensitively. It raises
// EConvertError for text that is not a number, and an entry index past Count raises EListError.
TEST(ConfFile, IntValueOfConvertsOrRaises)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("property::name alphablend::value 200::left abc;");
    f.close();
    TConfFile conf(path);
    // An empty error list here means the script read into a single entry, which is why index 1
    // raises below.
    ASSERT_TRUE(conf.Parse().empty());
    EXPECT_EQ(conf.IntValueOf(0, "value"), 200);
    EXPECT_EQ(conf.IntValueOf(0, "Value"), 0); // keys are case-sensitive
    EXPECT_THROW(conf.IntValueOf(0, "left"), platform::EConvertError);
    EXPECT_THROW(conf.EntryName(1), platform::EListError);
}

TEST(ConfFile, MissingFileRaisesTheFileError)
{
    // Constructing with a bad path succeeds; the failure only surfaces as EFOpenError when Parse
    // opens the file.
    TConfFile conf(QStringLiteral("/nonexistent/skin/script.txt"));
    EXPECT_THROW(conf.Parse(), platform::EFOpenError);
}

TEST(SplitString, Pieces)
{
    // Empty pieces between separators are kept, but a trailing separator adds nothing. So "" and
    // ";" both give one empty piece, and "a;b;" gives two pieces.
    EXPECT_EQ(SplitString("", ";").lines(), std::vector<std::string>{""});
    EXPECT_EQ(SplitString(";", ";").lines(), std::vector<std::string>{""});
    EXPECT_EQ(SplitString("a;b;", ";").lines(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SplitString("a;;b", ";").lines(), (std::vector<std::string>{"a", "", "b"}));
    // The separator may be several characters long.
    EXPECT_EQ(SplitString("x::y::", "::").lines(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(SplitString("no separator", ";").lines(), std::vector<std::string>{"no separator"});
}
