#pragma once
// Paragraph text from the tokenizer's bytes, and back to UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace html {

// Appends the characters of Bytes to Out, with the source position of each one's first byte
// (Positions[k] is that of Bytes[k]) to OutPositions. A well-formed UTF-8 sequence is one
// character. Any other byte is a byte of CodePage (1252, or a FONT charset's 1250-1257); in a
// run of another code page than 1252 a text that is not UTF-8 throughout is read byte by byte
// in that code page (a page written in it). Linear in the bytes; never fails.
void DecodeRunText(std::string_view Bytes, const std::vector<int>& Positions, int CodePage, std::u32string& Out,
                   std::vector<int>& OutPositions);

// Appends one character as UTF-8 (a code that is no character becomes U+FFFD).
void AppendUtf8(std::string& Out, char32_t C);

} // namespace html
