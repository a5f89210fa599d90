/*
 * Checks TMessageArchive's day files: one file per contact folder and date, named YYYYMMDD.arch
 * under a root folder. Each record is an 8-byte little-endian head (2-byte sender, 4-byte seconds,
 * 2-byte text length) followed by the text XORed with ArchiveKeyStream of the contact name over
 * the text's length. Write mode makes the contact folder and appends records; read mode yields
 * records until Eof and reads truncated or inconsistent files only as far as they go. Failures
 * raise platform exceptions, and each test runs in a fresh temporary folder.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <random>

#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "literal_key_stream.h"
#include "support/needs.h"
#include "conversations/archive/archive_key_stream.h"
#include "conversations/archive/message_archive.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace conversations {
namespace {

const QDate Day(2026, 12, 12);

class MessageArchive : public ::testing::Test {
protected:
    // The temporary folder is removed with the fixture, taking every contact folder with it.
    QString root() const { return m_dir.path(); }
    QString dayFile(const QString& contact, const QString& name) const
    {
        return m_dir.filePath(contact + "/" + name);
    }
    // A file that will not open fails the expectation and yields empty bytes instead of stopping
    // the test.
    QByteArray readAll(const QString& path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return file.readAll();
    }
    // Makes the parent folders first, so a test can plant a file in a contact folder the archive
    // never made.
    void writeAll(const QString& path, const QByteArray& bytes) const
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir m_dir;
};

struct Record {
    std::uint16_t sender;
    std::uint32_t seconds;
    std::string text;
    // Defaulted equality lets whole record lists be compared in one expectation.
    friend bool operator==(const Record&, const Record&) = default;
};

// Stops either at Eof or when ReadRecord returns false, the latter when a truncated head cannot be
// read.
std::vector<Record> readAllRecords(TMessageArchive& archive)
{
    std::vector<Record> records;
    while (!archive.Eof()) {
        Record r{};
        if (!archive.ReadRecord(r.sender, r.seconds, r.text))
            break;
        records.push_back(r);
    }
    return records;
}

// The expected bytes are fixed in the test, so any change to the head layout, the byte order or
// the scrambling fails here.
TEST_F(MessageArchive, WritesTheGoldenRecord)
{
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "Quorvale");
    archive.AppendRecord(2, 1797100205u, "<b>hi</b> there");
    const QByteArray golden = QByteArray::fromHex("0200"          // sender 2
                                                  "ad921d6b"      // 1797100205 = 2026-12-12 18:30:05
                                                  "0f00"          // 15 bytes of text
                                                  "085f277c67252b623a397a7c7c4f51");
    EXPECT_EQ(readAll(dayFile("Quorvale", "20261212.arch")).toHex(), golden.toHex());
}

// Planted bytes are already scrambled with the name "ab"; the second record has the largest
// seconds value and a zero length, and reads back as empty text.
TEST_F(MessageArchive, ReadsAGoldenFile)
{
    // Two records of the contact "ab": "Hi!!!" from the own user, then an empty text.
    writeAll(dayFile("ab", "20260102.arch"), QByteArray::fromHex("0100" "04030201" "0500" "4b6a212222"
                                                                 "0200" "ffffffff" "0000"));
    TMessageArchive archive(root(), TMessageArchive::ModeRead, QDate(2026, 1, 2), "ab");
    const std::vector<Record> expected = {{1, 0x01020304u, "Hi!!!"}, {2, 0xFFFFFFFFu, ""}};
    EXPECT_EQ(readAllRecords(archive), expected);
    EXPECT_TRUE(archive.Eof());
}

// The texts cover every kind of byte, an empty text, and lengths of 3201 and 32001. The block
// closes the writer before the reader opens the same file.
TEST_F(MessageArchive, RoundTripOfADay)
{
    const std::vector<Record> records = {
        {1, 1797100205u, "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hello</font>"},
        {2, 1797100210u, "caf\xE9 \x01\xFF bytes of every kind \r\n"},
        {2, 1797100211u, ""},
        {1, 0u, std::string(3201, 'w')},
        {7, 4000000000u, std::string(32001, '\x80')},
    };
    {
        TMessageArchive writer(root(), TMessageArchive::ModeWrite, Day, "j.smith");
        // A writer reports Eof at once, since it never reads.
        EXPECT_TRUE(writer.Eof());
        for (const Record& r : records)
            writer.AppendRecord(r.sender, r.seconds, r.text);
    }
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "j.smith");
    EXPECT_FALSE(reader.Eof());
    EXPECT_EQ(readAllRecords(reader), records);
}

// A flood of messages of a few sizes, sizes coming back after others and sizes too long to keep
// the key stream of: every record is scrambled as the literal stretching of the name scrambles
// it alone, byte for byte.
TEST_F(MessageArchive, TextsOfRecurringLengthsAreScrambledEachAsAlone)
{
    // Lengths repeat, fall back and grow past 8192, and the expected bytes come from the literal
    // oracle applied to each text alone, so no record's scrambling may depend on an earlier one.
    // Keeping i below 16 and every length below 65536 is what lets seconds be one byte followed by
    // three zeros and the length be two bytes.
    const std::vector<std::size_t> lengths = {5, 4096, 5, 4096, 9000, 3, 4096, 5, 9000, 1, 4096, 4096, 0, 8192, 8193, 5};
    const std::string name = "user12";
    std::string expected;
    {
        TMessageArchive writer(root(), TMessageArchive::ModeWrite, Day, name);
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::string text(lengths[i], char('a' + i % 26));
            writer.AppendRecord(2, std::uint32_t(i), text);
            const std::string stream = archivetest::literalKeyStream(name, text.size());
            for (std::size_t j = 0; j < text.size(); ++j)
                text[j] = char(text[j] ^ stream[j]);
            // Head bytes in little-endian order: sender 2, seconds i, then the text length, low
            // byte first.
            expected += std::string("\x02\x00", 2) + char(i) + std::string(3, '\0') + char(text.size() & 0xFF) +
                        char(text.size() >> 8) + text;
        }
    }
    const QByteArray written = readAll(dayFile(QString::fromStdString(name), "20261212.arch"));
    ASSERT_EQ(written.size(), qsizetype(expected.size()));
    EXPECT_TRUE(written == QByteArray::fromStdString(expected));
}

TEST_F(MessageArchive, FirstMessageOfADayCreatesItsFileAndLaterOnesAppend)
{
    // Constructing for writing makes the contact folder but not the day file; the first append
    // creates the file.
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "alice");
    const QString file = dayFile("alice", "20261212.arch");
    EXPECT_TRUE(QFileInfo(root() + "/alice").isDir());
    EXPECT_FALSE(QFileInfo::exists(file));
    archive.AppendRecord(1, 10, "one");
    // An 8-byte head plus 3 bytes of text, with no read permission for group or others.
    EXPECT_EQ(QFileInfo(file).size(), 8 + 3);
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    archive.AppendRecord(2, 11, "two!");
    EXPECT_EQ(QFileInfo(file).size(), 8 + 3 + 8 + 4);
    // Another object of the same day (a window opened later) appends to the same file.
    TMessageArchive again(root(), TMessageArchive::ModeWrite, Day, "alice");
    again.AppendRecord(1, 12, "3");
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "alice");
    EXPECT_EQ(readAllRecords(reader), (std::vector<Record>{{1, 10, "one"}, {2, 11, "two!"}, {1, 12, "3"}}));
}

// A name that is not UTF-8 (from an older peer, in cp1252) names its folder as text, and its
// records are scrambled with that text whether or not the folder was there before.
TEST_F(MessageArchive, AContactNameInAnOlderCodePageScramblesAlikeAtEveryOpening)
{
    // The Latin-1 byte é is turned into UTF-8 for the folder name and for Contact(), so every
    // opening finds the one folder and scrambles with the same text.
    const std::string name = "Ren\xE9";
    TMessageArchive first(root(), TMessageArchive::ModeWrite, Day, name);
    first.AppendRecord(1, 10, "one");
    TMessageArchive again(root(), TMessageArchive::ModeWrite, Day, name);
    again.AppendRecord(2, 11, "two");
    EXPECT_EQ(first.Contact(), "Ren\xC3\xA9");
    EXPECT_EQ(again.Contact(), "Ren\xC3\xA9");
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QString::fromUtf8("Ren\xC3\xA9")});
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, name);
    EXPECT_EQ(readAllRecords(reader), (std::vector<Record>{{1, 10, "one"}, {2, 11, "two"}}));
}

// The file comes from the date the archive was made for, not from the record's seconds.
TEST_F(MessageArchive, KeepsWritingTheDayItWasMadeFor)
{
    // A window opened before midnight keeps the date it was given.
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, QDate(2026, 12, 31), "alice");
    archive.AppendRecord(1, 1798761600u /* 2027-01-01 00:00:00 */, "after midnight");
    EXPECT_EQ(archive.FileName(), dayFile("alice", "20261231.arch"));
    EXPECT_TRUE(QFileInfo::exists(dayFile("alice", "20261231.arch")));
    EXPECT_FALSE(QFileInfo::exists(dayFile("alice", "20270101.arch")));
}

