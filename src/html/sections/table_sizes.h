#pragma once
// Size helpers shared by the table's source files: document sizes bounded before use.

#include <algorithm>

#include "html/sections/cell_obj.h"

namespace html::tablesizes {

// Rows and heights stay far inside int even for hostile documents.
constexpr long long kMaxRow = 1000000000LL;
// Pixel sizes the document asks for are taken up to this.
constexpr int kMaxPixels = 32000;

inline int clampRow(long long v)
{
    return int(std::clamp(v, -kMaxRow, kMaxRow));
}

inline int pixels(int v)
{
    return std::clamp(v, 0, kMaxPixels);
}

inline bool isPixelWidth(const TCellObj& c)
{
    return !c.WidthIsPercent && c.RequestedWidth > 0;
}

} // namespace html::tablesizes
