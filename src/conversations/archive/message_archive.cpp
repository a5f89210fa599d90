#include "conversations/archive/message_archive.h"

#include <algorithm>
#include <limits>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include "conversations/archive/archive_key_stream.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace conversations {
namespace {

constexpr qint64 RecordHeadSize = 8;

void putLittleEndian(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

std::uint32_t getLittleEndian(const char* in, int bytes)
{
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | std::uint8_t(in[i]);
    return value;
}

// Text as people write it: no control characters but tab and line breaks. A record restored
// with the wrong key has them wherever two name bytes of one case meet in the stream.
bool readsAsText(std::string_view text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F;
    });
}

std::string quoted(const QString& path)
{
    return "\"" + platform::ToUtf8(path) + "\"";
}

} // namespace

std::uint32_t ArchiveSeconds(const QDateTime& local)
{
    const qint64 seconds = QDateTime(local.date(), local.time(), QTimeZone::utc()).toSecsSinceEpoch();
    return std::uint32_t(std::clamp<qint64>(seconds, 0, std::numeric_limits<std::uint32_t>::max()));
}

QDateTime ArchiveDateTime(std::uint32_t seconds)
{
    return QDateTime::fromSecsSinceEpoch(qint64(seconds), QTimeZone::utc());
}

TMessageArchive::TMessageArchive(const QString& root, int mode, const QDate& date, std::string_view contact)
    // A name that is not UTF-8 (from an older peer) is taken as text, as its folder is named:
    // its records are scrambled with the same bytes whether or not the folder was there.
    : m_contact(platform::DecodeText(contact)), m_date(date), m_mode(mode)
{
    const auto folderName = platform::SafeFileName(contact);
    if (!folderName)
        throw EArchiveError("Invalid contact name '" + std::string(contact) + "'");
    if (!date.isValid())
        throw EArchiveError("Invalid archive date");
    const QString folder = platform::JoinPath(root, *folderName);
    // The folder of a contact is found without regard to case; its records are scrambled with
    // the folder's own name, which is what the archive window reads them back with.
    if (QFileInfo(folder).isDir())
        m_contact = platform::ToUtf8(QFileInfo(folder).fileName());
    m_key = platform::Cp1252OrUtf8(m_contact);
    if (m_key != m_contact)
        m_otherKey = m_contact;
    m_fileName = platform::JoinPath(folder, date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".arch"));
    if (!QFileInfo(folder).isDir() &&
        !QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        throw platform::EFCreateError("Cannot create folder " + quoted(folder));
    if (m_mode == ModeRead) {
        m_file = std::make_unique<QFile>(m_fileName);
        if (!m_file->open(QIODevice::ReadOnly))
            throw platform::EFOpenError("Cannot open file " + quoted(m_fileName) + ". " +
                                        platform::ToUtf8(m_file->errorString()));
    }
}

TMessageArchive::~TMessageArchive() = default;

void TMessageArchive::AppendRecord(std::uint16_t sender, std::uint32_t seconds, std::string_view text)
{
    std::string bytes;
    std::size_t done = 0;
    do {
        // A long text goes in several records, each cut between characters so that every
        // record reads back as text of its own.
        std::string_view rest = text.substr(done);
        std::string_view fit = platform::Utf8FitBytes(rest, MaxRecordText);
        if (fit.empty() && !rest.empty())
            fit = rest.substr(0, MaxRecordText);
        std::string piece(fit);
        done += piece.size();
        putLittleEndian(bytes, sender, 2);
        putLittleEndian(bytes, seconds, 4);
        putLittleEndian(bytes, std::uint32_t(piece.size()), 2);
        scramble(piece);
        bytes += piece;
    } while (done < text.size());

    QFile file(m_fileName);
    // Unbuffered, so that nothing written is left pending in the file object when a write fails
    // and the file can be cut back at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw platform::EFCreateError("Cannot create file " + quoted(m_fileName) + ". " +
                                      platform::ToUtf8(file.errorString()));
    const qint64 before = file.size();
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
        const std::string reason = platform::ToUtf8(file.errorString());
        // No half record stays behind to garble the records read after it.
        file.resize(before);
        throw platform::EFCreateError("Cannot write file " + quoted(m_fileName) + ". " + reason);
    }
}

void TMessageArchive::scramble(std::string& text)
{
    const auto kept = std::find_if(m_streams.begin(), m_streams.end(),
                                   [&](const std::string& s) { return s.size() == text.size(); });
    if (kept != m_streams.end()) {
        XorWithKeyStream(text, *kept);
        return;
    }
    std::string stream = ArchiveKeyStream(m_key, text.size());
    XorWithKeyStream(text, stream);
    if (stream.size() > MaxKeptStream)
        return;
    if (m_streams.size() >= KeptStreams)
        m_streams.pop_back();
    m_streams.push_front(std::move(stream));
}

bool TMessageArchive::ReadRecord(std::uint16_t& sender, std::uint32_t& seconds, std::string& text)
{
    if (m_mode != ModeRead || !m_file)
        throw platform::Exception("File not open");
    char head[RecordHeadSize];
    if (m_file->read(head, RecordHeadSize) != RecordHeadSize) {
        m_file->seek(m_file->size());
        return false;
    }
    sender = std::uint16_t(getLittleEndian(head, 2));
    seconds = getLittleEndian(head + 2, 4);
    const std::size_t length = getLittleEndian(head + 6, 2);
    // The length field is at most 65535, so the buffer stays bounded whatever the file says.
    std::string scrambled(length, '\0');
    const qint64 got = std::max<qint64>(0, m_file->read(scrambled.data(), qint64(length)));
    scrambled.resize(std::size_t(got));
    text = restored(scrambled, length, m_key);
    if (!m_otherKey.empty() && !readsAsText(text)) {
        std::string other = restored(scrambled, length, m_otherKey);
        if (readsAsText(other))
            text = std::move(other);
    }
    return true;
}

// A record cut short by the end of the file: the stream of the full length restores the bytes
// that are there.
std::string TMessageArchive::restored(std::string_view scrambled, std::size_t length, std::string_view key)
{
    std::string text(scrambled);
    XorWithKeyStream(text, ArchiveKeyStream(key, length));
    return text;
}

bool TMessageArchive::Eof() const
{
    if (m_mode != ModeRead || !m_file)
        return true;
    return m_file->atEnd();
}

} // namespace conversations
