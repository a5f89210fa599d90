/*
 * Holds an ordered list of UTF-8 lines with an optional sorted mode, name=value access and file
 * loading and saving. Every ordering and equality test goes through compare, which picks byte
 * order or CompareText by the case flag, so sorting, bisection in find, duplicate checks in add
 * and name look-ups all agree on what counts as equal. set and insert throw on a sorted list, so
 * lines reach it through add, which places them by bisection. Text is cut into lines by
 * splitLines, shared by setText and DecodedLines, and written back with CR LF after each line.
 */
#include "platform/string_list.h"

#include <algorithm>

#include <QFile>
#include <QSaveFile>

#include "platform/decoded_lines.h"
#include "platform/text.h"
#include "platform/exception.h"

namespace platform {

namespace {

// string_view::compare only promises a sign; folding it to -1, 0 or 1 gives the same range
// CompareText returns.
int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The text before the first '=', or empty when the line has none: "a=b=c" gives "a".
std::string nameOf(std::string_view line)
{
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string() : std::string(line.substr(0, eq));
}

// Largest file loadFromFile reads: the lists are settings, emoticon and alias tables.
constexpr qint64 kMaxFileSize = qint64(64) * 1024 * 1024;

} // namespace

// Changing m_caseSensitive changes which lines are duplicates and where find lands, since every
// comparison in the list comes through here.
int StringList::compare(std::string_view a, std::string_view b) const
{
    return m_caseSensitive ? compareBytes(a, b) : CompareText(a, b);
}

void StringList::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void StringList::checkUnsorted() const
{
    if (m_sorted)
        throw EListError("Operation not allowed on sorted list");
}

const std::string& StringList::at(int index) const
{
    checkIndex(index);
    return m_lines[std::size_t(index)];
}

// Refused on a sorted list because a replaced line could break the order that find depends on.
void StringList::set(int index, std::string line)
{
    checkUnsorted();
    checkIndex(index);
    m_lines[std::size_t(index)] = std::move(line);
}

int StringList::add(std::string line)
{
    // An unsorted list appends without any duplicate check, whatever the policy.
    if (!m_sorted) {
        m_lines.push_back(std::move(line));
        return count() - 1;
    }
    int index = 0;
    // find gives the first equal line or the insertion point that keeps the order. With Accept the
    // index then moves past every equal line, so duplicates stay in the order they were added: in
    // case-insensitive ["a","b"], adding "B" finds "b" at 1, steps to 2 and inserts there.
    if (find(line, index)) {
        if (m_duplicates == Duplicates::Ignore)
            return index;
        if (m_duplicates == Duplicates::Error)
            throw EListError("String list does not allow duplicates");
        // Accept: after the equal lines already there.
        while (index < count() && compare(m_lines[std::size_t(index)], line) == 0)
            ++index;
    }
    m_lines.insert(m_lines.begin() + index, std::move(line));
    return index;
}

void StringList::addLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
        add(line);
}

