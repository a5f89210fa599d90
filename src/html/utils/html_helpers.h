#pragma once
// Small helpers shared by the viewer: file names from URLs, text measuring and wrapping, and
// the 3-D frame.

#include <string>
#include <string_view>

#include <QFont>

#include "platform/canvas.h"

class QPainter;

namespace html {

// The indent in pixels of one list level.
constexpr int ListIndent = 35;

std::string ReplaceChar(char OldChar, char NewChar, std::string S);

// Integer conversion of an attribute text: optional sign, decimal digits or "$"/"0x" hex;
// the default for anything else or a value beyond 32 bits.
int StrToIntDef(std::string_view s, int def);

// A URL-style name as a local file name: percent escapes decoded, "file:///" or "file://"
// removed, "|" to ":" and "/" to "\" (the last three only for a name containing "/").
std::string DosName(std::string_view Name);
// DosName, prefixed by Root when it begins with "\".
std::string ServerName(std::string_view Name, std::string_view Root);

// Width of the first Count characters of Text in Font (code page 1252 unless given).
int GetXExtent(const QFont& Font, std::string_view Text, int Count, int CodePage = 1252);

// S drawn word-wrapped into the rectangle in the painter's font, transparently; lines that
// would end below Y2 are not drawn.
void WrapText(QPainter& Canvas, int X1, int Y1, int X2, int Y2, std::string_view S);

// A 3-D frame. The light colour is silver on a white document background (or the window
// colour), else the button highlight.
void RaisedRect(platform::TColor Background, QPainter& Canvas, int X1, int Y1, int X2, int Y2, bool Raised);

} // namespace html
