#pragma once
// An INI file with the semantics of the Windows profile functions, as the component library's
// INI file class exposed them:
// - "[Section]" header lines, then "key=value" lines; lines before the first header, lines
//   starting with ";" and lines without "=" belong to no key and are kept as they are.
// - Section and key names match without regard to case (Unicode case folding); the first
//   matching section, and within it the first matching key, wins.
// - The file is UTF-8; a line that is not (an older file written in cp1252) is read as cp1252,
//   and the whole file is written back as UTF-8 by the next write.
// - Values are trimmed (bytes <= 0x20); one pair of matching quotes around a value is removed.
// - A missing key reads as the caller's default. Integers are decimal (or hexadecimal after
//   "$" or "0x"); anything else reads as the default. Booleans are integers, non-zero is true,
//   and are written "1" and "0".
// - Every call reads the file afresh, so several objects on one file see each other's writes.
//   Every write rewrites the whole file through a temporary file and a rename, with CR LF
//   line ends: an existing key is updated in place, a new key goes to the end of its section,
//   a new section to the end of the file, and every other line stays as and where it was.
// - A write that fails raises EIniFileException "Unable to write to " + path; the file is
//   then left as it was.

#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "platform/exception.h"

namespace platform {

// A write the file system refused: "Unable to write to " + path.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class IniFile {
public:
    // OwnerOnly files (settings holding secrets) are written readable and writable by the
    // owner alone (0600), whatever mode an older copy of the file had.
    enum class Access { Shared, OwnerOnly };

    explicit IniFile(QString path, Access access = Access::Shared);

    const QString& fileName() const noexcept { return m_path; }

    std::string readString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    int readInteger(std::string_view section, std::string_view key, int defaultValue) const;
    bool readBool(std::string_view section, std::string_view key, bool defaultValue) const;

    void writeString(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int value);
    void writeBool(std::string_view section, std::string_view key, bool value);

    // True when the file has a header line of that section (even with no keys in it).
    bool sectionExists(std::string_view section) const;
    // True when the section holds the key (even with an empty value).
    bool valueExists(std::string_view section, std::string_view key) const;

    // The key names of the first section of that name, in file order, as spelled in the file.
    std::vector<std::string> readSection(std::string_view section) const;
    // The same section's keys as "key=value" lines (trimmed key and value).
    std::vector<std::string> readSectionValues(std::string_view section) const;
    // Every section name in file order; a name repeated in the file is listed once.
    std::vector<std::string> readSections() const;

    // Removes every section of that name with all its lines. Nothing is written when the file
    // has no such section.
    void eraseSection(std::string_view section);
    // Removes the key's lines from the first section of that name (nothing written when none).
    void deleteKey(std::string_view section, std::string_view key);

private:
    // The file's lines; false when it exists but cannot be read (a missing file is empty).
    bool load(std::vector<std::string>& lines) const;
    std::vector<std::string> loadForWrite() const;
    void save(const std::vector<std::string>& lines) const;
    [[noreturn]] void writeFailed() const;

    QString m_path;
    Access m_access;
};

} // namespace platform
