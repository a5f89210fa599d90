#pragma once
// The archive's key stream worked out literally, one insertion into the name at a time, as the
// older clients scrambled their records: an oracle apart from the client's own stretching.

#include <algorithm>
#include <string>

namespace archivetest {

// The stretching done literally: one insertion into the string at a time.
inline std::string literalKeyStream(const std::string& name, std::size_t length)
{
    if (name.empty())
        return std::string(length, '\0');
    std::string k = name;
    std::size_t row = 1, pos = 1, i = 1;
    while (k.size() < length) {
        if (i > name.size()) {
            ++row;
            pos = 1;
            i = 1;
        }
        k.insert(std::min(pos - 1, k.size()), 1, name[i - 1]);
        pos += row + 1;
        ++i;
    }
    std::string stream(length, '\0');
    for (std::size_t j = 0; j < length; ++j)
        stream[j] = char(k[j] ^ k[k.size() - 1 - j]);
    return stream;
}

} // namespace archivetest