// The year is padded to four digits and the month and day to two, so year 999 gives "0999".
TEST_F(MessageArchive, DayFileNamesHaveLeadingZeros)
{
    const struct {
        QDate date;
        const char* name;
    } cases[] = {{QDate(2026, 1, 2), "20260102.arch"}, {QDate(999, 10, 9), "09991009.arch"}, {Day, "20261212.arch"}};
    for (const auto& c : cases) {
        TMessageArchive archive(root(), TMessageArchive::ModeWrite, c.date, "bob");
        EXPECT_EQ(archive.FileName(), dayFile("bob", c.name));
    }
}

// An existing folder that differs only in case is reused, and no second folder is made.
TEST_F(MessageArchive, FindsAnExistingContactFolderWithoutRegardToCase)
{
    ASSERT_TRUE(QDir(root()).mkdir("Alice"));
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "ALICE");
    archive.AppendRecord(1, 1, "x");
    EXPECT_TRUE(QFileInfo::exists(dayFile("Alice", "20261212.arch")));
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"Alice"});
}

// A length field holds at most 65535, so 70000 bytes become a 65535-byte record and a 4465-byte
// one, both with the same sender and seconds.
TEST_F(MessageArchive, LongTextsBecomeSeveralRecordsAndNothingIsLost)
{
    std::string text;
    for (int i = 0; i < 70000; ++i)
        text.push_back(char('a' + i % 26));
    {
        TMessageArchive writer(root(), TMessageArchive::ModeWrite, Day, "carol");
        writer.AppendRecord(2, 99, text);
    }
    EXPECT_EQ(QFileInfo(dayFile("carol", "20261212.arch")).size(), 8 + 65535 + 8 + (70000 - 65535));
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "carol");
    const std::vector<Record> records = readAllRecords(reader);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0], (Record{2, 99, text.substr(0, 65535)}));
    EXPECT_EQ(records[1], (Record{2, 99, text.substr(65535)}));
}

