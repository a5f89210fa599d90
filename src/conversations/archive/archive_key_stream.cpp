#include "conversations/archive/archive_key_stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace conversations {
namespace {

// Free slots of the stretched name, counted with a Fenwick tree so that "the k-th free slot"
// is found in logarithmic time.
class FreeSlots {
public:
    // Every slot starts free; a node covers as many slots as its lowest set bit says.
    explicit FreeSlots(std::size_t count) : m_tree(count + 1, 0)
    {
        for (std::size_t i = 1; i <= count; ++i)
            m_tree[i] = std::uint32_t(i & (~i + 1));
    }

    // Takes the k-th (1-based) free slot and returns its 0-based index.
    std::size_t take(std::size_t k)
    {
        const std::size_t count = m_tree.size() - 1;
        std::size_t at = 0;
        for (std::size_t step = std::bit_floor(count); step != 0; step >>= 1) {
            if (at + step <= count && m_tree[at + step] < k) {
                at += step;
                k -= m_tree[at];
            }
        }
        for (std::size_t i = at + 1; i <= count; i += i & (~i + 1))
            m_tree[i] -= 1;
        return at;
    }

private:
    std::vector<std::uint32_t> m_tree;
};

// The stretched name. Inserting one character at a time into a growing string costs the
// square of the length; instead the insertion points are recorded first and the final place
// of every inserted character is found afterwards, last insertion first: it lands on the
// free slot that matches its insertion point among the characters inserted before it.
std::string stretchName(std::string_view name, std::size_t length)
{
    const std::size_t nameLength = name.size();
    if (nameLength >= length)
        return std::string(name);

    struct Insertion {
        std::size_t position; // 1-based, within the string as it was at that moment
        char character;
    };
    std::vector<Insertion> insertions;
    insertions.reserve(length - nameLength);
    std::size_t current = nameLength;
    std::size_t row = 1;
    std::size_t pos = 1;
    std::size_t i = 1;
    while (current < length) {
        if (i > nameLength) {
            ++row;
            pos = 1;
            i = 1;
        }
        insertions.push_back({std::min(pos, current + 1), name[i - 1]});
        ++current;
        pos += row + 1;
        ++i;
    }

    std::string stretched(current, '\0');
    std::vector<std::uint8_t> filled(current, 0);
    FreeSlots slots(current);
    for (auto it = insertions.rbegin(); it != insertions.rend(); ++it) {
        const std::size_t slot = slots.take(it->position);
        stretched[slot] = it->character;
        filled[slot] = 1;
    }
    // The name itself keeps its order in the slots no insertion took.
    std::size_t next = 0;
    for (std::size_t slot = 0; slot < current; ++slot)
        if (!filled[slot])
            stretched[slot] = name[next++];
    return stretched;
}

} // namespace

std::string ArchiveKeyStream(std::string_view contact, std::size_t length)
{
    std::string stream(length, '\0');
    if (contact.empty() || length == 0)
        return stream;
    const std::string stretched = stretchName(contact, length);
    const std::size_t last = stretched.size() - 1;
    for (std::size_t j = 0; j < length; ++j)
        stream[j] = char(stretched[j] ^ stretched[last - j]);
    return stream;
}

void ScrambleArchiveText(std::string_view contact, std::string& text)
{
    XorWithKeyStream(text, ArchiveKeyStream(contact, text.size()));
}

void XorWithKeyStream(std::string& text, std::string_view stream)
{
    for (std::size_t j = 0; j < text.size(); ++j)
        text[j] = char(text[j] ^ stream[j]);
}

} // namespace conversations
