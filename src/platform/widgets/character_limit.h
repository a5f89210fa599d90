#pragma once
// A bound on a line edit counted in characters. QLineEdit's own maximum counts UTF-16 units,
// so a character outside the basic plane (an emoji) would count twice and a cut could split it.

#include <QString>

class QLineEdit;

namespace platform {

// The first maxChars characters of text (a surrogate pair is one character, never split).
QString LeftCharacters(const QString& text, int maxChars);

// Keeps the edit's text to at most maxChars characters: typed or pasted text beyond the bound
// is cut at the bound, set text too. The edit's UTF-16 maximum becomes twice the bound.
void LimitCharacters(QLineEdit* edit, int maxChars);

} // namespace platform
