/*
 * Builds a table cell from its tag's attributes. The constructor makes the cell of sections,
 * points it back at this object, and reads WIDTH, HEIGHT, COLSPAN, ROWSPAN and BGCOLOR; an absent
 * or out-of-range value leaves the field's default.
 */
#include "html/sections/cell_obj.h"

#include <algorithm>

#include "html/vocabulary/html_vocabulary.h"

namespace html {

TCellObj::TCellObj(TSectionList* Master, int AVertAlign, const TAttributeList& L)
    : VertAlign(AVertAlign), Cell(std::make_unique<TCell>(Master))
{
    Cell->Owner = this;
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Width:
            // A WIDTH with no '%' in its text is in pixels and kept only when positive. A percent
            // from 1 to 100 is stored in tenths, so WIDTH="50%" gives 500.
            if (a->Name.find('%') == std::string::npos) {
                if (a->Value > 0)
                    RequestedWidth = a->Value;
            } else if (a->Value >= 1 && a->Value <= 100) {
                RequestedWidth = a->Value * 10;
                WidthIsPercent = true;
            }
            break;
        case AttrSymb::Height:
            RequestedHeight = a->Value;
            break;
        case AttrSymb::ColSpan:
            if (a->Value > 1)
                ColSpan = std::min(a->Value, kMaxColSpan);
            break;
        case AttrSymb::RowSpan:
            if (a->Value > 1)
                RowSpan = a->Value;
            break;
        case AttrSymb::BgColor:
            if (ColorFromString(a->Name, BackgroundColour))
                HasBackground = true;
            break;
        default:
            break;
        }
    }
}

} // namespace html
