#pragma once
// Small shared text helpers: a growable string array, splitting, key/value look-ups,
// hexadecimal conversions and the first-word-length order of the emoticon list.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"
#include "platform/string_list.h"

namespace core {

// A growable array of strings.
class TStringArray {
public:
    TStringArray() = default;

    // Number of strings. (The array always has its list, so this is never -1.)
    int Count() const { return static_cast<int>(m_items.size()); }
    // The string at index (0-based). Raises platform::EListError when out of range.
    const std::string& Get(int index) const;
    void Add(std::string text);

private:
    std::vector<std::string> m_items;
};

// Pieces of text between delimiters. An empty text gives one empty piece, a text ending in
// the delimiter gives an empty last piece, two adjacent delimiters give an empty piece
// between them. The delimiter may be longer than one character; an empty delimiter never
// occurs, so the whole text is the one piece.
std::vector<std::string> ExplodeString(std::string_view text, std::string_view delimiter);

// The same as ExplodeString except that a trailing delimiter adds no empty last piece.
std::vector<std::string> SplitToList(std::string_view text, std::string_view delimiter);
TStringArray SplitToArray(std::string_view text, std::string_view delimiter);

// Key/value lines: the key is the text before the first ":", the value the text after it
// (further colons stay in the value). A line without ":" has no key and never matches.
// Index of the first line whose key equals key exactly (case-sensitive); -1 when none.
int IndexOfKey(std::string_view key, const std::vector<std::string>& lines);
// Value of the first line whose key equals key exactly; empty when none.
std::string ValueOfKey(std::string_view key, const std::vector<std::string>& lines);
// Replaces the first line whose key equals key exactly by key + ":" + value, in place, or
// appends that line when there is none.
void SetKeyLine(platform::StringList& lines, std::string_view key, std::string_view value);

// The platform's string-to-integer conversion of "$" + text: one or more hexadecimal digits
// of either case, no sign, at most 32 bits (the bit pattern is returned, so "FFFFFFFF" is
// -1). Raises platform::EConvertError "'$<text>' is not a valid integer value" otherwise.
std::int32_t HexToInt(std::string_view text);

// Six upper-case hexadecimal digits RRGGBB of a colour stored as 0x00BBGGRR.
std::string ColorToHex(platform::TColor color);

// Sort comparison on the length of the first word (the text before the first blank; an entry
// without a blank has an empty first word): -1 when the first word of a is longer, 1 when
// shorter, 0 when equal. Sorting with it puts longer first words first.
int CompareFirstWordLength(std::string_view a, std::string_view b);
// The same on two entries of a list, by index.
int CompareFirstWordLength(const std::vector<std::string>& list, int index1, int index2);
// Sorts lines so that longer first words come first; entries of equal first-word length
// keep their order.
void SortByFirstWordLength(std::vector<std::string>& lines);

} // namespace core
