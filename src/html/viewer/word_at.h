#pragma once
// The word of a document at a text position: a run of the digits, the letters A-Z and a-z
// and the codes 192-255, within the one text object that holds the position.

#include <string>

namespace html {

class TCell;

// The word holding Pos, with its first position and the position after it; "" when the
// character at Pos is no word character or there is none.
std::string WordAtPosition(TCell& Cell, int Pos, int& Start, int& End);
bool IsWordChar(char C);

} // namespace html
