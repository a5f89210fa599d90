#pragma once
// Text in the Windows ANSI code page (cp1252). Protocol lines, files and model data are bytes
// (std::string); they become QString only at a widget, through FromAnsi/ToAnsi.

#include <string>
#include <string_view>

#include <QString>

namespace platform {

// cp1252 bytes to Unicode. The five bytes cp1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
// 0x9D) map to the C1 control of the same value, so every byte round-trips.
QString FromAnsi(std::string_view bytes);
// Unicode to cp1252; a character cp1252 cannot hold becomes '?'.
std::string ToAnsi(const QString& text);

// cp1252 case folding, independent of the locale.
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
// Case-insensitive comparison (<0, 0, >0) by folded bytes; and equality.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// Trim removes bytes <= 0x20 (blank and every control character) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// Bytes of a Windows code page (1250, 1251, 1252, 1253, 1254, 1257) to Unicode. Any other
// code page is read as cp1252. A byte the code page leaves undefined becomes U+FFFD.
QString DecodeCodePage(std::string_view bytes, int codePage);

} // namespace platform
