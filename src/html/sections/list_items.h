#pragma once
// The paragraphs of lists: an unordered item with its bullet (none when the list is PLAIN),
// a definition-list entry (no marker) and an ordered item with its number in a style ("1",
// "A", "a", "I", "i"). Items are left aligned; the paragraph draws the marker before the
// first line.

#include <string>

#include "html/sections/section.h"

namespace html {

class TUListItem : public TSection {
public:
    TUListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, int ALevel,
               TFontStyles Style = 0, int VShift = 0);
    bool Plain = false; // UL with PLAIN: no bullet

protected:
    bool DrawsBullet() const override { return !Plain; }
};

class TDListItem : public TUListItem {
public:
    TDListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, int ALevel,
               TFontStyles Style = 0, int VShift = 0);
};

class TOListItem : public TUListItem {
public:
    TOListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, char AStyle, int ANumber,
               int ALevel, TFontStyles Style = 0, int VShift = 0);
    int ListNumb;
    char ListStyleType;

protected:
    std::string ListMarker() const override;
};

// The marker of item Number in Style: "A" and "a" a letter (Z and z from 26 on), "I" and "i"
// a roman numeral (that of 20 from 20 on), anything else the decimal number; then ".".
std::string OrderedListMarker(char Style, int Number);

} // namespace html
