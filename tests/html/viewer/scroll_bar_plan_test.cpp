// The scroll-bar arrangement for control and document sizes.

#include <gtest/gtest.h>

#include "html/viewer/scroll_bar_plan.h"

using namespace html;

TEST(ScrollBarPlan, BarsAndPanelForSizesAndStyles)
{
    // Each case gives a document size DW x DH, a scroll style and the always flag, then the
    // expected bars and panel size. The panel is the 200 x 100 control less the border on each
    // side (198 x 98), and 16 less on the side a bar takes: 182 wide with the vertical bar, 82
    // high with the horizontal one.
    struct Case {
        const char* what;
        int DW, DH;
        TScrollStyle style;
        bool always;
        bool v, h;
        int panelW, panelH;
    };
    // Control 200 x 100, border 1, bars 16 thick.
    const Case cases[] = {
        {"fits", 150, 50, ssBoth, false, false, false, 198, 98},
        {"just fits in height", 150, 97, ssBoth, false, false, false, 198, 98},
        {"one row too tall", 150, 98, ssBoth, false, true, false, 182, 98},
        {"too wide", 250, 50, ssBoth, false, false, true, 198, 82},
        {"wide only with the vertical bar", 190, 150, ssBoth, false, true, true, 182, 82},
        {"tall enough for a bar once the horizontal one is there", 199, 90, ssBoth, false, true, true, 182, 82},
        {"vertical style, too wide", 250, 50, ssVertical, false, false, false, 198, 98},
        {"horizontal style, too tall", 150, 300, ssHorizontal, false, false, false, 198, 98},
        {"no bars", 400, 400, ssNone, false, false, false, 198, 98},
        {"always shown, fits", 150, 50, ssVertical, true, false, false, 182, 98},
        {"always shown, horizontal style", 150, 50, ssHorizontal, true, false, false, 198, 98},
    };
    for (const auto& c : cases) {
        // In the chained case, width 199 exceeds 198 and calls for the horizontal bar; that leaves
        // 82 rows, fewer than 90, so the vertical bar follows.
        const ScrollBarPlan p = PlanScrollBars(200, 100, 1, 16, c.DW, c.DH, c.style, c.always);
        EXPECT_EQ(p.VNeeded, c.v) << c.what;
        EXPECT_EQ(p.HNeeded, c.h) << c.what;
        EXPECT_EQ(p.PanelWidth, c.panelW) << c.what;
        EXPECT_EQ(p.PanelHeight, c.panelH) << c.what;
    }
}