// A long text in a script of several bytes a character is cut between characters: every record
// is UTF-8 of its own and the records together are the text.
TEST_F(MessageArchive, LongTextsAreCutBetweenCharacters)
{
    // Each cut is the largest whole-character prefix within 65535 bytes: 32767 two-byte letters
    // (65534), 21845 three-byte letters (65535), 16383 emoji (65532), and 65534 ASCII bytes when
    // the next emoji would not fit.
    struct Case {
        const char* name;
        std::string unit; // repeated past the record bound
        std::size_t firstRecord;
    };
    const Case cases[] = {
        {"two-byte letters", "\xd0\x96", 65534},           // 65535 would split the 32768th letter
        {"three-byte letters", "\xe4\xbd\xa0", 65535},
        {"emoji", "\xf0\x9f\x98\x80", 65532},
        {"ascii then emoji", "", 65534},                    // 65534 ASCII bytes, then emoji
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text;
        if (c.unit.empty()) {
            text.assign(65534, 'a');
            for (int i = 0; i < 10; ++i)
                text += "\xf0\x9f\x98\x80";
        } else {
            while (text.size() < 70000)
                text += c.unit;
        }
        // The name takes the case's first two letters, so each case writes to its own folder.
        const std::string contact = std::string("dora_") + c.name[0] + c.name[1];
        {
            TMessageArchive writer(root(), TMessageArchive::ModeWrite, Day, contact);
            writer.AppendRecord(1, 5, text);
        }
        TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, contact);
        const std::vector<Record> records = readAllRecords(reader);
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].text.size(), c.firstRecord);
        EXPECT_TRUE(platform::IsValidUtf8(records[0].text));
        EXPECT_TRUE(platform::IsValidUtf8(records[1].text));
        EXPECT_EQ(records[0].text + records[1].text, text);
    }
}

