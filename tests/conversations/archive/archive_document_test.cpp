/*
 * Checks how stored chat archives become a viewable document. BuildArchiveDocument places each
 * item into the sent or received template between header and footer. LoadArchiveDay reads a day's
 * records, written here through TMessageArchive or as raw bytes, and turns them into items with
 * the sender resolved to the viewer or the contact. Further tests cover text in either older or
 * current encoding, the scrambling key of the record text, the item and byte bounds on reading,
 * listing contact folders and day files, and turning file names into dates.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "conversations/archive/archive_document.h"
#include "conversations/archive/archive_folder.h"
#include "conversations/archive/message_archive.h"
#include "conversations/templates/long_time.h"
#include "platform/exception.h"
#include "literal_key_stream.h"

namespace conversations {
namespace {

// A fixed day, so every record time and file name in these tests falls on the same date.
const QDate Day(2026, 12, 12);

core::TChatEnvironment environment()
{
    core::TChatEnvironment env;
    env.header = "<html>";
    env.footer = "</html>";
    // The sent template uses {SENDER} twice and a lower-case {sender}, showing that every exact
    // upper-case placeholder is replaced and nothing else.
    env.sent = "[S {SENDER}: {DATA} @{TIMESTAMP} {SENDER} {sender}]";
    env.received = "[R {SENDER}: {DATA} @{TIMESTAMP}]";
    env.name = "Test";
    env.lastline = "<a name=\"last\"></a>";
    return env;
}

QDateTime at(int h, int m, int s)
{
    // UTC keeps the expected times independent of the machine's time zone.
    return QDateTime(Day, QTime(h, m, s), Qt::UTC);
}

TEST(ArchiveDocument, SentAndReceivedTemplatesWithAndWithoutTimes)
{
    const QLocale c = QLocale::c();
    // Each item is text, sender, time and whether it was received, which picks the received
    // template over the sent one.
    const std::vector<TArchiveItem> items = {
        {"hello", "me", at(9, 5, 3), false},
        {"<b>hi</b>", "you", at(21, 0, 59), true},
    };
    EXPECT_EQ(BuildArchiveDocument(environment(), items, true, c),
              "<html>[S me: hello @09:05:03 me {sender}][R you: <b>hi</b> @21:00:59]</html>");
    // Without times {TIMESTAMP} is replaced by nothing; the message text is inserted as it stands,
    // markup included.
    EXPECT_EQ(BuildArchiveDocument(environment(), items, false, c),
              "<html>[S me: hello @ me {sender}][R you: <b>hi</b> @]</html>");
    EXPECT_EQ(BuildArchiveDocument(environment(), {}, true, c), "<html></html>");
    // An empty archive document has a single space between header and footer, unlike a built
    // document with no items.
    EXPECT_EQ(EmptyArchiveDocument(environment()), "<html> </html>");
}

TEST(ArchiveDocument, TheLocaleGivesTheTimeFormat)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::vector<TArchiveItem> items = {{"x", "you", at(21, 0, 59), true}};
    // The time text comes from LongTimeString with the given locale, which for the US locale is
    // not the 24-hour form.
    EXPECT_EQ(BuildArchiveDocument(environment(), items, true, us),
              "<html>[R you: x @" + LongTimeString(QTime(21, 0, 59), us) + "]</html>");
    EXPECT_NE(LongTimeString(QTime(21, 0, 59), us), "21:00:59");
}

TEST(ArchiveDocument, TextIsPlacedBeforeTheTimeAndTheSenderIsShownAsText)
{
    const std::vector<TArchiveItem> items = {{"a {TIMESTAMP} b {SENDER}", "<i>x&y</i>", at(1, 2, 3), true}};
    // The sender is escaped, but the text is not. {TIMESTAMP} inside the text is still replaced
    // while {SENDER} inside it is not, so the sender is substituted before the text is inserted
    // and the time after it.
    EXPECT_EQ(BuildArchiveDocument(environment(), items, true, QLocale::c()),
              "<html>[R &lt;i&gt;x&amp;y&lt;/i&gt;: a 01:02:03 b {SENDER} @01:02:03]</html>");
    EXPECT_EQ(BuildArchiveDocument(environment(), items, false, QLocale::c()),
              "<html>[R &lt;i&gt;x&amp;y&lt;/i&gt;: a  b {SENDER} @]</html>");
}

class ArchiveDay : public ::testing::Test {
protected:
    QTemporaryDir m_dir;
};

TEST_F(ArchiveDay, RecordsBecomeItemsOfTheViewerAndTheContact)
{
    {
        // Sender code 1 marks the viewer; 2 and any other value, here 9, are read as the contact.
        // The scope closes the archive before it is read.
        TMessageArchive archive(m_dir.path(), TMessageArchive::ModeWrite, Day, "bob");
        archive.AppendRecord(1, ArchiveSeconds(at(9, 0, 0)), "mine");
        archive.AppendRecord(2, ArchiveSeconds(at(9, 0, 7)), "his");
        archive.AppendRecord(9, ArchiveSeconds(at(9, 1, 0)), "odd number");
    }
    const std::vector<TArchiveItem> items = LoadArchiveDay(m_dir.path(), "me", "bob", Day);
    const std::vector<TArchiveItem> expected = {
        {"mine", "me", at(9, 0, 0), false},
        {"his", "bob", at(9, 0, 7), true},
        {"odd number", "bob", at(9, 1, 0), true},
    };
    EXPECT_EQ(items, expected);
    EXPECT_EQ(BuildArchiveDocument(environment(), items, true, QLocale::c()),
              "<html>[S me: mine @09:00:00 me {sender}][R bob: his @09:00:07][R bob: odd number @09:01:00]</html>");
}

// Records of older versions are cp1252, ours UTF-8: both are read as the characters they hold,
// and a record of hostile bytes is read as text.
TEST_F(ArchiveDay, OldCp1252RecordsAndUtf8RecordsReadAsText)
{
    {
        TMessageArchive archive(m_dir.path(), TMessageArchive::ModeWrite, Day, "bob");
        archive.AppendRecord(2, ArchiveSeconds(at(9, 0, 0)), "Gr\xfc\xdf" "e \x80 5");
        // A record that is valid UTF-8 is kept as it is.
        archive.AppendRecord(1, ArchiveSeconds(at(9, 0, 1)), "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80");
        // This record ends in an incomplete UTF-8 sequence, so it is not valid UTF-8 and each of
        // its bytes is read as cp1252.
        archive.AppendRecord(2, ArchiveSeconds(at(9, 0, 2)), "\xd0\x9e\xd0\xba \xe4\xbd");
    }
    const std::vector<TArchiveItem> items = LoadArchiveDay(m_dir.path(), "me", "bob", Day);
    const std::vector<TArchiveItem> expected = {
        {"Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac 5", "bob", at(9, 0, 0), true},
        {"\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80", "me", at(9, 0, 1), false},
        {"\xc3\x90\xc5\xbe\xc3\x90\xc2\xba \xc3\xa4\xc2\xbd", "bob", at(9, 0, 2), true},
    };
    EXPECT_EQ(items, expected);
}

// One record as it lies in the file: sender, seconds and length (little-endian), then the text
// XORed with the key stream of name, worked out literally.
std::string recordScrambledWith(const std::string& name, std::uint16_t sender, const QDateTime& time,
                                const std::string& text)
{
    std::string record;
    const std::uint32_t seconds = ArchiveSeconds(time);
    for (const auto& [value, bytes] : {std::pair<std::uint32_t, int>{sender, 2}, {seconds, 4}, {std::uint32_t(text.size()), 2}})
        for (int i = 0; i < bytes; ++i)
            record.push_back(char((value >> (8 * i)) & 0xFF));
    // The key stream is as long as the text, so each text byte is XORed with the stream byte at
    // the same position.
    const std::string stream = archivetest::literalKeyStream(name, text.size());
    for (std::size_t j = 0; j < text.size(); ++j)
        record.push_back(char(text[j] ^ stream[j]));
    return record;
}

// A day of "René" written by an older client (cp1252 text scrambled with the cp1252 name), then
// by a UTF-8 version (UTF-8 text scrambled with the UTF-8 name), then by us: every record reads
// back, and ours is scrambled as the older client scrambles, so it reads ours too.
TEST_F(ArchiveDay, ANameWithALetterFromTheUpperHalfReadsRecordsOfEitherKey)
{
    const std::string rene = "Ren\xc3\xa9";
    // The contact's folder is named with the UTF-8 form of the name, and the day file inside it
    // follows the year, month, day digits plus .arch pattern.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QString::fromUtf8(rene.c_str())));
    QFile file(m_dir.path() + "/" + QString::fromUtf8(rene.c_str()) + "/20261212.arch");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string older = recordScrambledWith("Ren\xe9", 2, at(9, 0, 0), "Salut, \xe7" "a va? Tr\xe8s bien \x80 5 !")
        + recordScrambledWith("Ren\xe9", 1, at(9, 0, 1), "Oui, merci.");
    const std::string newer = recordScrambledWith(rene, 2, at(9, 0, 2), "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xc3\xa7" "a va");
    file.write(QByteArray::fromStdString(older + newer));
    file.close();
    const std::string ours = "D\xc3\xa9j\xc3\xa0 vu \xe2\x80\x94 encore";
    // The temporary archive is destroyed at the end of the statement, which closes the file before
    // it is read back.
    TMessageArchive(m_dir.path(), TMessageArchive::ModeWrite, Day, rene).AppendRecord(1, ArchiveSeconds(at(9, 0, 3)), ours);

    const std::vector<TArchiveItem> expected = {
        {"Salut, \xc3\xa7" "a va? Tr\xc3\xa8s bien \xe2\x82\xac 5 !", rene, at(9, 0, 0), true},
        {"Oui, merci.", "me", at(9, 0, 1), false},
        {"\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, \xc3\xa7" "a va", rene, at(9, 0, 2), true},
        {ours, "me", at(9, 0, 3), false},
    };
    EXPECT_EQ(LoadArchiveDay(m_dir.path(), "me", rene, Day), expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The appended record matches one scrambled with the cp1252 form of the name.
    EXPECT_EQ(file.readAll().toStdString(), older + newer + recordScrambledWith("Ren\xe9", 1, at(9, 0, 3), ours));
}

TEST_F(ArchiveDay, ArchiveOfOneselfShowsEverythingAsSent)
{
    {
        TMessageArchive archive(m_dir.path(), TMessageArchive::ModeWrite, Day, "me");
        // Code 2 would be the contact, but the contact is the viewer here, so the item counts as
        // sent.
        archive.AppendRecord(2, 0, "note to self");
    }
    const auto items = LoadArchiveDay(m_dir.path(), "me", "me", Day);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].Received);
}

TEST_F(ArchiveDay, MissingDayRaises)
{
    // A day with no file raises EFOpenError instead of returning an empty list.
    EXPECT_THROW(LoadArchiveDay(m_dir.path(), "me", "bob", Day), platform::EFOpenError);
}

TEST_F(ArchiveDay, AFloodedDayIsReadUpToItsBound)
{
    {
        TMessageArchive archive(m_dir.path(), TMessageArchive::ModeWrite, Day, "bob");
        // One append of many empty records: 8 bytes each.
        QFile file(archive.FileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QByteArray record = QByteArray::fromHex("0200" "00000000" "0000");
        file.write(record.repeated(int(ArchiveReadLimits().items) + 5));
    }
    // With the default limits reading stops at the item bound; the explicit limits cap it at 7
    // items.
    EXPECT_EQ(LoadArchiveDay(m_dir.path(), "me", "bob", Day).size(), ArchiveReadLimits().items);
    EXPECT_EQ(LoadArchiveDay(m_dir.path(), "me", "bob", Day, {7, 1000}).size(), 7u);
}

TEST_F(ArchiveDay, TextBytesAreBounded)
{
    {
        TMessageArchive archive(m_dir.path(), TMessageArchive::ModeWrite, Day, "bob");
        for (int i = 0; i < 10; ++i)
            archive.AppendRecord(2, 0, std::string(100, 'x'));
    }
    // Reading stops at the first record that reaches the bound.
    const struct {
        std::size_t bound;
        std::size_t items;
    } cases[] = {{1, 1}, {100, 1}, {101, 2}, {250, 3}, {1000, 10}, {5000, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(LoadArchiveDay(m_dir.path(), "me", "bob", Day, {100, c.bound}).size(), c.items) << c.bound;
}

class ArchiveFolder : public ::testing::Test {
protected:
    void touch(const QString& name)
    {
        // Opening for writing creates an empty file with that name.
        QFile file(m_dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QTemporaryDir m_dir;
};

TEST_F(ArchiveFolder, ListsContactsAndDays)
{
    QDir dir(m_dir.path());
    for (const char* folder : {"bob", "Alice", ".hidden", "carol", "x.arch"})
        ASSERT_TRUE(dir.mkdir(folder));
    for (const char* file : {"20261212.arch", "20261201.ARCH", "2026121.arch", "notes.txt", "a.archive", ".h.arch", "arch"})
        touch(file);
    ASSERT_TRUE(QFile::link(m_dir.filePath("bob"), m_dir.filePath("link")));
    ASSERT_TRUE(QFile::link(m_dir.filePath("20261212.arch"), m_dir.filePath("20261213.arch")));

    // Mode 1 lists directories: the hidden folder and the symbolic link to a folder are left out,
    // while a folder named like a day file is kept.
    EXPECT_EQ(ListFolder(m_dir.path(), 1).lines(), (std::vector<std::string>{"Alice", "bob", "carol", "x.arch"}));
    // Mode 0 lists files whose names end in .arch in either case, including a hidden one and a
    // symbolic link to a file, but not .archive, .txt or a bare "arch"; a missing folder or an
    // empty path gives an empty list.
    EXPECT_EQ(ListFolder(m_dir.path(), 0).lines(),
              (std::vector<std::string>{".h.arch", "20261201.ARCH", "2026121.arch", "20261212.arch", "20261213.arch"}));
    EXPECT_TRUE(ListFolder(m_dir.filePath("missing"), 1).empty());
    EXPECT_TRUE(ListFolder(m_dir.filePath("missing"), 0).empty());
    EXPECT_TRUE(ListFolder(QString(), 1).empty());
}

// The part of the name before the first dot gives four year, two month and two day characters
// joined by slashes; extra characters are dropped and missing ones leave their field empty.
TEST(ArchiveDateText, FileNamesAsDates)
{
    const struct {
        const char* file;
        const char* date;
    } cases[] = {
        {"20261212.arch", "2026/12/12"}, {"20260102.arch", "2026/01/02"}, {"2026121.arch", "2026/12/1"},
        {"202612.arch", "2026/12/"},     {"2026.arch", "2026//"},         {"20.arch", "20//"},
        {".arch", "//"},                 {"2026121299.arch", "2026/12/12"}, {"20261212.x.arch", "2026/12/12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ArchiveDateText(c.file), c.date) << c.file;
}

// Only a real calendar date whose fields are plain digits, in a year other than 0, is accepted; a
// one-digit day still counts. Anything else, an empty field or a date such as 30 February, gives
// no value.
TEST(ArchiveDateText, DateTextsAsDates)
{
    const struct {
        const char* text;
        QDate date;
    } cases[] = {
        {"2026/12/12", QDate(2026, 12, 12)}, {"2026/01/02", QDate(2026, 1, 2)}, {"2026/12/1", QDate(2026, 12, 1)},
        {"2026/12/", QDate()},               {"2026//", QDate()},               {"2026/02/30", QDate()},
        {"20a6/12/12", QDate()},             {"", QDate()},                     {"0000/01/01", QDate()},
        {"2026/-1/12", QDate()},             {"2026/1 /12", QDate()},
    };
    for (const auto& c : cases) {
        const auto date = ArchiveDateFromText(c.text);
        EXPECT_EQ(date.value_or(QDate()), c.date) << c.text;
        EXPECT_EQ(date.has_value(), c.date.isValid()) << c.text;
    }
}

} // namespace
} // namespace conversations
