/*
 * Tests IniFile against a shared sample file and small files written on the spot. Reads find
 * sections and keys without regard to case and take the first section of a repeated name. They
 * trim values, drop one pair of quotes, and give the caller's default for anything absent or
 * unparseable. Writes save the file with CR LF line ends, change only the touched line, put new
 * keys after their section's last line and new sections at the end. They raise EIniFileException
 * when the file cannot be written. IniFileWriteTest copies the sample into a temporary folder, so
 * writes never touch the sample itself.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/ini_file.h"
#include "platform/string_list.h"
#include "support/needs.h"
#include "support/temp_program_folder.h"

// Permissions do not bind root. Run as root, ctest has the launcher run these tests as the user
// QUORVALE_TEST_USER names; a test that finds itself root all the same fails (in CI too), and
// is skipped when run by hand.
#define QUORVALE_NEEDS_UNPRIVILEGED_USER()                                                         \
    do {                                                                                           \
        if (::geteuid() == 0) {                                                                    \
            if (qEnvironmentVariableIsSet("QUORVALE_TEST_USER") || testsupport::inContinuousIntegration()) \
                FAIL() << "runs as root, where permissions do not bind";                           \
            GTEST_SKIP() << "permissions do not bind root (ctest runs this test as nobody)";      \
        }                                                                                          \
    } while (false)

using platform::EIniFileException;
using platform::IniFile;
using Lines = std::vector<std::string>;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // Gives an empty array when the file cannot be opened, so the comparison in the test fails
    // rather than the helper.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // ASSERT in a void helper leaves only the helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QString fixturePath()
{
    // The sample is only read through this path; tests that write work on copies.
    return testsupport::testData(QStringLiteral("platform/config_sample.ini"));
}

// The fixture's lines (its line ends are mixed: CR LF, LF and CR).
Lines fixtureLines()
{
    // Split by StringList, so the expected lines come from the same splitting of mixed line ends
    // the test expects IniFile to apply.
    platform::StringList list;
    list.loadFromFile(fixturePath());
    return list.lines();
}

QByteArray crlf(const Lines& lines)
{
    QByteArray out;
    for (const std::string& l : lines)
        out += QByteArray::fromStdString(l) + "\r\n";
    return out;
}

std::size_t indexOfLine(const Lines& lines, const std::string& line)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line)
            return i;
    // Records the missing line and returns lines.size() as the not-found value.
    ADD_FAILURE() << "no line " << line;
    return lines.size();
}

// A writable copy of the fixture in a temporary folder.
class IniFileWriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Config.ini"));
        // Copying keeps the tests' writes off the shared sample.
        ASSERT_TRUE(QFile::copy(fixturePath(), m_path));
        // Makes the copy owner-readable and writable, whatever mode the sample has.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

// One row of the string table: where to look, what default to pass, and what readString must
// return.
struct StringRead {
    const char* section;
    const char* key;
    const char* defaultValue;
    const char* expected;
};

class IniFileStringTest : public ::testing::TestWithParam<StringRead> {};

TEST_P(IniFileStringTest, ReadsFixture)
{
    const auto& p = GetParam();
    const IniFile ini(fixturePath());
    // Each row opens its own IniFile on the unchanged sample.
    EXPECT_EQ(ini.readString(p.section, p.key, p.defaultValue), p.expected) << p.section << "/" << p.key;
}

INSTANTIATE_TEST_SUITE_P(Table, IniFileStringTest,
    ::testing::Values(
        StringRead{"IrcSettings", "Nickname1", "-", "alice"},
        StringRead{"IRCsettings", "NICKNAME1", "-", "alice"},          // names ignore case
        StringRead{"Appearence", "Theme", "-", "Default"},             // value trimmed
        StringRead{"appearence", "Themed", "-", "1"},                  // first section wins
        StringRead{"Appearence", "Extra", "none", "none"},             // the repeated section is not read
        StringRead{"IrcSettings", "RealName", "-", "Alice Example"},   // one pair of quotes dropped
        StringRead{"IrcSettings", "not a key line", "d", "d"},
        StringRead{"IrcSettings", "; a comment inside", "d", "d"},
        StringRead{"IrcSettings", "Undernet", "d", "d"},               // keys of another section
        StringRead{"IrcServers", "efnet", "-", "irc.efnet.org|6667|secret|"},
        StringRead{"General", "StayOnTop", "-", "2"},                  // CR-only line ends
        StringRead{"Chatting", "EmScheme", "default", ""},             // present but empty
        StringRead{"Chatting", "Missing", "default", "default"},
        StringRead{"NoSuchSection", "Themed", "x", "x"}));

struct IntegerRead {
    const char* section;
    const char* key;
    int defaultValue;
    int expected;
};

class IniFileIntegerTest : public ::testing::TestWithParam<IntegerRead> {};

TEST_P(IniFileIntegerTest, ReadsFixture)
{
    const auto& p = GetParam();
    const IniFile ini(fixturePath());
    EXPECT_EQ(ini.readInteger(p.section, p.key, p.defaultValue), p.expected) << p.section << "/" << p.key;
    // The same row checks readBool. Any nonzero integer reads true, and the default is passed as a
    // bool, so a default of 7 gives true when the value does not parse.
    EXPECT_EQ(ini.readBool(p.section, p.key, p.defaultValue != 0), p.expected != 0) << p.section << "/" << p.key;
}

INSTANTIATE_TEST_SUITE_P(Table, IniFileIntegerTest,
    ::testing::Values(
        IntegerRead{"Appearence", "Themed", 0, 1},
        IntegerRead{"General", "StayOnTop", 0, 2},           // "2" reads true
        IntegerRead{"IrcSettings", "FontSize", 7, 7},        // "abc" reads the default
        IntegerRead{"IrcSettings", "FontSize", 0, 0},
        IntegerRead{"Chatting", "HighlightURL", 0, 16},      // "0x10"
        IntegerRead{"Chatting", "FontColor", 0, 255},        // "$FF"
        IntegerRead{"Chatting", "NotifyClose", 0, -1},       // negative: true
        IntegerRead{"Chatting", "BlockNotInList", 5, 5},     // beyond 32 bits: the default
        IntegerRead{"Chatting", "EmScheme", 1, 1},           // empty: the default
        IntegerRead{"Chatting", "Absent", 1, 1},
        IntegerRead{"ImServers", "PrimaryPort", 0, 0}));

TEST(IniFileParse, IntegerForms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("n.ini"));
    // Each key probes one edge of integer parsing. Accepted are an optional sign, decimal or $ hex
    // within 32 bits, and blanks around the number; anything else gives the default.
    writeAll(path, "[N]\r\na=+12\r\nb=-2147483648\r\nc=2147483648\r\nd=12abc\r\ne= 42 \r\nf=$FFFFFFFF\r\n"
                   "g=$123456789\r\nh=-\r\ni=$\r\nj=0x\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("N", "a", 0), 12);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in int. The lowest
    // 32-bit value is accepted.
    EXPECT_EQ(ini.readInteger("N", "b", 0), -2147483647 - 1);
    // One above the highest int is out of range, so the default 3 comes back.
    EXPECT_EQ(ini.readInteger("N", "c", 3), 3);
    EXPECT_EQ(ini.readInteger("N", "d", 3), 3);
    EXPECT_EQ(ini.readInteger("N", "e", 3), 42);
    // Eight hex digits fill 32 bits; the pattern with all bits set reads as -1.
    EXPECT_EQ(ini.readInteger("N", "f", 3), -1);
    // Nine hex digits exceed 32 bits, so the default comes back.
    EXPECT_EQ(ini.readInteger("N", "g", 3), 3);
    // A sign, $ or 0x with no digits after it is not a number, here and in the two lines below.
    EXPECT_EQ(ini.readInteger("N", "h", 3), 3);
    EXPECT_EQ(ini.readInteger("N", "i", 3), 3);
    EXPECT_EQ(ini.readInteger("N", "j", 3), 3);
}

TEST(IniFileRead, SectionsAndKeys)
{
    const IniFile ini(fixturePath());
    // Keys come back in file order and in the file's spelling. readSectionValues gives whole
    // key=value lines.
    EXPECT_EQ(ini.readSection("ircservers"), (Lines{"Undernet", "EFnet"}));
    EXPECT_EQ(ini.readSectionValues("IRCservers"),
              (Lines{"Undernet=irc.undernet.org|6667||", "EFnet=irc.efnet.org|6667|secret|"}));
    EXPECT_EQ(ini.readSection("IrcSettings"), (Lines{"Nickname1", "FontSize", "RealName"}));
    EXPECT_EQ(ini.readSection("Nope"), Lines{});
    // Each section is listed once, in the spelling of its first occurrence, so the repeated
    // section adds nothing.
    EXPECT_EQ(ini.readSections(), (Lines{"Appearence", "IrcSettings", "IRCservers", "General", "Chatting"}));
    EXPECT_TRUE(ini.sectionExists("GENERAL"));
    EXPECT_FALSE(ini.sectionExists("Sounds"));
    EXPECT_TRUE(ini.valueExists("chatting", "emscheme"));
    // A key of another section does not count.
    EXPECT_FALSE(ini.valueExists("chatting", "Nickname1"));
    EXPECT_FALSE(ini.valueExists("Sounds", "Enabled"));
}

TEST(IniFileRead, MissingFileReadsDefaults)
{
    // A path in a folder that does not exist: reading does not raise, and every call returns its
    // default.
    const IniFile ini(QStringLiteral("/nonexistent/folder/Config.ini"));
    EXPECT_EQ(ini.readString("A", "B", "dflt"), "dflt");
    EXPECT_EQ(ini.readInteger("A", "B", 5024), 5024);
    EXPECT_TRUE(ini.readBool("A", "B", true));
    EXPECT_TRUE(ini.readSections().empty());
    EXPECT_FALSE(ini.sectionExists("A"));
}

TEST_F(IniFileWriteTest, UpdateInPlaceKeepsEveryOtherLine)
{
    IniFile ini(m_path);
    ini.writeString("IRCsettings", "NICKNAME1", "bob");
    Lines expected = fixtureLines();
    expected[indexOfLine(expected, "Nickname1=alice")] = "Nickname1=bob"; // the file's spelling of the key
    // The whole file must equal the sample with that one line changed and every line end made CR
    // LF, so mixed line ends are normalised by any write.
    EXPECT_EQ(readAll(m_path), crlf(expected));
    EXPECT_EQ(ini.readString("IrcSettings", "Nickname1", ""), "bob");
}

TEST_F(IniFileWriteTest, NewKeyGoesAfterTheLastLineOfItsSection)
{
    IniFile ini(m_path);
    // "ircservers" finds the section written "IRCservers". The new line goes right after EFnet,
    // its last key.
    ini.writeString("ircservers", "Libera", "irc.libera.chat|6697||");
    Lines expected = fixtureLines();
    const auto at = indexOfLine(expected, "EFnet=irc.efnet.org|6667|secret|") + 1;
    expected.insert(expected.begin() + std::ptrdiff_t(at), "Libera=irc.libera.chat|6697||");
    EXPECT_EQ(readAll(m_path), crlf(expected));
    EXPECT_EQ(ini.readSection("IRCservers"), (Lines{"Undernet", "EFnet", "Libera"}));
}

TEST_F(IniFileWriteTest, NewSectionGoesToTheEnd)
{
    IniFile ini(m_path);
    // Bools are written as 0 and 1. The first write adds the section header, and later writes
    // append keys in call order.
    ini.writeBool("AutoLogin", "Enabled", false);
    ini.writeBool("AutoLogin", "Invisible", true);
    ini.writeInteger("AutoLogin", "Count", -5);
    Lines expected = fixtureLines();
    for (const char* l : {"[AutoLogin]", "Enabled=0", "Invisible=1", "Count=-5"})
        expected.push_back(l);
    EXPECT_EQ(readAll(m_path), crlf(expected));
    EXPECT_FALSE(ini.readBool("AutoLogin", "Enabled", true));
    EXPECT_TRUE(ini.readBool("autologin", "invisible", false));
}

TEST_F(IniFileWriteTest, DeleteKeyAndEraseSection)
{
    IniFile ini(m_path);
    ini.deleteKey("IRCSERVERS", "undernet");
    ini.eraseSection("APPEARENCE"); // both sections of that name, with their lines
    Lines expected;
    bool inAppearence = false;
    // Drops every line from either spelling of the Appearence header up to the next header, and
    // the Undernet line.
    for (const std::string& l : fixtureLines()) {
        if (!l.empty() && l[0] == '[')
            inAppearence = l == "[Appearence]" || l == "[appearence]";
        if (!inAppearence && l != "Undernet=irc.undernet.org|6667||")
            expected.push_back(l);
    }
    EXPECT_EQ(readAll(m_path), crlf(expected));
    EXPECT_FALSE(ini.sectionExists("Appearence"));
    EXPECT_EQ(ini.readSection("IRCservers"), Lines{"EFnet"});

    // Nothing to remove: the file is not touched.
    const QByteArray before = readAll(m_path);
    ini.deleteKey("IRCservers", "Absent");
    ini.eraseSection("Absent");
    EXPECT_EQ(readAll(m_path), before);
}

TEST_F(IniFileWriteTest, TwoObjectsOnOneFileSeeEachOther)
{
    IniFile writer(m_path);
    const IniFile reader(m_path);
    // Read before the write, so the reader has already seen the old file; its next read must still
    // show the new value.
    EXPECT_EQ(reader.readString("ImServers", "PrimaryHost", ""), "");
    writer.writeString("ImServers", "PrimaryHost", "im.example.net");
    EXPECT_EQ(reader.readString("imservers", "primaryhost", ""), "im.example.net");
}

TEST_F(IniFileWriteTest, LineBreaksInAValueCannotAddLines)
{
    IniFile ini(m_path);
    // A value with CR LF in it, followed by a section header and a key.
    ini.writeString("IRCservers", "Evil", "x\r\n[AutoLogin]\r\nEnabled=1");
    EXPECT_FALSE(ini.sectionExists("AutoLogin"));
    // Each line-break character becomes a blank, so CR LF gives two blanks and the whole value
    // stays on one line.
    EXPECT_EQ(ini.readString("IRCservers", "Evil", ""), "x  [AutoLogin]  Enabled=1");
}

// An old settings file written in cp1252 reads as UTF-8, line by line; the next write turns the
// whole file into UTF-8 and keeps every other line.
TEST_F(IniFileWriteTest, OldCp1252FileReadsRightAndIsWrittenBackAsUtf8)
{
    // Raw cp1252 bytes in a key value, a comment and a section name, with a last section that is
    // already UTF-8.
    writeAll(m_path, "[AutoLogin]\r\nUsername=J\xf6rg M\xfcller\r\n; caf\xe9\r\n"
                     "[\xc4rger]\r\nNote=\x93quoted\x94 \x80\r\n"
                     "[Greek]\r\nName=\xce\x9a\xce\xb1\xce\xbb\xce\xb7\r\n");
    IniFile ini(m_path);
    EXPECT_EQ(ini.readString("AutoLogin", "Username", ""), "J\xc3\xb6rg M\xc3\xbcller");
    // Section names fold Unicode case: "\xc3\xa4RGER" is "ärger".
    EXPECT_EQ(ini.readString("\xc3\xa4RGER", "note", ""), "\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac");
    // A line that is already valid UTF-8 is kept as it is, not converted a second time.
    EXPECT_EQ(ini.readString("greek", "name", ""), "\xce\x9a\xce\xb1\xce\xbb\xce\xb7");
    EXPECT_EQ(ini.readSections(), (Lines{"AutoLogin", "\xc3\x84rger", "Greek"}));

    ini.writeString("Greek", "Other", "\xf0\x9f\x98\x80");
    // After a single write every line is UTF-8, including the comment and headers the write did
    // not touch. The new key follows the last line of its section.
    EXPECT_EQ(readAll(m_path), QByteArray("[AutoLogin]\r\nUsername=J\xc3\xb6rg M\xc3\xbcller\r\n; caf\xc3\xa9\r\n"
                                          "[\xc3\x84rger]\r\nNote=\xe2\x80\x9cquoted\xe2\x80\x9d \xe2\x82\xac\r\n"
                                          "[Greek]\r\nName=\xce\x9a\xce\xb1\xce\xbb\xce\xb7\r\nOther=\xf0\x9f\x98\x80\r\n"));
    EXPECT_EQ(ini.readString("GREEK", "other", ""), "\xf0\x9f\x98\x80");
}

// Hostile bytes in a settings file (cut sequences, C1 bytes) read as text and never as markup of
// the file: every value stays on its own key.
TEST_F(IniFileWriteTest, BrokenBytesReadAsText)
{
    writeAll(m_path, "[S]\r\na=\xe4\xbd\r\nb=\x81\x8d\xff\r\nc=ok\r\n");
    const IniFile ini(m_path);
    // The expected results show one character per byte for each invalid line, the code point
    // matching the byte's value where cp1252 assigns none.
    EXPECT_EQ(ini.readString("S", "a", ""), "\xc3\xa4\xc2\xbd");
    EXPECT_EQ(ini.readString("S", "b", ""), "\xc2\x81\xc2\x8d\xc3\xbf");
    // The line after the broken ones is still its own key.
    EXPECT_EQ(ini.readString("S", "c", ""), "ok");
}

TEST(IniFileCreate, NewFileHoldsTheSectionAndKey)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("cfgpos.ini"));
    // The file does not exist yet; the first write creates it.
    IniFile ini(path);
    ini.writeInteger("Position", "Left", 10);
    ini.writeInteger("Position", "Top", 20);
    ini.writeInteger("Size", "Height", 500);
    // Sections appear in order of first write, each header followed by its keys.
    EXPECT_EQ(readAll(path), QByteArray("[Position]\r\nLeft=10\r\nTop=20\r\n[Size]\r\nHeight=500\r\n"));
}

TEST(IniFileCreate, OwnerOnlyFilesAreMode0600)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto mode = [](const QString& p) {
        // Masks off the user bits, which QFileInfo reports for the running user, so only owner,
        // group and other bits are compared.
        return QFileInfo(p).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };

    const QString fresh = dir.filePath(QStringLiteral("fresh.ini"));
    // OwnerOnly access creates a new file with owner read and write only.
    IniFile(fresh, IniFile::Access::OwnerOnly).writeString("AutoLogin", "Password", "d47674ac2c7e54972b55dccb0338e717");
    EXPECT_EQ(mode(fresh), ownerOnly);

    // An older copy readable by others is tightened on the next write.
    const QString old = dir.filePath(QStringLiteral("old.ini"));
    writeAll(old, "[A]\r\nk=v\r\n");
    QFile::setPermissions(old, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // This write removes the group and other read bits.
    IniFile(old, IniFile::Access::OwnerOnly).writeString("A", "k", "w");
    EXPECT_EQ(mode(old), ownerOnly);

    // A shared file keeps the mode it had.
    const QString shared = dir.filePath(QStringLiteral("shared.ini"));
    writeAll(shared, "[A]\r\n");
    const auto sharedMode = ownerOnly | QFileDevice::ReadGroup;
    QFile::setPermissions(shared, sharedMode);
    // Default access: the write leaves group read in place.
    IniFile(shared).writeString("A", "k", "v");
    EXPECT_EQ(mode(shared), sharedMode);
}

TEST(IniFileFailure, UnwritablePathRaisesAndLeavesNoFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A folder that is a file: refused whoever runs the test.
    const QString blocker = dir.filePath(QStringLiteral("notafolder"));
    writeAll(blocker, "x");
    // A path below a regular file, so the folder part can never be created.
    const QString path = blocker + QStringLiteral("/Config.ini");
    IniFile ini(path);
    try {
        ini.writeBool("AutoLogin", "Enabled", false);
        FAIL() << "no exception";
    } catch (const EIniFileException& e) {
        // The message names the full path that could not be written.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path.toStdString());
    }
    // The target is a folder.
    const QString folder = dir.filePath(QStringLiteral("folder.ini"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // A folder as the target raises through the base exception type.
    EXPECT_THROW(IniFile(folder).writeString("A", "B", "C"), platform::Exception);
    // The regular file standing in for a folder is left as it was.
    EXPECT_EQ(readAll(blocker), QByteArray("x"));
}

TEST(IniFileFailure, ReadOnlyFolderRaisesAndKeepsTheFile)
{
    QUORVALE_NEEDS_UNPRIVILEGED_USER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    writeAll(path, "[AutoLogin]\r\nEnabled=1\r\n");
    // The folder loses its write bit while the file keeps its own mode, and the write must raise
    // all the same.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    IniFile ini(path);
    EXPECT_THROW(ini.writeBool("AutoLogin", "Enabled", false), EIniFileException);
    // The write bit is given back so the temporary folder can be removed at the end.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(readAll(path), QByteArray("[AutoLogin]\r\nEnabled=1\r\n"));
    // After the failed write the object still reads the value on disk.
    EXPECT_TRUE(ini.readBool("AutoLogin", "Enabled", false));
}

TEST(IniFileFailure, UnreadableFileIsNotOverwritten)
{
    QUORVALE_NEEDS_UNPRIVILEGED_USER();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    writeAll(path, "[A]\r\nkeep=me\r\n");
    // Write-only: the existing lines cannot be read to carry them over, so the write must raise
    // instead of leaving a file with only the new key.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_THROW(IniFile(path).writeString("A", "new", "1"), EIniFileException);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(readAll(path), QByteArray("[A]\r\nkeep=me\r\n"));
}
