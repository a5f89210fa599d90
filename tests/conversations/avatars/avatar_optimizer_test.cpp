// The avatar optimizer: the chosen picture scaled, the bar its shape needs, the square cut
// where the bar stands, and Continue handing the square to the avatar window.

#include <memory>

#include <QPushButton>
#include <QScrollBar>

#include "avatar_fixture.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "conversations/avatars/avatar_pictures.h"
#include "platform/widgets/image.h"

namespace {

using conversations::CropSquare;
using conversations::TAvatarOptimizer;

// Members are built in declaration order, so the host exists before the manager and the avatar
// window, which take it by reference, and the optimizer exists before the window that is given it.
struct Windows {
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager{host};
    TAvatarOptimizer optimizer;
    conversations::TAvatarFRM avatar{host, manager, optimizer};
};

TEST(AvatarOptimizer, EachShapeShowsTheBarItNeeds)
{
    struct Case {
        int width, height;
        QSize scaled;
        bool horizontal, vertical;
        int maximum;
    };
    // The shorter side becomes 112 and the longer one follows; the bar's maximum is the overhang.
    // For 300x200: 168x112, so 168 − 112 = 56. For 100x50: 224x112, so maximum 112. A square
    // picture shows no bar.
    const Case cases[] = {
        {300, 200, {168, 112}, true, false, 56},
        {200, 300, {112, 168}, false, true, 56},
        {640, 640, {112, 112}, false, false, 0},
        {100, 50, {224, 112}, true, false, 112},
    };
    TAvatarOptimizer optimizer;
    for (const Case& c : cases) {
        optimizer.ShowPicture(avatarstest::patternPicture(c.width, c.height));
        EXPECT_EQ(optimizer.Scaled.size(), c.scaled);
        EXPECT_EQ(optimizer.source->size(), c.scaled);
        EXPECT_EQ(optimizer.source->pos(), QPoint(0, 0));
        EXPECT_EQ(optimizer.HorzScroll->isVisibleTo(&optimizer), c.horizontal) << c.width << "x" << c.height;
        EXPECT_EQ(optimizer.vertscroll->isVisibleTo(&optimizer), c.vertical) << c.width << "x" << c.height;
        QScrollBar* shown = c.horizontal ? optimizer.HorzScroll : c.vertical ? optimizer.vertscroll : nullptr;
        if (shown) {
            // Bars start at 1, and value 1 means the cut starts at 0, as the CropSquare check
            // below expects.
            EXPECT_EQ(shown->minimum(), 1);
            EXPECT_EQ(shown->maximum(), c.maximum);
            EXPECT_EQ(shown->value(), 1);
        }
        EXPECT_EQ(optimizer.AvatarSize, 112);
        EXPECT_EQ(optimizer.Cut, CropSquare(optimizer.Scaled, 0, 0, 112));
        EXPECT_EQ(optimizer.dest->picture(), optimizer.Cut);
    }
}

TEST(AvatarOptimizer, TheBarsMoveTheViewAndTheCut)
{
    TAvatarOptimizer optimizer;
    optimizer.ShowPicture(avatarstest::patternPicture(300, 200));
    // At the bar's maximum of 56, the view is moved 56 to the left and the cut starts at value − 1
    // = 55; it ends at column 166, inside the 168-pixel width.
    optimizer.HorzScroll->setValue(56);
    EXPECT_EQ(optimizer.source->pos(), QPoint(-56, 0));
    EXPECT_EQ(optimizer.Cut, CropSquare(optimizer.Scaled, 55, 0, 112));
    EXPECT_EQ(optimizer.dest->picture(), optimizer.Cut);
    optimizer.HorzScroll->setValue(1);
    EXPECT_EQ(optimizer.Cut, CropSquare(optimizer.Scaled, 0, 0, 112));

    optimizer.ShowPicture(avatarstest::patternPicture(200, 300));
    // The same rule applies down the vertical bar: value 30 moves the view up by 30 and cuts from
    // row 29.
    optimizer.vertscroll->setValue(30);
    EXPECT_EQ(optimizer.source->pos(), QPoint(0, -30));
    EXPECT_EQ(optimizer.Cut, CropSquare(optimizer.Scaled, 0, 29, 112));
}

// A new picture resets the view and the cut to the origin and hides the old vertical bar, even
// though that bar was left at 40.
TEST(AvatarOptimizer, AWidePictureAfterAScrolledTallOneCutsFromTheTop)
{
    TAvatarOptimizer optimizer;
    optimizer.ShowPicture(avatarstest::patternPicture(200, 300));
    optimizer.vertscroll->setValue(40);
    optimizer.ShowPicture(avatarstest::patternPicture(300, 200));
    EXPECT_EQ(optimizer.Cut, CropSquare(optimizer.Scaled, 0, 0, 112));
    EXPECT_EQ(optimizer.source->pos(), QPoint(0, 0));
    EXPECT_FALSE(optimizer.vertscroll->isVisibleTo(&optimizer));
}

TEST(AvatarOptimizer, ContinueGivesTheCutToTheAvatarWindow)
{
    Windows w;
    w.avatar.show();
    // A freshly shown avatar window has Apply disabled; only Continue enables it.
    EXPECT_FALSE(w.avatar.Apply->isEnabled());
    w.optimizer.show();
    w.optimizer.ShowPicture(avatarstest::patternPicture(300, 200));
    w.optimizer.HorzScroll->setValue(20);
    w.optimizer.Continue->click();
    EXPECT_FALSE(w.optimizer.isVisible());
    EXPECT_TRUE(w.avatar.Apply->isEnabled());
    // Bar value 20 gives a cut starting at column 19, and that square becomes the window's
    // picture.
    EXPECT_EQ(w.avatar.Avatar->picture(), CropSquare(w.optimizer.Scaled, 19, 0, 112));
}

// The optimizer outlives the window it was given; Continue must then only hide itself and not
// reach the destroyed window.
TEST(AvatarOptimizer, ContinueAfterTheAvatarWindowIsGoneOnlyCloses)
{
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager{host};
    TAvatarOptimizer optimizer;
    auto window = std::make_unique<conversations::TAvatarFRM>(host, manager, optimizer);
    window.reset();
    optimizer.show();
    optimizer.ShowPicture(avatarstest::patternPicture(120, 120));
    optimizer.Continue->click();
    EXPECT_FALSE(optimizer.isVisible());
}

} // namespace
