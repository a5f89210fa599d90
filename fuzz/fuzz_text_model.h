#pragma once
// A plain model of how bytes from outside are read as text, for the targets to compare with:
// well-formed UTF-8 is kept as it is; anything else is read as cp1252, one character a byte
// (the five bytes cp1252 leaves undefined stand for the C1 controls of the same value), and
// written as UTF-8.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace fuzzing {

inline std::string readAsText(std::string_view bytes)
{
    if (platform::IsValidUtf8(bytes))
        return std::string(bytes);
    // 0x80 to 0x9F; every other byte is the Latin-1 character of its value.
    static constexpr std::array<std::uint16_t, 32> High = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::string text;
    for (const char c : bytes) {
        const std::uint8_t byte = std::uint8_t(c);
        const std::uint32_t code = byte >= 0x80 && byte <= 0x9F ? High[std::size_t(byte - 0x80)] : byte;
        if (code < 0x80) {
            text += char(code);
        } else if (code < 0x800) {
            text += char(0xC0 | (code >> 6));
            text += char(0x80 | (code & 0x3F));
        } else {
            text += char(0xE0 | (code >> 12));
            text += char(0x80 | ((code >> 6) & 0x3F));
            text += char(0x80 | (code & 0x3F));
        }
    }
    return text;
}

} // namespace fuzzing
