/*
 * Finds the word around a text position by growing a run of word characters left and then right
 * from it. The run stops at a non-word character, at the end of the text or where the text object
 * changes.
 */
#include "html/viewer/word_at.h"

#include <QChar>
#include <QString>

#include "html/document/cell.h"
#include "platform/text.h"

namespace html {

bool IsWordChar(char32_t C)
{
    if (C < 256)
        return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C >= 192;
    // Values past the last Unicode code point are refused before QChar sees them.
    if (C > 0x10FFFF)
        return false;
    return QChar::isLetterOrNumber(C) || QChar::isMark(C);
}

std::string WordAtPosition(TCell& Cell, int Pos, int& Start, int& End)
{
    char32_t ch = 0;
    TSectionBase* obj = nullptr;
    if (Pos < 0 || !Cell.GetChAtPos(Pos, ch, obj) || !IsWordChar(ch))
        return {};
    std::u32string before;
    int first = Pos;
    for (;;) {
        char32_t c = 0;
        TSectionBase* o = nullptr;
        if (first == 0 || !Cell.GetChAtPos(first - 1, c, o) || o != obj || !IsWordChar(c))
            break;
        before.push_back(c);
        --first;
    }
    // before was gathered right to left, so it is reversed here. Start is the first position and
    // End the one after the last, for example 3 and 7 for a four-letter word at 3.
    std::u32string word(before.rbegin(), before.rend());
    word.push_back(ch);
    int last = Pos + 1;
    for (;;) {
        char32_t c = 0;
        TSectionBase* o = nullptr;
        if (!Cell.GetChAtPos(last, c, o) || o != obj || !IsWordChar(c))
            break;
        word.push_back(c);
        ++last;
    }
    Start = first;
    End = last;
    return platform::ToUtf8(QString::fromUcs4(word.data(), qsizetype(word.size())));
}

} // namespace html
