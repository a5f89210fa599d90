#include "html/viewer/word_at.h"

#include "html/sections/cell.h"

namespace html {

bool IsWordChar(char C)
{
    const auto u = static_cast<unsigned char>(C);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u >= 192;
}

std::string WordAtPosition(TCell& Cell, int Pos, int& Start, int& End)
{
    char ch = 0;
    TSectionBase* obj = nullptr;
    if (Pos < 0 || !Cell.GetChAtPos(Pos, ch, obj) || !IsWordChar(ch))
        return {};
    std::string before;
    int first = Pos;
    for (;;) {
        char c = 0;
        TSectionBase* o = nullptr;
        if (first == 0 || !Cell.GetChAtPos(first - 1, c, o) || o != obj || !IsWordChar(c))
            break;
        before.push_back(c);
        --first;
    }
    std::string word(before.rbegin(), before.rend());
    word.push_back(ch);
    int last = Pos + 1;
    for (;;) {
        char c = 0;
        TSectionBase* o = nullptr;
        if (!Cell.GetChAtPos(last, c, o) || o != obj || !IsWordChar(c))
            break;
        word.push_back(c);
        ++last;
    }
    Start = first;
    End = last;
    return word;
}

} // namespace html
