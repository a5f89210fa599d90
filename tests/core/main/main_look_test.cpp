// The main window with the default theme: where its parts sit, and (with
// QUORVALE_MAIN_PNG_DIR set to a folder) pictures of its contacts and connection pages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "html/viewer/html_view.h"
#include "platform/paths.h"
#include "platform/widgets/image.h"
#include "platform/window.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "sample_contacts.h"
#include "support/temp_program_folder.h"

using core::TMainFrm;
using testsupport::TempProgramFolder;

namespace {

void savePng(QWidget& w, const char* name)
{
    const QByteArray dir = qgetenv("QUORVALE_MAIN_PNG_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

TEST(MainWindowLook, DefaultThemeWithAFewContacts)
{
    TempProgramFolder folder(TempProgramFolder::Seed::Defaults);
    TMainFrm main(folder.path());
    core::ConfigurationCallbacks callbacks;
    callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
    ASSERT_EQ(core::LoadConfiguration(main, callbacks).lines(), std::vector<std::string>{});
    main.setGeometry(120, 60, 350, 640);
    main.show();

    // Title bar, frame and desktop as the themed window has them.
    EXPECT_EQ(main.WinHandle->geometry(), QRect(0, 0, 350, 44));
    EXPECT_EQ(main.Desktop->geometry(), QRect(10, 54, 330, 640 - 44 - 25 - 30));
    EXPECT_EQ(main.WindowFooter->geometry(), QRect(0, 615, 350, 25));
    EXPECT_EQ(main.WinSideL->geometry(), QRect(0, 44, 5, 640 - 44 - 25));
    EXPECT_EQ(main.WinSideR->geometry(), QRect(345, 44, 5, 640 - 44 - 25));
    EXPECT_EQ(main.Minimize->x(), 350 - 115);
    EXPECT_EQ(main.MaximizeOn->x(), 350 - 85);
    EXPECT_EQ(main.CloseWin->x(), 350 - 55);
    EXPECT_EQ(main.AvatarFrame->x(), main.ProfilePanel->width() - 115);
    EXPECT_EQ(main.StatusMsg->width(), main.StatusBoxBG->width() - 35);
    EXPECT_EQ(main.Adverts->x(), main.ClistAdminCenterBG->width() / 2 - main.Adverts->width() / 2);
    // The strip shows adv.jpg edge to edge.
    const QImage strip = main.Adverts->grab().toImage();
    const QImage advert(platform::JoinPath(folder.path(), QStringLiteral("adv.jpg")));
    ASSERT_EQ(strip.size(), advert.size());
    for (const QPoint p : {QPoint(0, 0), QPoint(117, 30), QPoint(233, 59), QPoint(20, 45)})
        EXPECT_EQ(strip.pixel(p), advert.pixel(p)) << p.x() << "," << p.y();
    EXPECT_EQ(main.caption->caption().toStdString(), "Quorvale Messenger  -  DEMO 1.0");
    // Round corners on the desktop, rebuilt with its size.
    EXPECT_EQ(main.Desktop->mask(), platform::RoundRectRegion(main.Desktop->rect()));

    // The connection page while connecting.
    main.ConStatus->setCaption(QStringLiteral("Connecting..."));
    savePng(main, "main_connection.png");
    main.LoginStatus->show();
    main.SignIn->show();
    savePng(main, "main_refused.png");

    // Signed in with a few contacts.
    maintest::ShowSampleContacts(main);
    EXPECT_FALSE(main.TabContacts->isHidden());
    EXPECT_TRUE(main.TabConnection->isHidden());
    EXPECT_EQ(main.contactGroups().Groups().size(), 2u);
    savePng(main, "main_contacts.png");

    // The first-use hint sits at the bottom of the list.
    main.contactGroups().Clear();
    main.ListHints->show();
    main.resize(350, 640);
    EXPECT_EQ(main.ListHints->y() + main.ListHints->height(), main.ContactList->height());
    EXPECT_EQ(main.Desktop->mask(), platform::RoundRectRegion(main.Desktop->rect()));
    savePng(main, "main_empty_list.png");

    // The plain look: a menu bar and the desktop over the rest of the window.
    main.applyWindowLook(false);
    EXPECT_TRUE(main.WinHandle->isHidden());
    EXPECT_EQ(main.Desktop->geometry(), QRect(0, main.NoThemeMainMenu->height(), 350, 640 - main.NoThemeMainMenu->height()));
    EXPECT_TRUE(main.Desktop->mask().isEmpty());
    savePng(main, "main_plain.png");
}

// Every step of the layout that follows the window's size, in both looks and at several sizes.
TEST(MainWindowLook, ResizeLayoutInBothLooks)
{
    TempProgramFolder folder(TempProgramFolder::Seed::Defaults);
    TMainFrm main(folder.path());
    core::ConfigurationCallbacks callbacks;
    callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
    ASSERT_EQ(core::LoadConfiguration(main, callbacks).lines(), std::vector<std::string>{});
    main.show();
    main.ShowTab("Contacts");
    main.ListHints->show();

    // Sizes the window can take: the smallest height shows five contact rows where the work
    // area allows.
    const QSize sizes[] = {{350, 640}, {520, 760}, {360, 620}};
    for (bool themed : {true, false}) {
        main.applyWindowLook(themed);
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::string(themed ? "themed " : "plain ") + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            main.resize(size);
            main.FormResize();
            const int w = size.width();
            const int h = size.height();
            EXPECT_EQ(main.StatusMsg->width(), main.StatusBoxBG->width() - 35);
            if (themed) {
                EXPECT_EQ(main.Desktop->geometry(), QRect(10, 54, w - 20, h - 44 - 25 - 30));
            } else {
                const int bar = main.NoThemeMainMenu->height();
                EXPECT_EQ(main.Desktop->geometry(), QRect(0, bar, w, h - bar));
            }
            for (auto [normal, hover, offset] :
                 {std::tuple{main.Minimize, main.MinimizeOn, 115}, std::tuple{main.Maximize, main.MaximizeOn, 85},
                  std::tuple{main.CloseWin, main.CloseOn, 55}}) {
                EXPECT_EQ(normal->x(), w - offset) << normal->objectName().toStdString();
                EXPECT_EQ(hover->x(), w - offset) << hover->objectName().toStdString();
            }
            EXPECT_EQ(main.AvatarFrame->x(), main.ProfilePanel->width() - 115);
            EXPECT_EQ(main.IRCcommand->width(), main.IRCcommandHolder->width() - 8);
            EXPECT_EQ(main.Adverts->x(), main.ClistAdminCenterBG->width() / 2 - main.Adverts->width() / 2);
            // The pages follow the desktop.
            EXPECT_EQ(main.ProfilePanel->width(), main.TabContacts->width());
            if (themed) {
                EXPECT_EQ(main.mask(), platform::RoundRectRegion(main.rect()));
                EXPECT_EQ(main.Desktop->mask(), platform::RoundRectRegion(main.Desktop->rect()));
                EXPECT_EQ(main.ListHints->y() + main.ListHints->height(), main.ContactList->height());
            } else {
                EXPECT_TRUE(main.mask().isEmpty());
                EXPECT_TRUE(main.Desktop->mask().isEmpty());
            }
        }
    }
}
