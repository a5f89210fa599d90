/*
 * Text helpers built around one splitting loop: splitPieces walks the text and hands each piece to
 * a callback, so ExplodeString, SplitToList and SplitToArray differ only in the trailing-delimiter
 * flag and in where the pieces go. The key/value helpers find lines by the text before their first
 * colon, and SetKeyLine reuses IndexOfKey to replace in place. Out-of-range indexes raise
 * platform::EListError built by one local function, and HexToInt raises platform::EConvertError.
 */
#include "core/util/string_helpers.h"

#include <algorithm>
#include <utility>

#include "platform/convert.h"
#include "platform/exception.h"

namespace core {

namespace {

platform::EListError indexError(int index)
{
    return platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
}

// The common loop of ExplodeString and SplitToList.
template <typename AddPiece>
void splitPieces(std::string_view text, std::string_view delimiter, bool emptyLastPiece,
                 AddPiece&& add)
{
    do {
        // An empty delimiter counts as never found, because find() would otherwise match at 0
        // forever without advancing.
        const auto pos = delimiter.empty() ? std::string_view::npos : text.find(delimiter);
        if (pos == std::string_view::npos) {
            add(text);
            return;
        }
        add(text.substr(0, pos));
        text.remove_prefix(pos + delimiter.size());
        // Example: "a,b," with "," gives "a", "b" and, with emptyLastPiece, a final ""; without
        // the flag, just "a" and "b".
        if (text.empty() && emptyLastPiece)
            add(std::string_view());
    } while (!text.empty());
}

std::size_t firstWordLength(std::string_view s)
{
    // Only the space character counts as a blank; a tab stays inside the first word.
    const auto pos = s.find(' ');
    return pos == std::string_view::npos ? 0 : pos;
}

} // namespace

const std::string& TStringArray::Get(int index) const
{
    if (index < 0 || index >= Count())
        throw indexError(index);
    return m_items[static_cast<std::size_t>(index)];
}

void TStringArray::Add(std::string text)
{
    m_items.push_back(std::move(text));
}

std::vector<std::string> ExplodeString(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    splitPieces(text, delimiter, true, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

std::vector<std::string> SplitToList(std::string_view text, std::string_view delimiter)
{
    std::vector<std::string> pieces;
    splitPieces(text, delimiter, false, [&](std::string_view piece) { pieces.emplace_back(piece); });
    return pieces;
}

TStringArray SplitToArray(std::string_view text, std::string_view delimiter)
{
    TStringArray pieces;
    splitPieces(text, delimiter, false, [&](std::string_view piece) { pieces.Add(std::string(piece)); });
    return pieces;
}

int IndexOfKey(std::string_view key, const std::vector<std::string>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && line.substr(0, colon) == key)
            return static_cast<int>(i);
    }
    return -1;
}

std::string ValueOfKey(std::string_view key, const std::vector<std::string>& lines)
{
    const int index = IndexOfKey(key, lines);
    if (index < 0)
        return {};
    const std::string& line = lines[static_cast<std::size_t>(index)];
    // find(':') cannot be npos here, because IndexOfKey matches only lines that contain a colon.
    return line.substr(line.find(':') + 1);
}

void SetKeyLine(platform::StringList& lines, std::string_view key, std::string_view value)
{
    std::string line = std::string(key) + ":" + std::string(value);
    // The index comes from the lines as they are before any change, so it is valid for set().
    const int index = IndexOfKey(key, lines.lines());
    if (index >= 0)
        lines.set(index, std::move(line));
    else
        lines.add(std::move(line));
}

std::int32_t HexToInt(std::string_view text)
{
    auto fail = [&]() {
        return platform::EConvertError("'$" + std::string(text) + "' is not a valid integer value");
    };
    if (text.empty())
        throw fail();
    // A 64-bit accumulator lets the check after each digit catch a 33rd bit before it is lost.
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0)
            throw fail();
        value = (value << 4) | static_cast<std::uint64_t>(digit);
        // Leading zeros never raise the value, so "000000001" passes; "100000000" exceeds
        // 0xFFFFFFFF and fails.
        if (value > 0xFFFFFFFFull)
            throw fail();
    }
    // The cast through uint32 keeps the bit pattern, so values from 0x80000000 up come out
    // negative.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string ColorToHex(platform::TColor color)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    // Low byte first: 0x00336699 gives "996633".
    for (int shift : {0, 8, 16}) {
        const unsigned byte = (color >> shift) & 0xFF;
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

int CompareFirstWordLength(std::string_view a, std::string_view b)
{
    const auto l1 = firstWordLength(a);
    const auto l2 = firstWordLength(b);
    // Longer words sort first, so the sign is the reverse of a plain length comparison.
    if (l1 > l2)
        return -1;
    if (l1 < l2)
        return 1;
    return 0;
}

int CompareFirstWordLength(const std::vector<std::string>& list, int index1, int index2)
{
    // index1 is checked first, so when both indexes are out of range the error names index1.
    if (index1 < 0 || static_cast<std::size_t>(index1) >= list.size())
        throw indexError(index1);
    if (index2 < 0 || static_cast<std::size_t>(index2) >= list.size())
        throw indexError(index2);
    return CompareFirstWordLength(list[static_cast<std::size_t>(index1)],
                                  list[static_cast<std::size_t>(index2)]);
}

void SortByFirstWordLength(std::vector<std::string>& lines)
{
    // The comparison is true only for a strictly longer first word, which is the strict weak order
    // stable_sort needs.
    std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return CompareFirstWordLength(a, b) < 0;
    });
}

} // namespace core
