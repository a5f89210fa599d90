/*
 * Parses integers from text the platform's way: leading blanks, a sign, then decimal digits or "$"
 * and hexadecimal digits, with anything else raising EConvertError.
 */
#include "platform/convert.h"

#include <string>

#include "platform/exception.h"

namespace platform {

namespace {

[[noreturn]] void notAnInteger(std::string_view text)
{
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

} // namespace

std::int32_t StrToInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const bool hex = i < text.size() && text[i] == '$';
    if (hex)
        ++i;
    // An empty text, blanks only, or a bare sign or "$" has no digits and is rejected.
    if (i >= text.size())
        notAnInteger(text);
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const int digit = hex ? HexDigitValue(c) : c >= '0' && c <= '9' ? c - '0' : -1;
        if (digit < 0)
            notAnInteger(text);
        value = value * (hex ? 16 : 10) + std::uint64_t(digit);
        // Checked after each digit, so the value never overflows; decimal allows up to 0x80000000
        // so that "-2147483648" parses, and hexadecimal allows the full 32 bits.
        if (value > (hex ? 0xFFFFFFFFull : 0x80000000ull))
            notAnInteger(text);
    }
    if (!hex && !negative && value > 0x7FFFFFFFull)
        notAnInteger(text);
    const auto bits = static_cast<std::uint32_t>(value);
    // Negation is done on the unsigned bits and wraps: "$FFFFFFFF" and "-$1" both give -1, and
    // "-2147483648" gives the smallest int32.
    return static_cast<std::int32_t>(negative ? 0u - bits : bits);
}

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