// A contact in another script has its folder found without regard to case, by Unicode folding.
TEST_F(MessageArchive, FindsAContactFolderInAnotherScriptWithoutRegardToCase)
{
    ASSERT_TRUE(QDir(root()).mkdir(QString::fromUtf8("\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0")));  // Дима
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "\xd0\xb4\xd0\x98\xd0\x9c\xd0\x90"); // дИМА
    archive.AppendRecord(1, 1, "\xf0\x9f\x98\x80");
    // Contact() reports the existing folder's spelling, not the name passed in.
    EXPECT_EQ(archive.Contact(), "\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0");
    EXPECT_EQ(QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{QString::fromUtf8("\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0")});
}

TEST_F(MessageArchive, RefusesContactNamesThatAreNoFolderNames)
{
    // Both modes refuse each of these names, and an invalid date is refused as well.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b", "c:", "new\nline"}) {
        EXPECT_THROW(TMessageArchive(root(), TMessageArchive::ModeWrite, Day, name), EArchiveError) << name;
        EXPECT_THROW(TMessageArchive(root(), TMessageArchive::ModeRead, Day, name), EArchiveError) << name;
    }
    EXPECT_THROW(TMessageArchive(root(), TMessageArchive::ModeWrite, QDate(), "bob"), EArchiveError);
    // Nothing was made outside (or inside) the archive folder.
    EXPECT_TRUE(QDir(root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // Makes sure "../x" made nothing beside the root either.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root()).path() + "/x"));
}

TEST_F(MessageArchive, MakesOnlyTheContactFolderInsideAnExistingRoot)
{
    // The root is never created; only a contact folder inside an existing root is.
    EXPECT_THROW(TMessageArchive(root() + "/missing", TMessageArchive::ModeWrite, Day, "bob"), platform::EFCreateError);
    EXPECT_FALSE(QFileInfo::exists(root() + "/missing"));
}

TEST_F(MessageArchive, AMissingDayFailsWhenOpenedForReading)
{
    try {
        TMessageArchive archive(root(), TMessageArchive::ModeRead, Day, "bob");
        FAIL() << "opened a missing day";
    } catch (const platform::EFOpenError& e) {
        // rfind at position 0 checks that the message starts with the quoted path and a full stop.
        EXPECT_EQ(e.message().rfind("Cannot open file \"" + dayFile("bob", "20261212.arch").toStdString() + "\". ", 0), 0u)
            << e.message();
    }
}

TEST_F(MessageArchive, ADayThatIsAFolderFailsWhenOpenedForReading)
{
    // A folder in the day file's place cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(dayFile("bob", "20261212.arch")));
    EXPECT_THROW(TMessageArchive(root(), TMessageArchive::ModeRead, Day, "bob"), platform::EFOpenError);
}

TEST_F(MessageArchive, OnlyTheReadingModeReads)
{
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "bob");
    archive.AppendRecord(1, 1, "x");
    EXPECT_TRUE(archive.Eof());
    std::uint16_t sender = 0;
    std::uint32_t seconds = 0;
    std::string text;
    // In write mode ReadRecord throws instead of returning false.
    EXPECT_THROW(archive.ReadRecord(sender, seconds, text), platform::Exception);
}

