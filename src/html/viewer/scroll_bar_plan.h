#pragma once
// Which scroll bars a viewer shows and how large its paint panel is, from the control's size,
// the bar thickness, the document's size, the scroll style and whether the vertical bar is
// always shown.

#include "html/viewer/html_view_types.h"

namespace html {

struct ScrollBarPlan {
    bool VNeeded = false;  // the document does not fit vertically
    bool HNeeded = false;  // the horizontal bar is shown
    int UsableWidth = 0;   // the width left beside the vertical bar
    int PanelWidth = 0;
    int PanelHeight = 0;
};

// B is the border (0 or 1), T the bar thickness, DW and DH the document's width and height.
ScrollBarPlan PlanScrollBars(int W, int H, int B, int T, int DW, int DH, TScrollStyle Style, bool AlwaysShowV);

} // namespace html
