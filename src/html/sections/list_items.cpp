/*
 * Constructs the list item paragraphs and builds the marker text of ordered items. Each
 * constructor sets ListType after its base's constructor has run. The definition and ordered items
 * therefore replace the 2 set by TUListItem with their own value.
 */
#include "html/sections/list_items.h"

#include <algorithm>

namespace html {

TUListItem::TUListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, int ALevel,
                       TFontStyles Style, int VShift)
    : TSection(AList, ALevel, AFont, AnURL, 1, Style, VShift)
{
    ListType = 2;
}

TDListItem::TDListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, int ALevel,
                       TFontStyles Style, int VShift)
    : TUListItem(AList, AnURL, AFont, ALevel, Style, VShift)
{
    ListType = 3;
}

TOListItem::TOListItem(TSectionList* AList, const TUrlTarget& AnURL, const TMyFont& AFont, char AStyle,
                       int ANumber, int ALevel, TFontStyles Style, int VShift)
    : TUListItem(AList, AnURL, AFont, ALevel, Style, VShift), ListNumb(ANumber), ListStyleType(AStyle)
{
    ListType = 1;
}

std::string TOListItem::ListMarker() const { return OrderedListMarker(ListStyleType, ListNumb); }

std::string OrderedListMarker(char Style, int Number)
{
    switch (Style) {
    case 'A':
        // Letters count from 1: item 3 gives "C.", anything below 1 gives "A." and anything above
        // 26 gives "Z.".
        return std::string(1, char('A' + std::clamp(Number - 1, 0, 25))) + ".";
    case 'a':
        return std::string(1, char('a' + std::clamp(Number - 1, 0, 25))) + ".";
    case 'I':
        // Numbers above 20 get the numeral of 20, so item 25 shows the same marker as item 20.
        return RomanNumeral(std::min(Number, 20), true) + ".";
    case 'i':
        return RomanNumeral(std::min(Number, 20), false) + ".";
    default:
        // Any other style, '1' included, gives the decimal number, with a minus sign for
        // negatives.
        return std::to_string(Number) + ".";
    }
}

} // namespace html
