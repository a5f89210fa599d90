// The splash window: its picture and label, the timer that runs the start-up routine once, and
// whether it shows for each first argument.
#include <gtest/gtest.h>

#include <QTimer>

#include "core/startup/load_frm.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "support/wait.h"

namespace {

using core::TLoadFrm;

// Delivers the timer's timeout as the message loop would, without waiting for it.
void fire(QTimer& timer)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&timer, "timeout", Qt::DirectConnection));
}

TEST(LoadFrm, ShowsItsPictureOverTheWholeWindowWithABoldRedLine)
{
    TLoadFrm splash(QStringList{QStringLiteral("-silent")}, nullptr);
    EXPECT_EQ(splash.size(), QSize(397, 143));
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(splash.Image1->geometry(), QRect(0, 0, 397, 143));
    EXPECT_TRUE(splash.Image1->stretch());
    EXPECT_EQ(splash.Image1->picture().size(), QSize(397, 143));
    EXPECT_EQ(splash.Label1->fontColor(), 0x0000E0u); // red
    EXPECT_TRUE(splash.Label1->font().bold());
    EXPECT_LT(splash.Label1->x(), 40);
    EXPECT_GT(splash.Label1->geometry().bottom(), 143 - 30);

    // The picture is drawn, not blank: many colours.
    const QImage picture = TLoadFrm::SplashPicture();
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 3)
        for (int x = 0; x < picture.width(); x += 3)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 100);
}

TEST(LoadFrm, TheTimerWaits2000MsAndRunsTheStartUpOnce)
{
    int runs = 0;
    TLoadFrm splash(QStringList{QStringLiteral("-silent")}, [&](TLoadFrm& s) {
        ++runs;
        EXPECT_EQ(&s, &splash);
        EXPECT_FALSE(s.Timer->isActive());
    });
    EXPECT_EQ(splash.Timer->interval(), 2000);
    EXPECT_FALSE(splash.Timer->isActive());
    splash.StartLoading();
    EXPECT_TRUE(splash.Timer->isActive());
    EXPECT_EQ(runs, 0);

    // The timer fires as the message loop would deliver it.
    fire(*splash.Timer);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(splash.Timer->isActive());
}

TEST(LoadFrm, AnErrorOfTheStartUpDoesNotLeaveTheHandler)
{
    TLoadFrm splash(QStringList{QStringLiteral("-silent")}, [](TLoadFrm&) { throw std::runtime_error("broken"); });
    splash.StartLoading();
    fire(*splash.Timer);
    EXPECT_FALSE(splash.Timer->isActive());
}

struct ShowCase {
    const char* name;
    QStringList arguments;
    bool visibleAtOnce;
    bool visibleWhenTheLoopRuns;
};

class LoadFrmShowing : public ::testing::TestWithParam<ShowCase> {};

TEST_P(LoadFrmShowing, FollowsTheFirstArgument)
{
    const ShowCase& c = GetParam();
    TLoadFrm splash(c.arguments, nullptr);
    EXPECT_EQ(splash.isVisible(), c.visibleAtOnce);
    // A splash not shown at once shows on the next turn of the event loop, or never.
    testsupport::handlePostedEvents();
    EXPECT_EQ(splash.isVisible(), c.visibleWhenTheLoopRuns);
    EXPECT_EQ(TLoadFrm::SilentSwitch(c.arguments), !c.visibleWhenTheLoopRuns);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, LoadFrmShowing,
    ::testing::Values(ShowCase{"None", {}, true, true},
                      ShowCase{"Silent", {QStringLiteral("-silent")}, false, false},
                      ShowCase{"SilentThenMore", {QStringLiteral("-silent"), QStringLiteral("x")}, false, false},
                      ShowCase{"OtherCase", {QStringLiteral("-Silent")}, false, true},
                      ShowCase{"Other", {QStringLiteral("/minimized")}, false, true},
                      ShowCase{"SilentSecond", {QStringLiteral("x"), QStringLiteral("-silent")}, false, true}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

} // namespace
