/*
 * Implements IniFile over the file's text held as a vector of lines. Every public call loads the
 * whole file, finds a section and key by parsing lines as it goes, and a writer edits the vector
 * and saves it back whole. parse sorts one line into a kind, findSection gives a header and the
 * end of its body, and findKey searches only inside that body. Writers load through loadForWrite,
 * so an existing file that cannot be read raises an error instead of being replaced by the few
 * lines the write adds. Readers ignore a failed load and see an empty file. No lines are kept
 * between calls; the object holds only the path and the access mode.
 */
#include "platform/ini_file.h"

#include <cstdint>
#include <optional>

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/decoded_lines.h"
#include "platform/convert.h"
#include "platform/text.h"
#include "platform/string_list.h"

namespace platform {

namespace {

// Settings files are small; a larger file (say a downloaded one gone wrong) is not read.
constexpr qint64 kMaxFileSize = qint64(16) * 1024 * 1024;

enum class Kind { Other, Section, Key };

struct Line {
    Kind kind = Kind::Other;
    std::string name;  // section or key name, trimmed
    std::string value; // key value, trimmed and unquoted
};

// Strips one pair only when both ends hold the same quote: 'a' becomes a, while "a' and a lone
// quote stay as they are.
std::string unquote(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

Line parse(std::string_view raw)
{
    // Leading blanks go first, so an indented ";" or "[" still makes a comment or a header.
    const std::string text = Trim(raw);
    Line line;
    if (text.empty() || text[0] == ';')
        return line;
    if (text[0] == '[') {
        const auto close = text.find(']');
        line.kind = Kind::Section;
        // A header without "]" takes the rest of the line as its name, so "[Main" names Main; text
        // after "]" is ignored.
        line.name = Trim(std::string_view(text).substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        return line;
    // Only the right side needs trimming, because text is already trimmed on the left; "=x" has an
    // empty name and stays an Other line.
    line.name = TrimRight(std::string_view(text).substr(0, eq));
    if (line.name.empty())
        return line;
    line.kind = Kind::Key;
    line.value = unquote(Trim(std::string_view(text).substr(eq + 1)));
    return line;
}

// A section's lines: the header at `header`, its body up to (not including) `end`.
struct Range {
    std::size_t header;
    std::size_t end;
};

std::optional<Range> findSection(const std::vector<std::string>& lines, std::string_view section,
                                 std::size_t from = 0)
{
    for (std::size_t i = from; i < lines.size(); ++i) {
        const Line l = parse(lines[i]);
        if (l.kind != Kind::Section || !SameText(l.name, section))
            continue;
        std::size_t end = i + 1;
        // The body ends at the next header of any name or at the end of the file; a later header
        // with the same name starts a separate section that is not searched here.
        while (end < lines.size() && parse(lines[end]).kind != Kind::Section)
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

// Index of the first line of the range holding the key, and its parse.
std::optional<std::pair<std::size_t, Line>> findKey(const std::vector<std::string>& lines, Range range,
                                                    std::string_view key)
{
    // Comment and other non-key lines in the body are skipped, and the first match wins when the
    // key repeats.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        Line l = parse(lines[i]);
        if (l.kind == Kind::Key && SameText(l.name, key))
            return std::make_pair(i, std::move(l));
    }
    return std::nullopt;
}

// A line break inside a name or value would split it into lines of its own (a new key or
// section); it is written as a blank instead.
std::string oneLine(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

// The platform's string-to-integer rule: optional sign, then decimal digits or "$" and up to
// eight hexadecimal digits; nothing else around them.
std::optional<int> parseInteger(std::string_view s)
{
    std::string text(s);
    // Only at the very start, before any sign: "0x1F" is read like "$1F".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text = "$" + text.substr(2);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i < text.size() && text[i] == '$') {
        ++i;
        // At most eight digits keep the value within 32 bits; "$" alone or nine digits read as the
        // default.
        if (i == text.size() || text.size() - i > 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            const int d = HexDigitValue(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + std::uint32_t(d);
        }
        const auto signedValue = std::int32_t(v); // "$FFFFFFFF" is -1, as a 32-bit register holds it
        // The sign applies after the wrap, so "-$FFFFFFFF" gives -(-1) = 1.
        return negative ? int(-std::int64_t(signedValue)) : int(signedValue);
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        // Stops as soon as the magnitude passes 2147483648, the largest magnitude a negative
        // number may have, so a long run of digits cannot overflow v.
        if (v > std::int64_t(INT32_MAX) + 1)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    // "2147483648" gets through the loop but fails here, while "-2147483648" gives INT32_MIN.
    if (v > INT32_MAX || v < INT32_MIN)
        return std::nullopt;
    return int(v);
}

} // namespace

IniFile::IniFile(QString path, Access access) : m_path(std::move(path)), m_access(access) {}

bool IniFile::load(std::vector<std::string>& lines) const
{
    lines.clear();
    QFile file(m_path);
    // A missing file loads as empty and succeeds, so a first write creates it.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize)
        return false;
    // read() reserves all it is asked for: the file's size (and a byte to see that it grew
    // since), not the limit, which would be a large block on every call.
    const qint64 size = file.size();
    QByteArray bytes = file.read(size + 1);
    // More bytes than size means the file grew after size() was taken; the rest is read up to one
    // byte past the limit, so the next check can tell.
    if (bytes.size() > size)
        bytes += file.read(kMaxFileSize + 1 - bytes.size());
    if (bytes.size() > kMaxFileSize)
        return false;
    lines = DecodedLines(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    return true;
}

std::vector<std::string> IniFile::loadForWrite() const
{
    // A file that exists but cannot be read would lose its other lines: refuse the write.
    std::vector<std::string> lines;
    if (!load(lines))
        writeFailed();
    return lines;
}

void IniFile::writeFailed() const
{
    throw EIniFileException("Unable to write to " + ToUtf8(m_path));
}

void IniFile::save(const std::vector<std::string>& lines) const
{
    std::string bytes;
    // Every line, the last one included, ends with CR LF.
    for (const std::string& line : lines)
        bytes.append(line).append("\r\n");
    // Unless commit is called, QSaveFile discards its temporary file when it is destroyed,
    // including when writeFailed throws.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        writeFailed();
    // Before any byte is written, so a secret never sits in a file others may read.
    if (m_access == Access::OwnerOnly && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        writeFailed();
    if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        writeFailed();
}

std::string IniFile::readString(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::vector<std::string> lines;
    // A failed load is ignored here: the lines stay empty and the default is returned.
    load(lines);
    if (const auto range = findSection(lines, section))
        if (auto found = findKey(lines, *range, key))
            return std::move(found->second.value);
    return std::string(defaultValue);
}

int IniFile::readInteger(std::string_view section, std::string_view key, int defaultValue) const
{
    const std::string text = readString(section, key, "");
    // An empty or absent value fails parseInteger and gives the default.
    return parseInteger(text).value_or(defaultValue);
}

bool IniFile::readBool(std::string_view section, std::string_view key, bool defaultValue) const
{
    // The default goes in as 1 or 0, so "abc" gives defaultValue and "2" gives true.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(std::string_view section, std::string_view key, std::string_view value)
{
    std::vector<std::string> lines = loadForWrite();
    const std::string cleanValue = oneLine(value);
    const auto range = findSection(lines, section);
    if (!range) {
        // A new section and its key go at the end of the file; line breaks in the names and in the
        // value are replaced first.
        lines.push_back("[" + oneLine(section) + "]");
        lines.push_back(oneLine(key) + "=" + cleanValue);
    } else if (const auto found = findKey(lines, *range, key)) {
        // The key keeps its spelling from the file and only the text after "=" changes; every
        // other line stays.
        lines[found->first] = found->second.name + "=" + cleanValue;
    } else {
        // After the section's last non-blank line, so blank lines before the next section stay.
        std::size_t at = range->end;
        // With the header at 0, a key at 1, blank lines at 2 and 3 and the next header at 4, at
        // moves from 4 to 2, and the new key lands before the blank lines.
        while (at > range->header + 1 && Trim(lines[at - 1]).empty())
            --at;
        lines.insert(lines.begin() + std::ptrdiff_t(at), oneLine(key) + "=" + cleanValue);
    }
    save(lines);
}

void IniFile::writeInteger(std::string_view section, std::string_view key, int value)
{
    // std::to_string writes plain decimal, which parseInteger reads back unchanged.
    writeString(section, key, std::to_string(value));
}

void IniFile::writeBool(std::string_view section, std::string_view key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

bool IniFile::sectionExists(std::string_view section) const
{
    std::vector<std::string> lines;
    load(lines);
    return findSection(lines, section).has_value();
}

bool IniFile::valueExists(std::string_view section, std::string_view key) const
{
    std::vector<std::string> lines;
    load(lines);
    const auto range = findSection(lines, section);
    return range && findKey(lines, *range, key).has_value();
}

std::vector<std::string> IniFile::readSection(std::string_view section) const
{
    std::vector<std::string> lines;
    load(lines);
    std::vector<std::string> keys;
    if (const auto range = findSection(lines, section))
        for (std::size_t i = range->header + 1; i < range->end; ++i)
            if (Line l = parse(lines[i]); l.kind == Kind::Key)
                keys.push_back(std::move(l.name));
    return keys;
}

std::vector<std::string> IniFile::readSectionValues(std::string_view section) const
{
    std::vector<std::string> lines;
    load(lines);
    std::vector<std::string> pairs;
    if (const auto range = findSection(lines, section))
        for (std::size_t i = range->header + 1; i < range->end; ++i)
            if (const Line l = parse(lines[i]); l.kind == Kind::Key)
                pairs.push_back(l.name + "=" + l.value);
    return pairs;
}

std::vector<std::string> IniFile::readSections() const
{
    std::vector<std::string> lines;
    load(lines);
    std::vector<std::string> names;
    for (const std::string& raw : lines) {
        Line l = parse(raw);
        if (l.kind != Kind::Section)
            continue;
        // The check ignores case, so "[Main]" followed later by "[MAIN]" lists only Main.
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || SameText(n, l.name);
        if (!seen)
            names.push_back(std::move(l.name));
    }
    return names;
}

void IniFile::eraseSection(std::string_view section)
{
    std::vector<std::string> lines = loadForWrite();
    const std::size_t before = lines.size();
    // Each pass finds the first remaining section of that name and erases its header and whole
    // body, comments and blank lines included, so repeated sections all go.
    while (const auto range = findSection(lines, section))
        lines.erase(lines.begin() + std::ptrdiff_t(range->header), lines.begin() + std::ptrdiff_t(range->end));
    // A changed line count shows that something was removed; otherwise the file is not rewritten.
    if (lines.size() != before)
        save(lines);
}

void IniFile::deleteKey(std::string_view section, std::string_view key)
{
    std::vector<std::string> lines = loadForWrite();
    const std::size_t before = lines.size();
    if (const auto range = findSection(lines, section)) {
        Range r = *range;
        while (const auto found = findKey(lines, r, key)) {
            lines.erase(lines.begin() + std::ptrdiff_t(found->first));
            // Erasing a line shortens the section, so its end moves up by one; every copy of the
            // key within that section is removed.
            --r.end;
        }
    }
    if (lines.size() != before)
        save(lines);
}

} // namespace platform
