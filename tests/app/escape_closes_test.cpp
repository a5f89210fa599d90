// Escape closes every dialog of a running client, as the key closes dialogs everywhere else;
// the login window closes with it only while another window of the program is on screen, and
// the main window never does.
#include <gtest/gtest.h>

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app_client.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/chat/new_chat_frm.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/conference/conf_invitation.h"
#include "core/forms/add_ctn_frm.h"
#include "core/forms/add_request_frm.h"
#include "core/forms/blocked_frm.h"
#include "core/forms/debug_frm.h"
#include "core/forms/edit_contact_frm.h"
#include "core/preferences/config_frm.h"
#include "core/update/about_frm.h"
#include "irc/ircfav_frm.h"
#include "platform/dialogs.h"
#include "platform/widgets/image.h"
#include "platform/widgets/mouse_events.h"
#include "support/fake_im_server.h"

using apptest::Client;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;

namespace {

// Focuses the window and waits until it is active, so the key press goes to this window and not
// whichever had focus. It returns false if the window never becomes active, which lets the
// caller's ASSERT stop the case instead of judging a key sent elsewhere.
bool pressEscapeIn(QWidget* window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        return false;
    // The key goes to the window's QWindow handle, the same route a real key press takes.
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    return true;
}

} // namespace

// Each case opens one window over the running main window, presses Escape in it, and checks
// whether it closed. The main window must stay on screen throughout.
TEST(EscapeKey, ClosesEveryDialog)
{
    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    platform::DialogScript dialogs;
    Client client{folder};
    core::TMainFrm& main = client.startWithMainWindow();
    const core::MainWindowLinks& links = main.links();
    app::QuorvaleApp& app = *client.app;

    struct Case {
        const char* what;
        std::function<QWidget*()> open;  // shows the window and returns it
        bool closes;
    };
    // The main window comes last and is the only case expected to stay open.
    const Case cases[] = {
        {"about", [&] { links.showAbout(); return static_cast<QWidget*>(app.aboutFrm()); }, true},
        {"debug console", [&] { links.showDebug(); return static_cast<QWidget*>(app.debugFrm()); }, true},
        {"add contact", [&] { links.showAddContact(); return static_cast<QWidget*>(app.addCtnFrm()); }, true},
        {"contact details", [&] { links.showContactDetails("dora"); return static_cast<QWidget*>(app.editContactFrm()); },
         true},
        {"preferences", [&] { links.showPreferences("Quorvale"); return static_cast<QWidget*>(app.configFrm()); }, true},
        {"blocked contacts", [&] { app.blockedFrm()->show(); return static_cast<QWidget*>(app.blockedFrm()); }, true},
        {"chat with", [&] { links.showNewChat(); return static_cast<QWidget*>(app.newChatFrm()); }, true},
        {"message archive", [&] { links.showArchive(); return static_cast<QWidget*>(app.archiveFrm()); }, true},
        {"download manager", [&] { links.showDownloadManager(); return static_cast<QWidget*>(app.downloadFrm()); },
         true},
        {"change my avatar", [&] { links.showAvatarWindow(); return static_cast<QWidget*>(app.avatarFrm()); }, true},
        {"avatar manager", [&] { links.showAvatarManager(); return static_cast<QWidget*>(app.avManagerFrm()); }, true},
        {"favourite channels, from the IRC page's button",
         [&] {
             // The Channels button sits on the IRC page, so that page is shown before the button
             // is looked up and clicked.
             main.ShowTab("Irc");
             QTest::mouseClick(main.findChild<QToolButton*>(QStringLiteral("Channels")), Qt::LeftButton);
             return static_cast<QWidget*>(app.ircFavouritesFrm());
         },
         true},
        {"conference invitation",
         [&] { app.confInvitationFrm()->show(); return static_cast<QWidget*>(app.confInvitationFrm()); }, true},
        {"a buddy request from a hostile name",
         [&] {
             // The requester's name is HTML with a 30000-pixel-wide image. The request window must
             // still open and close on Escape, and it is found as a child of the main window.
             main.ShowAddRequest("<img src=x width=30000>");
             return static_cast<QWidget*>(main.findChild<core::TAddRequestFrm*>());
         },
         true},
        {"the main window", [&] { main.show(); return static_cast<QWidget*>(&main); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // QPointer turns null if closing deletes the widget, so a deleted window reads as closed
        // rather than dangling.
        QPointer<QWidget> window = c.open();
        ASSERT_FALSE(window.isNull());
        ASSERT_TRUE(window->isVisible());
        ASSERT_TRUE(pressEscapeIn(window));
        // A window counts as closed if it was deleted or only hidden. For the main window, closes
        // is false, so it must still be visible.
        EXPECT_EQ(window.isNull() || !window->isVisible(), c.closes);
        EXPECT_TRUE(main.isVisible());
    }
    // Across all the cases, client.terminated stays 0, so no Escape ended the program.
    EXPECT_EQ(client.terminated, 0);
}

// The login window: Escape closes it while the main window is on screen; alone on screen it
// stays, so the user is never left without a window. The themed window's own close control
// closes it too.
TEST(EscapeKey, ClosesTheLoginWindowOnlyWhenItIsNotTheOnlyWindow)
{
    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    platform::DialogScript dialogs;
    Client client{folder};
    // After -silent and the fired timer, the login window is up and the main window is not yet
    // shown, as the next asserts check.
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    core::TLoginFrm& login = client.login();
    core::TMainFrm& main = client.main();
    ASSERT_TRUE(login.isVisible());
    ASSERT_FALSE(main.isVisible());
    // A user name typed with markup changes nothing.
    QTest::keyClicks(login.LoginID, QStringLiteral("<b>alice</b>"));

    // Here the login window is alone on screen, so Escape must leave it open.
    ASSERT_TRUE(pressEscapeIn(&login));
    EXPECT_TRUE(login.isVisible()) << "the only window stays";
    EXPECT_FALSE(main.isVisible());

    main.show();
    // With the main window now shown, the same key closes the login window.
    ASSERT_TRUE(pressEscapeIn(&login));
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(client.terminated, 0);

    // The themed window's close control, clicked.
    login.show();
    // The close-control check only applies to the themed look, so the look is asserted first.
    ASSERT_TRUE(login.themed());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&login));
    ASSERT_TRUE(login.CloseBtn->isVisible());
    EXPECT_TRUE(login.rect().contains(login.CloseBtn->geometry()));
    // An empty mask means the window is unshaped. Otherwise the button's centre must fall inside
    // the mask, or a click there could never reach it.
    EXPECT_TRUE(login.mask().isEmpty() || login.mask().contains(login.CloseBtn->geometry().center()));
    // The click lands 9,9 pixels into the button, inside its own rectangle.
    QTest::mouseClick(login.CloseBtn, Qt::LeftButton, {}, QPoint(9, 9));
    EXPECT_FALSE(login.isVisible());
    EXPECT_TRUE(main.isVisible());
    // The plain look has the frame's close button instead.
    login.applyWindowLook(false);
    EXPECT_FALSE(login.CloseBtn->isVisibleTo(&login));
    // None of these closes started a sign-in: the IM client is neither opening nor active.
    EXPECT_FALSE(main.IMclient().opening() || main.IMclient().Active());
}
