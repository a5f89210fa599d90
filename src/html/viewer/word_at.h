#pragma once
// The word of a document at a text position: a run of the digits, the letters A-Z and a-z,
// the codes 192-255 and the letters, digits and marks of every other script, within the one
// text object that holds the position.

#include <string>

namespace html {

class TCell;

// The word holding Pos (UTF-8), with its first position and the position after it; "" when
// the character at Pos is no word character or there is none.
std::string WordAtPosition(TCell& Cell, int Pos, int& Start, int& End);
bool IsWordChar(char32_t C);

} // namespace html
