#pragma once
// A contact's archive file of one day: the private messages exchanged with that contact, one
// record after another, each text scrambled with the contact's key stream.
//
// File layout (no header; integers little-endian), one record after another:
//   2 bytes  sender number, unsigned: 1 = the own user, 2 = the contact
//   4 bytes  local date and time as seconds since 1970-01-01 00:00:00 (no time-zone conversion)
//   2 bytes  text length n, unsigned
//   n bytes  the message HTML XOR-ed with ArchiveKeyStream(contact, n)

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include <QDate>
#include <QDateTime>
#include <QString>

#include "platform/exception.h"

class QFile;

namespace conversations {

// A contact name that cannot be a folder name (empty, "..", separators, control characters).
class EArchiveError : public platform::Exception {
public:
    using Exception::Exception;
};

// The local date and time as archive seconds (the wall-clock reading taken as if it were UTC),
// and back. Seconds outside the 4-byte field are clamped to it.
std::uint32_t ArchiveSeconds(const QDateTime& local);
// A wall-clock date and time, kept in UTC so that no time-zone rule moves it.
QDateTime ArchiveDateTime(std::uint32_t seconds);

class TMessageArchive {
public:
    // The mode that opens the day's file for reading; any other mode only names it.
    static constexpr int ModeRead = 1;
    static constexpr int ModeWrite = 0;
    // A longer text is written as several records of at most this many bytes each, in order,
    // with the same sender and time.
    static constexpr std::size_t MaxRecordText = 0xFFFF;

    // root: the user's archive folder (program folder + "profiles\" + user + "\archive"), which
    // must exist. The file is root + "\" + contact + "\" + date as yyyymmdd + ".arch"; a contact
    // name that is not UTF-8 is read as text first (platform::DecodeText); a contact whose
    // folder exists under other letter case is that folder's contact (Contact() is the folder's
    // name, and its texts are scrambled with that name). Creates
    // the contact's folder (owner-only) when it is missing; in ModeRead opens the file.
    // EArchiveError: the contact name is no safe folder name, or the date is not valid.
    // platform::EFCreateError: the folder cannot be made. platform::EFOpenError: ModeRead and
    // the file cannot be opened (a missing day).
    TMessageArchive(const QString& root, int mode, const QDate& date, std::string_view contact);
    ~TMessageArchive();
    TMessageArchive(const TMessageArchive&) = delete;
    TMessageArchive& operator=(const TMessageArchive&) = delete;

    // Appends a record to the end of the file, creating it (owner-only) when missing; the file
    // is closed again afterwards. A failed write leaves the file as it was before the call and
    // raises platform::EFCreateError.
    void AppendRecord(std::uint16_t sender, std::uint32_t seconds, std::string_view text);

    // Texts are scrambled with the contact's name in cp1252 where every character has a cp1252
    // byte, as the older clients scrambled them, else in UTF-8 (platform::Cp1252OrUtf8).

    // Reads the next record (ModeRead only; otherwise platform::Exception "File not open").
    // Returns false, and leaves the file at its end, when not even the 8 bytes of a record's
    // head remain. A record cut short by the end of the file gives the bytes that are there,
    // restored. A record that does not read back as text under the name's key is tried under
    // the other one (the name's UTF-8 bytes, which some versions scrambled with).
    bool ReadRecord(std::uint16_t& sender, std::uint32_t& seconds, std::string& text);

    // True when not reading, else when the file is at its end.
    bool Eof() const;

    const std::string& Contact() const noexcept { return m_contact; }
    const QString& FileName() const noexcept { return m_fileName; }
    const QDate& Date() const noexcept { return m_date; }
    int Mode() const noexcept { return m_mode; }

private:
    // XORs text with the key's stream of its length: the streams of the last few lengths are
    // kept, so a run of messages of one size (a flood) works the stream out once.
    void scramble(std::string& text);
    static constexpr std::size_t KeptStreams = 2;
    static constexpr std::size_t MaxKeptStream = 8 * 1024;
    // The text restored with the key stream of key.
    static std::string restored(std::string_view scrambled, std::size_t length, std::string_view key);

    std::string m_contact;
    std::string m_key;      // the bytes texts are scrambled with
    std::string m_otherKey; // the other form of the name, when it differs
    QString m_fileName;
    QDate m_date;
    std::unique_ptr<QFile> m_file;
    std::deque<std::string> m_streams; // newest first; each as long as the texts it scrambles
    int m_mode;
};

} // namespace conversations
