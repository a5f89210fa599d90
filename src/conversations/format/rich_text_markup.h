#pragma once
// The user's formatted text (the conversation window's writing box) as font markup.

#include <string>

#include "platform/canvas.h"
#include "platform/colors.h"

class QTextDocument;

namespace conversations {

// Reads the box as markup and clears it. Every character is written with its own font (face,
// point size, colour); a character whose font differs from the one before opens a new segment.
// "<" and ">" are sent as "&lt;" and "&gt;", line breaks as CR LF. A character without a colour
// of its own has defaultColor (the box's text colour).
// Returns false, leaving markup empty and the box untouched, when the box's text is empty, is
// exactly one blank, or begins with a line break.
bool RichTextToMarkup(QTextDocument& box, std::string& markup, platform::TColor defaultColor = platform::clWindowText);

} // namespace conversations
