#pragma once
// A list of text lines (UTF-8) with the string-list behaviour the client relies on:
// case-insensitive look-up, an optional sorted mode with a duplicates policy, "name=value"
// lines, and text loading that accepts any line end. Plain code may use lines() directly.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace platform {

class StringList {
public:
    // What a sorted list does with a line it already holds (compared as the list compares).
    enum class Duplicates { Ignore, Accept, Error };
    // <0, 0, >0 like CompareText.
    using Compare = std::function<int(const std::string& a, const std::string& b)>;

    StringList() = default;
    explicit StringList(std::vector<std::string> lines) : m_lines(std::move(lines)) {}

    const std::vector<std::string>& lines() const noexcept { return m_lines; }
    int count() const noexcept { return int(m_lines.size()); }
    bool empty() const noexcept { return m_lines.empty(); }
    auto begin() const noexcept { return m_lines.begin(); }
    auto end() const noexcept { return m_lines.end(); }

    // The line at index; EListError "List index out of bounds (i)" outside 0..count()-1.
    const std::string& at(int index) const;
    const std::string& operator[](int index) const { return at(index); }
    // Replaces a line; EListError on a sorted list.
    void set(int index, std::string line);

    // Appends (or, when sorted, inserts in order) and returns the index. A sorted list that
    // already holds the line returns its index without adding (Ignore) or raises EListError
    // "String list does not allow duplicates" (Error).
    int add(std::string line);
    void addLines(const std::vector<std::string>& lines);
    // Inserts before index (index == count() appends); EListError on a sorted list.
    void insert(int index, std::string line);
    void remove(int index);
    void clear() noexcept { m_lines.clear(); }
    void exchange(int a, int b);

    // Index of the first line equal to s (without regard to case unless caseSensitive), -1 when
    // none. A sorted list is searched by bisection.
    int indexOf(std::string_view s) const;
    // Bisection on a sorted list: true when found; index is then the first equal line, or else
    // where s would be inserted. Only meaningful on a sorted list.
    bool find(std::string_view s, int& index) const;

    bool sorted() const noexcept { return m_sorted; }
    // Switching sorting on sorts the lines.
    void setSorted(bool sorted);
    Duplicates duplicates() const noexcept { return m_duplicates; }
    void setDuplicates(Duplicates d) noexcept { m_duplicates = d; }
    bool caseSensitive() const noexcept { return m_caseSensitive; }
    // Changing the case rule re-sorts a sorted list.
    void setCaseSensitive(bool on);

    // Sorts with the list's comparison (CompareText, or byte order when case sensitive).
    void sort();
    // Sorts with the given comparison; equal lines keep their order. Allowed on any list; a
    // sorted list is no longer treated as sorted afterwards.
    void customSort(const Compare& compare);

    // "name=value" lines: the name is the text before the first "=", the value the text after.
    // A line without "=" has an empty name and value, and no name look-up finds it.
    std::string name(int index) const;
    std::string valueFromIndex(int index) const;
    // Index of the first line whose name equals name (case rule of the list); -1 when none.
    int indexOfName(std::string_view name) const;
    // Value of the first line with that name; empty when none.
    std::string value(std::string_view name) const;
    // Replaces the first line of that name with name=value, appends one when none, and deletes
    // the line when value is empty.
    void setValue(std::string_view name, std::string_view value);

    // Every line followed by CR LF.
    std::string text() const;
    // Replaces the lines by those of text, cut at CR LF, LF or CR; a last line without a line
    // end counts, an empty text gives no lines.
    void setText(std::string_view text);

    // Reads a whole file, each line through DecodeText (see DecodedLines). EFOpenError "Cannot open file \"path\". reason" when
    // it cannot be read. The list's sorted mode applies.
    void loadFromFile(const QString& path);
    // Writes text() through a temporary file and rename; EFCreateError "Cannot create file
    // \"path\". reason" on failure, leaving any older file as it was.
    void saveToFile(const QString& path) const;

    friend bool operator==(const StringList& a, const StringList& b) { return a.m_lines == b.m_lines; }

private:
    int compare(std::string_view a, std::string_view b) const;
    void checkIndex(int index) const;
    void checkUnsorted() const;

    std::vector<std::string> m_lines;
    bool m_sorted = false;
    bool m_caseSensitive = false;
    Duplicates m_duplicates = Duplicates::Ignore;
};

} // namespace platform
