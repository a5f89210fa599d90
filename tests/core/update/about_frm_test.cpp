/*
 * Checks the about window built by TAboutFRM: its fixed title and label captions, that only a left
 * click on Label6 asks the shell to open one web address, that BackgroundPicture yields the same
 * many-coloured image of the form's size on every call, and that a grabbed picture shows white
 * title text over the banner with Image1 covering the whole form. Each test builds its own form,
 * and shell calls are read back from a ShellRecorder made before it.
 */
#include "core/update/about_frm.h"

#include <set>

#include <QTest>

#include <gtest/gtest.h>

#include "core/update/look.h"
#include "platform/text.h"
#include "platform/shell.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"

namespace {

using core::TAboutFRM;

TEST(AboutFrm, TitleCaptionAndNotices)
{
    TAboutFRM form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvale Messenger D 1.0"));
    EXPECT_EQ(platform::ToUtf8(form.Label1->caption()), "Quorvale Messenger  -  Technical DEMO 1.0");
    EXPECT_EQ(platform::ToUtf8(form.Label4->caption()), "A kind note from the author...");
    EXPECT_NE(platform::ToUtf8(form.Label2->caption()).find("Quorvale Media"), std::string::npos);
    EXPECT_EQ(form.Label6->caption(), QStringLiteral("www.quorvale.com"));
    // Label6 must also be found by its object name, and the lookup must give the very widget held
    // in the member.
    EXPECT_EQ(form.findChild<platform::Label*>(QStringLiteral("Label6")), form.Label6);
}

TEST(AboutFrm, ClickingTheAddressOpensTheHomePage)
{
    platform::ShellRecorder shell;
    TAboutFRM form;
    // The form is shown first so the labels are laid out; the point (5, 5) lies inside each
    // clicked label.
    form.show();
    QTest::mouseClick(form.Label6, Qt::LeftButton, {}, QPoint(5, 5));
    // Other buttons and other labels open nothing.
    QTest::mouseClick(form.Label6, Qt::RightButton, {}, QPoint(5, 5));
    QTest::mouseClick(form.Label4, Qt::LeftButton, {}, QPoint(5, 5));
    // Three clicks but exactly one open call: neither the right click on Label6 nor a left click
    // on Label4 counts.
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].verb, "open");
    EXPECT_EQ(shell.calls()[0].url, QUrl(QStringLiteral("http://www.quorvale.com/")));
}

TEST(AboutFrm, BackgroundPictureIsDrawnTheSameEveryTime)
{
    // Two separate calls at the form's own size must give equal images, so nothing random or
    // time-dependent goes into the picture.
    const QImage a = TAboutFRM::BackgroundPicture(TAboutFRM::FormWidth, TAboutFRM::FormHeight);
    const QImage b = TAboutFRM::BackgroundPicture(TAboutFRM::FormWidth, TAboutFRM::FormHeight);
    ASSERT_EQ(a.size(), QSize(TAboutFRM::FormWidth, TAboutFRM::FormHeight));
    EXPECT_EQ(a, b);
    // A picture, not a plain fill: a dark banner above a pale page, and many colours.
    EXPECT_LT(a.pixelColor(5, 5).lightness(), 80);
    // Both probes sit five pixels in from an edge: lightness under 80 near the top-left corner,
    // over 200 near the bottom.
    EXPECT_GT(a.pixelColor(5, TAboutFRM::FormHeight - 5).lightness(), 200);
    std::set<QRgb> colours;
    // Every third pixel in both directions is sampled; more than 50 distinct values rules out a
    // plain fill or a two-colour split.
    for (int y = 0; y < a.height(); y += 3)
        for (int x = 0; x < a.width(); x += 3)
            colours.insert(a.pixel(x, y));
    EXPECT_GT(colours.size(), 50u);
}

TEST(AboutFrm, Look)
{
    TAboutFRM form;
    form.show();
    // grabLook also writes about.png when the picture folder variable names a folder.
    const QImage shot = grabLook(form, "about.png");
    EXPECT_EQ(shot.size(), QSize(TAboutFRM::FormWidth, TAboutFRM::FormHeight));
    // The title is drawn white over the banner.
    EXPECT_TRUE(hasColour(shot, form.Label1->geometry(), QColor(Qt::white)));
    // Image1 fills the form exactly, from the origin to FormWidth by FormHeight.
    EXPECT_EQ(form.Image1->geometry(), form.rect());
}

} // namespace
