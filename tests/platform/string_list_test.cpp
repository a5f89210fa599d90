/*
 * Tests StringList as an ordered list of byte-string lines. setText splits text at CR LF, a lone
 * LF or a lone CR, and text() joins the lines with CR LF after every one. Lookups ignore case
 * unless switched off. A sorted list keeps that folded order on add, find and setValue, applies a
 * duplicates policy, and rejects placed writes. Name=value helpers work on the first "=". Files
 * load line by line through the same decoding as DecodedLines, save as raw bytes, and report open
 * and create failures as exceptions.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/exception.h"
#include "platform/decoded_lines.h"
#include "platform/string_list.h"
#include "support/temp_program_folder.h"

using platform::EListError;
using platform::StringList;
using Lines = std::vector<std::string>;

struct TextCase {
    const char* name;
    std::string text;
    Lines lines;
};

class StringListTextTest : public ::testing::TestWithParam<TextCase> {};

// Each TextCase row runs as its own test, with the text split by setText and compared line for
// line.
TEST_P(StringListTextTest, SetTextCutsAtAnyLineEnd)
{
    StringList list;
    list.setText(GetParam().text);
    EXPECT_EQ(list.lines(), GetParam().lines);
}

// The name lambda turns each row's name into the test's suffix, so row names must be unique
// identifiers. By the rows, only CR directly followed by LF is one end: "a\n\rb" gives an empty
// middle line. A final end adds no extra empty line, so "\n" alone is one empty line.
INSTANTIATE_TEST_SUITE_P(Table, StringListTextTest,
    ::testing::Values(
        TextCase{"Empty", "", {}},
        TextCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
        TextCase{"Lf", "a\nb\n", {"a", "b"}},
        TextCase{"Cr", "a\rb\r", {"a", "b"}},
        TextCase{"Mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        TextCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
        TextCase{"EmptyLinesKept", "\r\n\r\nx\n\n", {"", "", "x", ""}},
        TextCase{"LfCrIsTwoEnds", "a\n\rb", {"a", "", "b"}},
        TextCase{"LoneLineEnd", "\n", {""}},
        TextCase{"BlanksKept", "  a b  \r\n", {"  a b  "}},
        TextCase{"HighBytes", "caf\xe9=\x80\r\n", {"caf\xe9=\x80"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringList, TextEndsEveryLineWithCrLf)
{
    // text() puts CR LF after the last line too, so "a", "", "b" gives three ends and an empty
    // list gives "". Feeding that text back to setText returns the same lines.
    StringList list(Lines{"a", "", "b"});
    EXPECT_EQ(list.text(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(StringList().text(), "");
    StringList back;
    back.setText(list.text());
    EXPECT_EQ(back, list);
}

TEST(StringList, IndexOfIgnoresCaseAndFindsTheFirst)
{
    StringList list(Lines{"Alpha", "beta", "BETA", "\xc9t\xe9"}); // Été
    // indexOf needs a whole-line match, ignoring case, and returns the first one, so "BETA" finds
    // "beta" at 1. A prefix such as "bet" gives -1.
    EXPECT_EQ(list.indexOf("BETA"), 1);
    EXPECT_EQ(list.indexOf("alpha"), 0);
    EXPECT_EQ(list.indexOf("\xe9T\xc9"), 3); // éTÉ: cp1252 folding
    EXPECT_EQ(list.indexOf("gamma"), -1);
    EXPECT_EQ(list.indexOf("bet"), -1);
    // Once case-sensitive, only exact bytes match, so "BETA" now lands on index 2 and "alpha" is
    // lost.
    list.setCaseSensitive(true);
    EXPECT_EQ(list.indexOf("BETA"), 2);
    EXPECT_EQ(list.indexOf("alpha"), -1);
}

TEST(StringList, SortedAddKeepsCaseInsensitiveOrder)
{
    StringList list;
    list.setSorted(true);
    // Each add goes to its folded position, not to the end, so the insertion order here does not
    // show in the result.
    for (const char* s : {"delta", "Bravo", "alpha", "Charlie", "\xc0nne", "zulu"})
        list.add(s);
    // 0xC0 (À) folds to 0xE0, which sorts after every ASCII letter.
    EXPECT_EQ(list.lines(), (Lines{"alpha", "Bravo", "Charlie", "delta", "zulu", "\xc0nne"}));
    int index = -1;
    EXPECT_TRUE(list.find("CHARLIE", index));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(list.find("c", index));
    EXPECT_EQ(index, 2); // where "c" would go
    EXPECT_EQ(list.indexOf("ZULU"), 4);
    EXPECT_EQ(list.indexOf("\xe0NNE"), 5);
}

TEST(StringList, DuplicatesPolicy)
{
    StringList ignore;
    ignore.setSorted(true);
    // Under the default policy, add returns where the line went: "b" at 0, then "a" at 0, which
    // pushes "b" to 1. "B" folds equal to "b", so nothing is added and the existing index 1 comes
    // back.
    EXPECT_EQ(ignore.add("b"), 0);
    EXPECT_EQ(ignore.add("a"), 0);
    EXPECT_EQ(ignore.add("B"), 1); // already there: index of the existing line
    EXPECT_EQ(ignore.lines(), (Lines{"a", "b"}));

    StringList accept;
    accept.setSorted(true);
    accept.setDuplicates(StringList::Duplicates::Accept);
    accept.add("b");
    accept.add("a");
    // With Accept, an equal line goes after the existing equals, index 2, while indexOf still
    // reports the first equal line, index 1.
    EXPECT_EQ(accept.add("B"), 2); // after the equal line
    EXPECT_EQ(accept.lines(), (Lines{"a", "b", "B"}));
    EXPECT_EQ(accept.indexOf("B"), 1); // the first equal line

    StringList error;
    error.setSorted(true);
    error.setDuplicates(StringList::Duplicates::Error);
    error.add("x");
    // With Error, the folded duplicate throws EListError and the list keeps its one line.
    try {
        error.add("X");
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "String list does not allow duplicates");
    }
    EXPECT_EQ(error.count(), 1);

    // An unsorted list takes anything.
    StringList plain;
    // The duplicates policy applies only to sorted adds, so an unsorted list takes the same line
    // twice.
    plain.add("x");
    plain.add("x");
    EXPECT_EQ(plain.count(), 2);
}

TEST(StringList, SwitchingSortingOnSortsAndForbidsPlacedWrites)
{
    StringList list(Lines{"c", "A", "b"});
    // Turning sorting on sorts the lines already there. While sorted, insert and set throw because
    // they could break the order; after sorting is off they work again.
    list.setSorted(true);
    EXPECT_EQ(list.lines(), (Lines{"A", "b", "c"}));
    EXPECT_THROW(list.insert(0, "z"), EListError);
    EXPECT_THROW(list.set(0, "z"), EListError);
    list.setSorted(false);
    list.insert(0, "z");
    // set replaces in place: after inserting "z" at 0, index 1 holds "A", which becomes "y".
    list.set(1, "y");
    EXPECT_EQ(list.lines(), (Lines{"z", "y", "b", "c"}));
}

TEST(StringList, IndexErrors)
{
    StringList list(Lines{"a"});
    // Out-of-range access throws EListError, and the message carries the bad index. Negative
    // indexes throw too.
    try {
        (void)list.at(1);
        FAIL() << "no exception";
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW((void)list.at(-1), EListError);
    EXPECT_THROW(list.remove(3), EListError);
    // insert accepts indexes 0..count(): count() appends, and anything past it throws.
    EXPECT_THROW(list.insert(2, "x"), EListError);
    list.insert(1, "b"); // at count(): appends
    EXPECT_EQ(list.lines(), (Lines{"a", "b"}));
    list.exchange(0, 1);
    EXPECT_EQ(list.lines(), (Lines{"b", "a"}));
    list.remove(0);
    EXPECT_EQ(list.lines(), (Lines{"a"}));
}

TEST(StringList, CustomSortIsStableAndUnsortsTheList)
{
    // Longer first word first, the order of the emoticon tables.
    auto firstWordLength = [](const std::string& s) {
        const auto blank = s.find(' ');
        return blank == std::string::npos ? std::size_t(0) : blank;
    };
    StringList list(Lines{":) a.gif", ":-) b.gif", ":( c.gif", "noblank", ":-(( d.gif"});
    // The comparator returns negative, positive or zero like a three-way compare. First-word
    // lengths: ":-((" 4, ":-)" 3, ":)" 2, ":(" 2, "noblank" 0. The tied ":) a.gif" and ":( c.gif"
    // keep their input order, which shows the sort is stable.
    list.customSort([&](const std::string& a, const std::string& b) {
        const auto la = firstWordLength(a);
        const auto lb = firstWordLength(b);
        return la > lb ? -1 : (la < lb ? 1 : 0);
    });
    EXPECT_EQ(list.lines(), (Lines{":-(( d.gif", ":-) b.gif", ":) a.gif", ":( c.gif", "noblank"}));
    // A custom order is not the folded order, so the list reports itself unsorted afterwards.
    EXPECT_FALSE(list.sorted());
}

TEST(StringList, NamesAndValues)
{
    StringList list(Lines{"Server=irc.example.net|6667||", "novalue", "Key=a=b", "=empty name", "key=second"});
    // name is the text before the first "=", and value is everything after it, extra "=" and "|"
    // included. A line with no "=" has an empty name and value and is never found by indexOfName.
    // "=empty name" is found by indexOfName("").
    EXPECT_EQ(list.name(0), "Server");
    EXPECT_EQ(list.valueFromIndex(0), "irc.example.net|6667||");
    EXPECT_EQ(list.name(1), "");
    EXPECT_EQ(list.valueFromIndex(1), "");
    EXPECT_EQ(list.value("KEY"), "a=b"); // first match, value after the first "="
    EXPECT_EQ(list.indexOfName("key"), 2);
    EXPECT_EQ(list.indexOfName("novalue"), -1);
    EXPECT_EQ(list.indexOfName(""), 3);
    EXPECT_EQ(list.value("missing"), "");

    // setValue rewrites the whole matching line using the given name's case, giving "server=...".
    // A name that is not there is appended as a new line.
    list.setValue("server", "other|7000|pw|");
    EXPECT_EQ(list.at(0), "server=other|7000|pw|");
    list.setValue("New", "1");
    EXPECT_EQ(list.at(list.count() - 1), "New=1");
    // An empty value removes the first line whose name matches, here "Key=a=b" at 2. "=empty name"
    // moves to 2 and "key=second" to 3.
    list.setValue("KEY", "");
    EXPECT_EQ(list.indexOfName("Key"), 3); // the first "key" line went; the second is found now
    EXPECT_EQ(list.value("key"), "second");
}

TEST(StringList, SortedListKeepsOrderOnSetValue)
{
    StringList list;
    list.setSorted(true);
    // In a sorted list, "B" matches the existing "b" line ignoring case and replaces it, so there
    // are two lines, in folded order.
    list.setValue("b", "2");
    list.setValue("a", "1");
    list.setValue("B", "3");
    EXPECT_EQ(list.lines(), (Lines{"a=1", "B=3"}));
}

TEST(StringList, LoadsFixtureWithMixedLineEnds)
{
    StringList list;
    list.loadFromFile(testsupport::testData(QStringLiteral("platform/mixed_line_ends.txt")));
    EXPECT_EQ(list.lines(), (Lines{"first", "second", "", "third", "last without line end"}));
}

TEST(StringList, SortedLoadSortsTheFile)
{
    StringList list;
    list.setSorted(true);
    list.loadFromFile(testsupport::testData(QStringLiteral("platform/mixed_line_ends.txt")));
    // The empty line sorts before every letter, so it comes first once the file is loaded sorted.
    EXPECT_EQ(list.lines(), (Lines{"", "first", "last without line end", "second", "third"}));
}

TEST(StringList, SaveThenLoadRoundTrips)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ircfav.lst"));
    // Lines are written back as their bytes with CR LF after each, multi-byte UTF-8 included, and
    // loading that file gives an equal list.
    StringList list(Lines{"#b", "#a", "caf\xc3\xa9", "#\xd0\xba\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb \xf0\x9f\x98\x80"});
    list.saveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("#b\r\n#a\r\ncaf\xc3\xa9\r\n#\xd0\xba\xd0\xb0\xd0\xbd\xd0\xb0\xd0\xbb \xf0\x9f\x98\x80\r\n"));
    StringList back;
    back.loadFromFile(path);
    EXPECT_EQ(back, list);
}

struct DecodedFileCase {
    const char* name;
    std::string bytes;
    Lines lines;
};

class StringListDecodedFileTest : public ::testing::TestWithParam<DecodedFileCase> {};

// A file from outside is read line by line: UTF-8 lines as they are, any other line as cp1252.
TEST_P(StringListDecodedFileTest, LoadsEveryLineAsUtf8)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().bytes.data(), qint64(GetParam().bytes.size()));
    f.close();
    StringList list;
    // The loaded file and DecodedLines on the same bytes must both give the expected lines, so
    // file loading and in-memory decoding agree.
    list.loadFromFile(path);
    EXPECT_EQ(list.lines(), GetParam().lines);
    EXPECT_EQ(platform::DecodedLines(GetParam().bytes), GetParam().lines);
}

// Each line is decoded on its own: a line that is not valid UTF-8 is taken as cp1252, while the
// valid lines beside it are kept as they are.
INSTANTIATE_TEST_SUITE_P(Table, StringListDecodedFileTest,
    ::testing::Values(
        DecodedFileCase{"Ascii", "smile=:)\r\n", {"smile=:)"}},
        DecodedFileCase{"Utf8", "\xce\x9a\xce\xb1\xce\xbb\xce\xb7\r\n\xe4\xbd\xa0\xe5\xa5\xbd\n", {"\xce\x9a\xce\xb1\xce\xbb\xce\xb7", "\xe4\xbd\xa0\xe5\xa5\xbd"}},
        DecodedFileCase{"OldCp1252", "J\xf6rg=\x80 5\r\n", {"J\xc3\xb6rg=\xe2\x82\xac 5"}},
        // One old line does not turn the UTF-8 lines beside it into cp1252.
        DecodedFileCase{"MixedLines", "caf\xe9\r\ncaf\xc3\xa9\r\n", {"caf\xc3\xa9", "caf\xc3\xa9"}},
        // Hostile: a cut sequence, a lone continuation byte, an overlong form and a surrogate.
        DecodedFileCase{"BrokenSequences", "a\xe4\xbd\r\n\xbf" "b\r\n\xc0\xaf\r\n\xed\xa0\x80\r\n",
                        {"a\xc3\xa4\xc2\xbd", "\xc2\xbf" "b", "\xc3\x80\xc2\xaf", "\xc3\xad\xc2\xa0\xe2\x82\xac"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringList, SortedLoadSortsDecodedLinesByFoldedCharacters)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("list.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // "\xc9" is an old cp1252 "\xc3\x89"; it sorts and matches as the UTF-8 letter does.
    f.write("zeta\r\n\xc9" "clair\r\n\xd0\xb1\r\nalpha\r\n");
    f.close();
    StringList list;
    list.setSorted(true);
    list.loadFromFile(path);
    // Loading sorted orders the decoded lines by their folded characters, and indexOf then finds
    // each decoded line from a differently cased spelling.
    EXPECT_EQ(list.lines(), (Lines{"alpha", "zeta", "\xc3\x89" "clair", "\xd0\xb1"}));
    EXPECT_EQ(list.indexOf("\xc3\xa9" "CLAIR"), 2);
    EXPECT_EQ(list.indexOf("\xd0\x91"), 3); // the capital finds the small letter
}

TEST(StringList, FileErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StringList list(Lines{"x"});
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    try {
        list.loadFromFile(missing);
        FAIL() << "no exception";
    } catch (const platform::EFOpenError& e) {
        // rfind with position 0 is a starts-with test, so the message may carry more text after
        // the quoted path.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + missing.toStdString() + "\".", 0), 0u) << e.what();
    }
    // A load that fails to open the file leaves the earlier lines in place.
    EXPECT_EQ(list.lines(), (Lines{"x"})); // unchanged
    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/file.txt"));
    // Saving into a folder that does not exist throws EFCreateError and leaves no file behind.
    EXPECT_THROW(list.saveToFile(inMissingFolder), platform::EFCreateError);
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}
