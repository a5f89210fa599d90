// Fuzzes the reading of a contact's archive day file, which may be truncated or hostile: the
// input's bytes become the day file of a contact whose name the input also chooses, and the day
// is read back through LoadArchiveDay (with the default read bounds or small ones) and shown
// through BuildArchiveDocument.
//
// Checked: nothing crashes; the items are exactly the records a plain walk over the bytes
// finds (a record cut short gives the bytes that are there), restored with a key stream that
// matches a straightforward character-by-character stretching of the name and read as text
// (UTF-8 as it is, the records of older versions as cp1252); the read bounds hold; the items'
// texts written back with AppendRecord, into an archive folder where the contact has none yet,
// read back unchanged (the first MaxRoundTrip of them: every record written back opens the
// file once).
//
// Input: byte 0 = length of the contact name (0: "bob"), byte 1 = bounds (high bit set: small
// ones from the other bits), then the name, then the file.
//
// Speed: the reader makes a key stream as long as a record's length field says (up to 65535),
// which takes time in proportion to it (a tenth of a second for the longest, instrumented), and
// random length fields make nearly every input pay for a long one; every record's stream is
// made four times (the model, the reading, the writing back and its reading). So the length
// fields are folded into 0..MaxFoldedLength before the file is written: records are still read
// whole, cut short and walked, every key stream is compared with the plain stretching, and the
// long ones are left to the reader's unit tests. The folder is made once, in memory-backed
// storage where there is one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "fuzz_check.h"
#include "fuzz_text_model.h"
#include "conversations/archive/literal_key_stream.h"
#include "conversations/archive/archive_document.h"
#include "conversations/archive/archive_key_stream.h"
#include "conversations/archive/message_archive.h"
#include "core/config/chat_environment.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr std::size_t MaxInput = 16 * 1024;
// Key streams up to this length are compared with the plain stretching.
constexpr std::size_t MaxCheckedStream = 2048;
constexpr std::size_t MaxFoldedLength = 255;
constexpr std::size_t MaxRoundTrip = 64;

const QDate Day(2026, 12, 12);

using fuzzing::check;

const QString& root()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/quorvale-fuzz-archive-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/quorvale-fuzz-archive-XXXXXX"));
    static const QString path = dir.path();
    check(dir.isValid());
    return path;
}

struct Record {
    std::uint16_t sender;
    std::uint32_t seconds;
    std::string text;
};

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    return value;
}

// The file with every record's length field folded into 0..MaxFoldedLength.
std::string foldLengths(std::string_view file)
{
    std::string folded(file);
    std::size_t at = 0;
    while (folded.size() - at >= 8) {
        const std::size_t length = littleEndian(folded, at + 6, 2) % (MaxFoldedLength + 1);
        folded[at + 6] = char(length & 0xFF);
        folded[at + 7] = char(length >> 8);
        at += 8 + std::min(length, folded.size() - at - 8);
    }
    return folded;
}

std::string keyStream(std::string_view contact, std::size_t length)
{
    const std::string stream = conversations::ArchiveKeyStream(contact, length);
    check(stream.size() == length);
    if (length <= MaxCheckedStream)
        check(stream == archivetest::literalKeyStream(std::string(contact), length));
    return stream;
}

std::string restored(std::string_view scrambled, std::string_view stream)
{
    std::string text(scrambled);
    for (std::size_t j = 0; j < text.size(); ++j)
        text[j] = char(text[j] ^ stream[j]);
    return text;
}

// Text holds no control byte but tab, CR and LF.
bool readsAsText(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
    });
}

// The records of a day file as LoadArchiveDay should read them within the bounds, their texts
// still as the bytes restored.
std::vector<Record> expectedRecords(std::string_view contact, std::string_view file,
                                    const conversations::ArchiveReadLimits& limits)
{
    std::vector<Record> records;
    std::size_t at = 0;
    std::size_t textBytes = 0;
    while (file.size() - at >= 8 && records.size() < limits.items && textBytes < limits.textBytes) {
        Record r;
        r.sender = std::uint16_t(littleEndian(file, at, 2));
        r.seconds = littleEndian(file, at + 2, 4);
        const std::size_t length = littleEndian(file, at + 6, 2);
        at += 8;
        const std::size_t present = std::min(length, file.size() - at);
        r.text.assign(file.substr(at, present));
        at += present;
        // Scrambled under the name's cp1252 bytes where it has them, as the older clients wrote;
        // a record that does not read back as text under that key is tried with the UTF-8 name.
        const std::string key = platform::Cp1252OrUtf8(contact);
        const std::string scrambled = r.text;
        r.text = restored(scrambled, keyStream(key, length));
        if (key != contact && !readsAsText(r.text)) {
            std::string other = restored(scrambled, keyStream(contact, length));
            if (readsAsText(other))
                r.text = std::move(other);
        }
        textBytes += present;
        records.push_back(std::move(r));
    }
    return records;
}