void StringList::insert(int index, std::string line)
{
    checkUnsorted();
    // Unlike checkIndex, index == count() is allowed, so insert can append.
    if (index < 0 || index > count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    m_lines.insert(m_lines.begin() + index, std::move(line));
}

void StringList::remove(int index)
{
    checkIndex(index);
    m_lines.erase(m_lines.begin() + index);
}

void StringList::exchange(int a, int b)
{
    checkIndex(a);
    checkIndex(b);
    std::swap(m_lines[std::size_t(a)], m_lines[std::size_t(b)]);
}

// Bisection needs the lines ordered by compare. Example, case-insensitive ["a","b","b","c"]: s =
// "B" ends with low = 1 and returns true; s = "bb" ends at 3, before "c", and returns false.
bool StringList::find(std::string_view s, int& index) const
{
    // Lower bound: the first line not before s.
    int low = 0;
    int high = count();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (compare(m_lines[std::size_t(mid)], s) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    index = low;
    return low < count() && compare(m_lines[std::size_t(low)], s) == 0;
}

int StringList::indexOf(std::string_view s) const
{
    // find lands on the first equal line, so both branches return the lowest matching index.
    if (m_sorted) {
        int index = 0;
        return find(s, index) ? index : -1;
    }
    for (int i = 0; i < count(); ++i)
        if (compare(m_lines[std::size_t(i)], s) == 0)
            return i;
    return -1;
}

void StringList::setSorted(bool sorted)
{
    // Only the change from unsorted to sorted sorts; turning sorting off keeps the current order.
    if (sorted && !m_sorted)
        sort();
    m_sorted = sorted;
}

void StringList::setCaseSensitive(bool on)
{
    if (on == m_caseSensitive)
        return;
    m_caseSensitive = on;
    // The order depends on the case rule, so a sorted list is re-sorted to keep bisection valid;
    // an unsorted list keeps its order.
    if (m_sorted)
        sort();
}

void StringList::sort()
{
    // stable_sort keeps equal lines in their current order, matching how add with Accept places
    // duplicates.
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [this](const std::string& a, const std::string& b) { return compare(a, b) < 0; });
}

void StringList::customSort(const Compare& compareLines)
{
    std::stable_sort(m_lines.begin(), m_lines.end(),
                     [&compareLines](const std::string& a, const std::string& b) { return compareLines(a, b) < 0; });
    // The new order need not match compare, so add and find stop treating the list as sorted.
    m_sorted = false;
}

std::string StringList::name(int index) const
{
    return nameOf(at(index));
}

std::string StringList::valueFromIndex(int index) const
{
    const std::string& line = at(index);
    const auto eq = line.find('=');
    // The value is everything after the first '=', so "a=b=c" yields "b=c".
    return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int StringList::indexOfName(std::string_view name) const
{
    // Linear even on a sorted list, because the list is ordered by whole lines, not by names; only
    // the part before the first '=' is compared, with the list's case rule.
    for (int i = 0; i < count(); ++i) {
        const std::string& line = m_lines[std::size_t(i)];
        const auto eq = line.find('=');
        if (eq != std::string::npos && compare(std::string_view(line).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

std::string StringList::value(std::string_view name) const
{
    const int i = indexOfName(name);
    return i < 0 ? std::string() : valueFromIndex(i);
}

void StringList::setValue(std::string_view name, std::string_view value)
{
    const int i = indexOfName(name);
    // An empty value deletes only the first line with that name; later lines with the same name
    // stay.
    if (value.empty()) {
        if (i >= 0)
            remove(i);
        return;
    }
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    line.append(name).append("=").append(value);
    if (i < 0) {
        add(std::move(line));
    } else if (m_sorted) {
        remove(i);
        add(std::move(line));
    } else {
        m_lines[std::size_t(i)] = std::move(line);
    }
}

std::string StringList::text() const
{
    // Sizes are summed first, two bytes per CR LF, so the output is allocated once; an empty list
    // gives an empty string.
    std::size_t size = 0;
    for (const std::string& line : m_lines)
        size += line.size() + 2;
    std::string out;
    out.reserve(size);
    for (const std::string& line : m_lines)
        out.append(line).append("\r\n");
    return out;
}

namespace {

// The lines of text, cut at CR LF, LF or CR; each one passed through convert.
template <typename Convert>
std::vector<std::string> splitLines(std::string_view text, Convert convert)
{
    // A line ends at the first CR or LF, and CR followed by LF is one line end. "a\r\nb\rc\n"
    // gives "a", "b", "c": a final line end adds no empty line, but "a\n\nb" keeps the empty
    // middle line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.push_back(convert(text.substr(start, end - start)));
        if (end < text.size()) {
            const bool cr = text[end] == '\r';
            ++end;
            if (cr && end < text.size() && text[end] == '\n')
                ++end; // CR LF
        }
        start = end;
    }
    return lines;
}

} // namespace

std::vector<std::string> DecodedLines(std::string_view bytes)
{
    // Each line is decoded by itself, so UTF-8 and cp1252 lines may be mixed in one text.
    return splitLines(bytes, [](std::string_view line) { return DecodeText(line); });
}

// On a sorted list with Ignore, repeated lines are kept once; with Error the first duplicate
// throws, leaving the lines added before it.
void StringList::setText(std::string_view text)
{
    // Each line is added: in order on a sorted list, at the end otherwise.
    clear();
    for (std::string& line : splitLines(text, [](std::string_view piece) { return std::string(piece); }))
        add(std::move(line));
}

void StringList::loadFromFile(const QString& path)
{
    QFile file(path);
    // Opening and the size check come before clear, so a file that cannot be opened or is too
    // large leaves the list unchanged.
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + ToUtf8(path) + "\". " + ToUtf8(file.errorString()));
    if (file.size() > kMaxFileSize)
        throw EFOpenError("Cannot open file \"" + ToUtf8(path) + "\". File too large");
    const QByteArray bytes = file.readAll();
    // A file may come from an older version or from elsewhere: every line is decoded.
    clear();
    for (std::string& line : DecodedLines(std::string_view(bytes.constData(), std::size_t(bytes.size()))))
        add(std::move(line));
}

void StringList::saveToFile(const QString& path) const
{
    // QSaveFile writes to a temporary file and commit renames it over the target; when any step
    // fails nothing is committed and an older file stays as it was.
    QSaveFile file(path);
    const std::string bytes = text();
    // A short write fails like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) ||
        !file.commit())
        throw EFCreateError("Cannot create file \"" + ToUtf8(path) + "\". " + ToUtf8(file.errorString()));
}

} // namespace platform
