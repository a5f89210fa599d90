#pragma once
// Text is UTF-8 everywhere: protocol lines, files and model data are UTF-8 bytes in std::string.
// They become QString only at a widget, through FromUtf8/ToUtf8. Bytes we did not write (a line
// from a server or a peer, a file written by an older version) go through DecodeText once, where
// they come in: valid UTF-8 is kept, anything else is read as cp1252 and converted.

#include <cstddef>
#include <string>
#include <string_view>

#include <QString>

namespace platform {

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

// Bytes from outside to UTF-8: valid UTF-8 unchanged, anything else read as cp1252. The five
// bytes cp1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) become the C1 control of the
// same value, so nothing is lost.
std::string DecodeText(std::string_view bytes);
// A line whose layout is ASCII, decoded a field at a time: every run between two separator
// bytes goes through DecodeText on its own and the separators stay, so one field in cp1252
// never changes how a UTF-8 field beside it reads.
std::string DecodeEachField(std::string_view bytes, std::string_view separators);

// The names of a list held in one field, blank-separated (the members of a conference, the
// users asking to be added, the nicks of a channel): the field is cut on bytes and each name
// decoded on its own, so a name from an older client in cp1252 never changes how a UTF-8 name
// beside it reads. take(text, bytes) is called for each name in order (two blanks in a row name
// nobody) for as long as it returns true; a name's bytes are what goes back for it.
template <typename Take>
void ForEachListedName(std::string_view field, Take&& take)
{
    std::size_t start = 0;
    while (start < field.size()) {
        std::size_t end = field.find(' ', start);
        if (end == std::string_view::npos)
            end = field.size();
        if (end > start) {
            const std::string bytes(field.substr(start, end - start));
            if (!take(DecodeText(bytes), bytes))
                return;
        }
        start = end + 1;
    }
}

// UTF-8 text as the bytes the older cp1252 clients digested and keyed on: cp1252 when every
// character has a cp1252 byte (the C1 controls cp1252 leaves undefined map back to their byte,
// as DecodeText reads them), else the UTF-8 unchanged. Bytes that are not valid UTF-8 stay.
std::string Cp1252OrUtf8(std::string_view utf8);

// UTF-8 to a widget's QString; bytes that are not valid UTF-8 are read as cp1252, as DecodeText
// reads them.
QString FromUtf8(std::string_view bytes);
// A widget's QString to UTF-8, character for character. A lone surrogate half has no UTF-8
// form: it becomes U+FFFD, the replacement character, and the characters around it stay.
std::string ToUtf8(const QString& text);

// Characters (code points) of UTF-8 text; a byte that does not start or continue a sequence
// counts as one character.
std::size_t Utf8Length(std::string_view s);
// The first `chars` characters of s.
std::string_view Utf8Left(std::string_view s, std::size_t chars);
// The longest prefix of s of at most maxBytes bytes that does not end inside a character.
std::string_view Utf8FitBytes(std::string_view s, std::size_t maxBytes);
// The number of bytes of the UTF-8 sequence that starts with this byte (1 for a byte that starts
// none).
std::size_t Utf8SequenceLength(unsigned char lead);
// The code point of the well-formed UTF-8 sequence at s[i] and its length in bytes; char32_t(-1)
// and a length of 1 where none starts.
char32_t Utf8CodePointAt(std::string_view s, std::size_t i, std::size_t& length);
// No byte of s is above 0x7F.
bool IsAscii(std::string_view s);

// Unicode case mapping and case-insensitive comparison (Qt's case folding, never the locale).
// ASCII text takes a fast path; the result is UTF-8.
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
// Case-insensitive comparison (<0, 0, >0) by folded characters; and equality.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// ASCII letters only, for markup and protocol words.
char AsciiUpperChar(char c);
char AsciiLowerChar(char c);
// Upper case of the ASCII letters only: every other byte stays, so an offset found in the result
// is an offset into s (unlike UpperCase, whose result may differ in length).
std::string AsciiUpperCase(std::string_view s);

// Trim removes bytes <= 0x20 (blank and every control character) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Bytes of a Windows code page (1250, 1251, 1252, 1253, 1254, 1257) to Unicode. Any other
// code page is read as cp1252. A byte the code page leaves undefined becomes U+FFFD.
QString DecodeCodePage(std::string_view bytes, int codePage);
// cp1252 bytes to Unicode, every byte one character.
QString FromCp1252(std::string_view bytes);

} // namespace platform
