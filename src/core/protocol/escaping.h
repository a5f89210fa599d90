#pragma once
// Percent-escaping of texts that travel inside protocol parameters or data (group names,
// profile values, file names, status texts).

#include <cstdint>
#include <string>
#include <string_view>

namespace core {

// Every byte from 0x00 to 0x33 inclusive (control characters, blank, "!" to "/", the digits
// "0" to "3") becomes "%" and two upper-case hexadecimal digits; every other byte, including
// ":" and all bytes from 0x80, is copied.
std::string EscapeText(std::string_view Text);

// An escaped text with its colons as "%3A" too (UnescapeText reads them back), so it can
// travel in the params of a line, which end at the first colon.
std::string EscapeColons(std::string_view escaped);
// EscapeText, then EscapeColons: a text that travels as one field of the params.
std::string EscapeField(std::string_view text);

// Turns every "%" and the (up to) two bytes after it back into one byte; other bytes are
// copied. Hexadecimal digits of either case are accepted; a "%" followed by fewer than two
// bytes at the end of the text uses what is there ("%4" at the end gives byte 0x04). Raises
// platform::EConvertError when those bytes are not hexadecimal or a "%" stands last.
std::string UnescapeText(std::string_view Text);
// UnescapeText of a field another client wrote, as UTF-8: an escape may stand for any byte,
// so the bytes go through platform::DecodeText as the line they came in did.
std::string UnescapeReceivedText(std::string_view Text);

// The value of a hexadecimal text ("$" + Text by the platform's string-to-integer rule).
// Raises platform::EConvertError for an empty or non-hexadecimal text or one beyond 32 bits.
std::int32_t HexPairToInt(std::string_view Text);

} // namespace core
