/*
 * Decides the scroll bars from sizes alone. A bar appears only when the style allows it. The panel
 * is the control minus both borders, minus the bar thickness for a needed or forced vertical bar,
 * and minus it again for a shown horizontal bar.
 */
#include "html/viewer/scroll_bar_plan.h"

#include <algorithm>

namespace html {

ScrollBarPlan PlanScrollBars(int W, int H, int B, int T, int DW, int DH, TScrollStyle Style, bool AlwaysShowV)
{
    ScrollBarPlan plan;
    const bool verticalStyle = Style == ssVertical || Style == ssBoth;
    const bool horizontalStyle = Style == ssHorizontal || Style == ssBoth;
    // When the document fits both ways and the vertical bar is not forced, neither bar is set.
    if (AlwaysShowV || !(H - 2 * B > DH && W - 2 * B >= DW)) {
        if (verticalStyle)
            plan.VNeeded = H - 2 * B <= DH || (Style == ssBoth && H - 2 * B - T <= DH && W - T - 2 * B < DW);
        if (horizontalStyle)
            plan.HNeeded = W - 2 * B < DW || ((plan.VNeeded || AlwaysShowV) && W - T - 2 * B < DW);
    }
    plan.UsableWidth = plan.VNeeded || (AlwaysShowV && verticalStyle) ? W - T : W;
    plan.PanelWidth = std::max(0, plan.UsableWidth - 2 * B);
    plan.PanelHeight = std::max(0, H - 2 * B - (plan.HNeeded ? T : 0));
    return plan;
}

} // namespace html
