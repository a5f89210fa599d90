// Pictures of the three avatar windows: grabbed for checks, and saved as PNG files when
// QUORVALE_FORM_PNG_DIR names a folder.

#include <QDir>
#include <QGroupBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include "avatar_fixture.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "support/form_png.h"

namespace {

// Every grab in this file goes through here, so all of them share one pixel format, RGB888, and
// regions cut from two grabs can be compared pixel for pixel.
QImage grabLook(QWidget& form, const char* name)
{
    return testsupport::grabFormPng(form, name, QImage::Format_RGB888);
}

// The part of a grab that a child control covers.
QImage region(const QImage& grab, const QWidget& form, const QWidget& child)
{
    // mapTo gives the child's top-left corner in form coordinates even when it sits inside panels,
    // so a child at (10,20) in a panel at (5,5) yields the rectangle starting at (15,25), with the
    // child's own size.
    return grab.copy(QRect(child.mapTo(&form, QPoint(0, 0)), child.size()));
}

TEST(AvatarLook, TheManagerShowsItsListAndPreview)
{
    avatarstest::RecordingHost host;
    // All three cached avatars are the same 96x96 colour, so whichever item is current, the
    // preview shows that colour.
    for (const char* nick : {"alice", "bob", "carol"})
        host.folder.write(QStringLiteral("cache/Avatars/%1.jpg").arg(QLatin1String(nick)),
                          QByteArray::fromStdString(avatarstest::jpegBytes(96, 96, QColor(40, 110, 200))));
    conversations::TAvManagerFrm manager(host);
    manager.show();
    manager.AvatarList->setCurrentItem(manager.AvatarList->topLevelItem(1));
    const QImage look = grabLook(manager, "avatar_manager.png");
    EXPECT_EQ(look.size(), QSize(429, 343));
    // The list takes the left column over the full height of the 343-pixel form.
    EXPECT_EQ(manager.AvatarList->geometry(), QRect(0, 0, 121, 343));
    EXPECT_EQ(manager.preview->size(), QSize(89, 83));
    // The stretched preview fills its place with the avatar's colour.
    const QColor c = region(look, manager, *manager.preview).pixelColor(44, 41);
    EXPECT_NEAR(c.blue(), 200, 12);
    // The caption gives the size of the cached picture, 96x96, not the stretched size of the
    // preview.
    EXPECT_EQ(manager.Reslabel->caption(), QStringLiteral("96x96"));
    EXPECT_FALSE(manager.Log->isVisible());
    EXPECT_FALSE(manager.GroupBox2->isVisible());
}

TEST(AvatarLook, TheAvatarWindowShowsItsPictureAndButtons)
{
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager(host);
    conversations::TAvatarOptimizer optimizer;
    conversations::TAvatarFRM window(host, manager, optimizer);
    window.show();
    const QImage look = grabLook(window, "avatar_window.png");
    EXPECT_EQ(look.size(), QSize(312, 400));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Change My Avatar"));
    // The default picture must fill the Avatar control exactly, with no border or scaling, for the
    // grabbed region to equal it.
    EXPECT_EQ(region(look, window, *window.Avatar), conversations::TAvatarFRM::DefaultAvatarPicture());
    for (QPushButton* b : {window.Button1, window.Apply, window.CloseBtn})
        EXPECT_TRUE(QRect(QPoint(0, 0), window.size()).contains(b->geometry())) << b->text().toStdString();

    // The upload state is set by hand here; the bar's region must then differ from the first grab,
    // where the bar was hidden.
    window.NoticeUpload->show();
    window.Progress->setRange(0, 100);
    window.Progress->setValue(40);
    window.Progress->show();
    const QImage uploading = grabLook(window, "avatar_window_uploading.png");
    EXPECT_NE(region(uploading, window, *window.Progress), region(look, window, *window.Progress));
}

TEST(AvatarLook, TheOptimizerShowsThePictureTheBarAndTheCut)
{
    conversations::TAvatarOptimizer optimizer;
    optimizer.show();
    optimizer.ShowPicture(avatarstest::patternPicture(300, 200));
    optimizer.HorzScroll->setValue(30);
    const QImage look = grabLook(optimizer, "avatar_optimizer.png");
    EXPECT_EQ(look.size(), QSize(417, 268));
    // The dest control must show the Cut picture exactly, pixel for pixel.
    EXPECT_EQ(region(look, optimizer, *optimizer.dest), optimizer.Cut);
    EXPECT_TRUE(optimizer.HorzScroll->isVisible());
    // The horizontal bar ends one pixel above the bottom of the panel.
    EXPECT_EQ(optimizer.HorzScroll->y() + optimizer.HorzScroll->height(), optimizer.Panel1->height() - 1);

    // The tall shape is only grabbed, so its picture can be saved; nothing is checked on it.
    optimizer.ShowPicture(avatarstest::patternPicture(200, 300));
    grabLook(optimizer, "avatar_optimizer_tall.png");
}

} // namespace
