#pragma once
// TCellObj: one table cell: its spans, requested and computed sizes, vertical alignment,
// background and the cell of sections it holds.

#include <memory>

#include "html/document/cell.h"
#include "html/utils/attribute_list.h"
#include "platform/canvas.h"

namespace html {

class TSectionList;

class TCellObj {
public:
    // Reads WIDTH, HEIGHT, COLSPAN, ROWSPAN and BGCOLOR.
    TCellObj(TSectionList* Master, int AVertAlign, const TAttributeList& L);
    // Its cell points back at it.
    TCellObj(const TCellObj&) = delete;
    TCellObj& operator=(const TCellObj&) = delete;

    int ColSpan = 1;          // at least 1
    int RowSpan = 1;          // at least 1
    int Wd = 0;               // computed width
    int Ht = 0;               // computed height
    int VSize = 0;            // the vertical size the table works with
    int RequestedHeight = 0;  // HEIGHT
    int YIndent = 0;          // work field of the table layout (the vertical alignment shift)
    int VertAlign = 0;        // 0 top, 1 middle, 2 bottom
    int RequestedWidth = 0;   // pixels, or tenths of a percent
    bool WidthIsPercent = false;
    std::unique_ptr<TCell> Cell;
    platform::TColor BackgroundColour = 0;
    bool HasBackground = false;

    // More columns than a table may have; a larger COLSPAN is cut to this, which the table
    // still refuses as too many columns.
    static constexpr int kMaxColSpan = 201;
};

} // namespace html