void writeFile(const QString& path, std::string_view bytes)
{
    QFile file(path);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    check(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
}

void readDay(const std::string& contact, std::string_view file, const conversations::ArchiveReadLimits& limits)
{
    // Makes the contact's folder (the name is a safe one) and gives the day's file name.
    const QString fileName =
        conversations::TMessageArchive(root(), conversations::TMessageArchive::ModeWrite, Day, contact).FileName();
    writeFile(fileName, file);

    // The texts are scrambled with the name as text (a name that is not UTF-8 read as cp1252).
    const std::vector<Record> expected = expectedRecords(fuzzing::readAsText(contact), file, limits);
    const std::vector<conversations::TArchiveItem> items = conversations::LoadArchiveDay(root(), "me", contact, Day, limits);
    check(items.size() == expected.size());
    check(items.size() <= limits.items);
    for (std::size_t i = 0; i < items.size(); ++i) {
        check(items[i].Text == fuzzing::readAsText(expected[i].text));
        check(items[i].Sender == (expected[i].sender == 1 ? std::string("me") : contact));
        check(items[i].Received == (items[i].Sender != "me"));
        check(items[i].Time == conversations::ArchiveDateTime(expected[i].seconds));
    }

    core::TChatEnvironment environment;
    environment.header = "<html>";
    environment.footer = "</html>";
    environment.sent = "[{SENDER} {DATA} {TIMESTAMP}]";
    environment.received = "({SENDER} {DATA})";
    const std::string document = conversations::BuildArchiveDocument(environment, items, true, QLocale::c());
    check(document.size() >= 13);

    // Written back record by record, the texts as read, into an archive folder of its own where
    // the contact's folder is new (no contact can be named with a colon), the records read back
    // as they were.
    std::vector<Record> written(expected.begin(),
                                expected.begin() + std::ptrdiff_t(std::min(expected.size(), MaxRoundTrip)));
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i].text = items[i].Text;
    const QString copyRoot = root() + QStringLiteral("/copy:");
    check(QDir().mkdir(copyRoot));
    {
        conversations::TMessageArchive copy(copyRoot, conversations::TMessageArchive::ModeWrite, Day, contact);
        for (const Record& r : written)
            copy.AppendRecord(r.sender, r.seconds, r.text);
    }
    if (written.empty())
        return;
    conversations::TMessageArchive copy(copyRoot, conversations::TMessageArchive::ModeRead, Day, contact);
    std::uint16_t sender = 0;
    std::uint32_t seconds = 0;
    std::string text;
    for (const Record& r : written) {
        check(copy.ReadRecord(sender, seconds, text));
        check(sender == r.sender && seconds == r.seconds);
        // A text with control bytes of its own may read as text under the other key; every
        // text that is text reads back as written.
        check(text == r.text || !readsAsText(r.text));
    }
    check(!copy.ReadRecord(sender, seconds, text));
    check(copy.Eof());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > MaxInput)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nameLength = std::min<std::size_t>(std::uint8_t(input[0]) % 16, size - 2);
    std::string contact(input.substr(2, nameLength));
    const std::string file = foldLengths(input.substr(2 + nameLength));
    if (contact.empty())
        contact = "bob";

    conversations::ArchiveReadLimits limits;
    const std::uint8_t bounds = std::uint8_t(input[1]);
    if (bounds & 0x80) {
        limits.items = 1 + (bounds & 0x0F);
        limits.textBytes = 1 + std::size_t((bounds >> 4) & 0x07) * 97;
    }

    if (!platform::SafeFileName(contact)) {
        // A name that cannot be a folder is refused before anything is read.
        bool refused = false;
        try {
            conversations::LoadArchiveDay(root(), "me", contact, Day, limits);
        } catch (const conversations::EArchiveError&) {
            refused = true;
        }
        check(refused);
        return 0;
    }
    readDay(contact, file, limits);
    // Every input starts from an empty archive folder.
    for (const QString& entry : QDir(root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        QDir(root() + QLatin1Char('/') + entry).removeRecursively();
    return 0;
}