TEST_F(MessageArchive, WriteFailureRaises)
{
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "bob");
    // The day's name taken by a folder: the file cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(dayFile("bob", "20261212.arch")));
    EXPECT_THROW(archive.AppendRecord(1, 1, "x"), platform::EFCreateError);
}

// A file size limit lets part of the record through before the write fails: the part is taken
// back, so the records before it still read and the next append starts on a record boundary.
TEST_F(MessageArchive, AFailedAppendLeavesNoHalfRecord)
{
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "bob");
    archive.AppendRecord(1, 1, "kept");
    const qint64 before = QFileInfo(archive.FileName()).size();
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so going over the limit makes the write fail instead of ending the
    // process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Room for the head and part of the 100-byte text, so the write is partial.
    limited.rlim_cur = rlim_t(before + 20);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool raised = false;
    try {
        archive.AppendRecord(2, 2, std::string(100, 'y'));
    } catch (const platform::EFCreateError&) {
        raised = true;
    }
    // The old limit and handler go back before any expectation, so a failure does not leave the
    // limit on later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(QFileInfo(archive.FileName()).size(), before);
    archive.AppendRecord(2, 3, "after");
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "bob");
    EXPECT_EQ(readAllRecords(reader), (std::vector<Record>{{1, 1, "kept"}, {2, 3, "after"}}));
}

TEST_F(MessageArchive, AFullDiskRaises)
{
    // Skipped where /dev/full does not exist; the day file becomes a link to it, so every write
    // fails.
    QUORVALE_NEEDS(QFileInfo::exists("/dev/full"), "/dev/full");
    TMessageArchive archive(root(), TMessageArchive::ModeWrite, Day, "bob");
    ASSERT_TRUE(QFile::link("/dev/full", archive.FileName()));
    try {
        archive.AppendRecord(1, 1, "x");
        FAIL() << "wrote to a full disk";
    } catch (const platform::EFCreateError& e) {
        EXPECT_EQ(e.message().rfind("Cannot write file \"" + archive.FileName().toStdString() + "\". ", 0), 0u)
            << e.message();
    }
}

// A file cut anywhere: every whole record before the cut reads back; a record whose text is
// cut gives the part that is there; a cut head ends the reading.
TEST_F(MessageArchive, TruncatedFilesReadWhatIsThere)
{
    {
        TMessageArchive writer(root(), TMessageArchive::ModeWrite, Day, "dave");
        writer.AppendRecord(1, 5, "first");
        writer.AppendRecord(2, 6, "second one");
    }
    const QByteArray whole = readAll(dayFile("dave", "20261212.arch"));
    // 13 bytes for "first" (8 + 5) and 18 for "second one" (8 + 10).
    ASSERT_EQ(whole.size(), 13 + 18);
    const struct {
        int keep;
        std::vector<Record> records;
    } cases[] = {
        {0, {}},
        {1, {}},
        {7, {}},
        {8, {{1, 5, ""}}},
        {10, {{1, 5, "fi"}}},
        {13, {{1, 5, "first"}}},
        {20, {{1, 5, "first"}}},
        {21, {{1, 5, "first"}, {2, 6, ""}}},
        {26, {{1, 5, "first"}, {2, 6, "secon"}}},
        {31, {{1, 5, "first"}, {2, 6, "second one"}}},
    };
    // Fewer than 8 bytes gives no record; a whole head with a short text gives the bytes present
    // (10 gives "fi"). A partial second head, as at 20, ends the reading after the first record.
    for (const auto& c : cases) {
        writeAll(dayFile("dave", "20261212.arch"), whole.left(c.keep));
        TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "dave");
        EXPECT_EQ(readAllRecords(reader), c.records) << c.keep;
        EXPECT_TRUE(reader.Eof()) << c.keep;
        std::uint16_t sender = 0;
        std::uint32_t seconds = 0;
        std::string text;
        // Once Eof is reached, further reads keep returning false.
        EXPECT_FALSE(reader.ReadRecord(sender, seconds, text)) << c.keep;
    }
}

TEST_F(MessageArchive, AHostileLengthReadsNoMoreThanTheFileHas)
{
    // The head claims 65535 bytes; three follow.
    std::string three = "abc";
    // The bytes are scrambled with the stream for the claimed 65535 bytes, so the reader
    // unscrambles with the length in the head, not with the number of bytes present.
    const std::string stream = ArchiveKeyStream("eve", 0xFFFF);
    for (std::size_t j = 0; j < 3; ++j)
        three[j] = char(three[j] ^ stream[j]);
    writeAll(dayFile("eve", "20261212.arch"), QByteArray::fromHex("0200" "00000000" "ffff") + QByteArray::fromStdString(three));
    TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "eve");
    EXPECT_EQ(readAllRecords(reader), (std::vector<Record>{{2, 0, "abc"}}));
}

// Random files: reading ends at the file's end, every record's text is no longer than what
// followed its head, and the text lengths and heads add up to the file's size.
TEST_F(MessageArchive, RandomFilesReadToTheirEnd)
{
    // A fixed seed makes every round repeat the same files.
    std::mt19937 random(20261212);
    for (int round = 0; round < 100; ++round) {
        // Records with random heads, mostly short texts, now and then any length at all; the
        // file is then cut at a random place.
        QByteArray bytes;
        while (bytes.size() < 400) {
            QByteArray record(8, '\0');
            for (char& b : record)
                b = char(random());
            // For 49 records in 50 the high length byte is kept below 4, so most lengths are under
            // 1024; the rest may claim any length. The filler that follows is unrelated to the
            // claimed length.
            if (random() % 50 != 0)
                record[7] = char(random() % 4);
            bytes += record;
            bytes += QByteArray(int(random() % 80), char(random()));
        }
        bytes.truncate(int(random() % 400));
        writeAll(dayFile("rnd", "20261212.arch"), bytes);
        TMessageArchive reader(root(), TMessageArchive::ModeRead, Day, "rnd");
        qint64 consumed = 0;
        for (const Record& r : readAllRecords(reader))
            consumed += 8 + qint64(r.text.size());
        EXPECT_TRUE(reader.Eof());
        // Consumed bytes never pass the file size, and fewer than 8 bytes are left over, so
        // reading stops only when no whole head remains.
        EXPECT_LE(consumed, bytes.size()) << round;
        EXPECT_GT(consumed + 8, bytes.size()) << round;
    }
}

TEST(ArchiveTime, WallClockSecondsWithoutTimeZone)
{
    // Local wall-clock time maps to the same seconds as the golden record's date and time, with no
    // time-zone shift.
    const QDateTime local(QDate(2026, 12, 12), QTime(18, 30, 5), Qt::LocalTime);
    EXPECT_EQ(ArchiveSeconds(local), 1797100205u);
    const QDateTime back = ArchiveDateTime(1797100205u);
    EXPECT_EQ(back.date(), QDate(2026, 12, 12));
    EXPECT_EQ(back.time(), QTime(18, 30, 5));
    // Times before 1970 clamp to 0 and times past the range clamp to 0xFFFFFFFF, which maps back
    // to 2106-02-07.
    EXPECT_EQ(ArchiveSeconds(QDateTime(QDate(1969, 12, 31), QTime(23, 0), Qt::UTC)), 0u);
    EXPECT_EQ(ArchiveSeconds(QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC)), 0xFFFFFFFFu);
    EXPECT_EQ(ArchiveDateTime(0xFFFFFFFFu).date(), QDate(2106, 2, 7));
}

} // namespace
} // namespace conversations
