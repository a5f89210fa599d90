// A new user's first minutes against the demo server, through keys, clicks and the window
// manager's close: signing in with a saved login and a mistyped password, correcting the server
// in the preferences, and closing the login window on the first start.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <QTreeWidget>

#include "app/quorvale_app.h"
#include "core/forms/add_request_frm.h"
#include "core/forms/login_frm.h"
#include "core/main/main_frm.h"
#include "core/preferences/config_frm.h"
#include "core/startup/load_frm.h"
#include "core/util/md5.h"
#include "html/viewer/html_view.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/window.h"
#include "conversations/archive/archive_frm.h"
#include "support/demo_server.h"
#include "support/form_png.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace {

using testsupport::DemoAccount;
using testsupport::DemoServer;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;

class FirstStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        set("ImServers", "PrimaryHost", "127.0.0.1");
        set("ImServers", "PrimaryPort", std::to_string(server.port()));
    }
    void set(const char* section, const char* key, const std::string& value) const
    {
        platform::IniFile(folder.file(QStringLiteral("Config.ini"))).writeString(section, key, value);
    }
    std::string get(const char* key) const
    {
        return platform::IniFile(folder.file(QStringLiteral("Config.ini"))).readString("AutoLogin", key, "<missing>");
    }
    void start()
    {
        app::StartupOptions options;
        options.programFolder = folder.path();
        options.terminate = [this] { ++terminated; };
        options.listenForMessages = false;
        client = std::make_unique<app::QuorvaleApp>(std::move(options));
        client->Start();
        ASSERT_TRUE(QMetaObject::invokeMethod(client->loadFrm()->Timer, "timeout", Qt::DirectConnection));
    }
    core::TMainFrm& main() const { return *client->mainFrm(); }
    core::TLoginFrm& login() const { return *client->loginFrm(); }
    // Types into the login window as a user does and presses Enter in the password box.
    void signIn(const char* user, const char* password, bool keep)
    {
        ASSERT_TRUE(login().isVisible());
        login().LoginID->clear();
        QTest::keyClicks(login().LoginID, QString::fromLatin1(user));
        if (login().AutoLogin->isChecked() != keep)
            QTest::mouseClick(login().AutoLogin, Qt::LeftButton, {}, QPoint(6, login().AutoLogin->height() / 2));
        ASSERT_EQ(login().AutoLogin->isChecked(), keep);
        QTest::keyClicks(login().Password, QString::fromLatin1(password));
        QTest::keyClick(login().Password, Qt::Key_Return);
    }
    bool onContacts() const { return !main().TabContacts->isHidden(); }
    bool refused() const { return !main().LoginStatus->isHidden(); }

    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    DemoServer server{DemoAccount::sample()};
    platform::DialogScript dialogs;
    std::unique_ptr<app::QuorvaleApp> client;
    int terminated = 0;
};

TEST_F(FirstStart, AMistypedPasswordKeepsTheSavedLoginAndTheNextStartSignsIn)
{
    start();
    signIn("alice", "secret", true);
    ASSERT_TRUE(waitUntil([&] { return onContacts(); }));
    const std::string good = core::Md5ToHex(core::Md5OfString("secret"));
    EXPECT_EQ(get("Password"), good);
    EXPECT_EQ(get("Enabled"), "1");

    // "Sign In As..." with the box still ticked and a typing mistake.
    QTest::keyClick(&main(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(login().isVisible());
    signIn("alice", "secrte", true);
    ASSERT_TRUE(waitUntil([&] { return refused(); }));
    EXPECT_EQ(main().LoginStatus->caption(), "Invalid user id or password");
    EXPECT_NE(main().ConStatus->caption(), "Connected");
    EXPECT_FALSE(main().SignIn->isHidden());
    EXPECT_EQ(get("Password"), good);
    EXPECT_EQ(get("Enabled"), "0");

    // The next start: automatic sign-in is off, and the saved login still works once asked for.
    client.reset();
    start();
    EXPECT_TRUE(login().isVisible());
    signIn("alice", "secret", true);
    EXPECT_TRUE(waitUntil([&] { return onContacts(); }));
}

TEST_F(FirstStart, ClosingTheLoginWindowLeavesTheSignedOutPageShowing)
{
    start();
    ASSERT_TRUE(login().isVisible());
    ASSERT_FALSE(main().isVisible());
    // The window manager's close button.
    login().close();
    EXPECT_FALSE(login().isVisible());
    ASSERT_TRUE(main().isVisible());
    EXPECT_FALSE(main().TabConnection->isHidden());
    EXPECT_EQ(main().ConStatus->caption(), "Sign in as...");
    ASSERT_FALSE(main().SignIn->isHidden());
    EXPECT_EQ(terminated, 0);

    // The page's button brings the login window back, and signing in works from there.
    QTest::mouseClick(main().SignIn, Qt::LeftButton);
    ASSERT_TRUE(login().isVisible());
    signIn("alice", "secret", false);
    EXPECT_TRUE(waitUntil([&] { return onContacts(); }));
}

TEST_F(FirstStart, AServerCorrectedInThePreferencesIsDialledByTheNextReconnect)
{
    // A wrong port to start with: nothing listens there.
    int wrongPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        wrongPort = probe.serverPort();
    }
    set("ImServers", "PrimaryPort", std::to_string(wrongPort));
    start();
    signIn("alice", "secret", false);
    ASSERT_TRUE(waitUntil([&] { return !main().Reconnect->isHidden(); }, 30000));

    // The right port typed into the preferences and applied.
    client->configFrm()->showAtPage(core::TConfigFrm::ServersPath);
    QLineEdit* port1 = client->configFrm()->findChild<QLineEdit*>(QStringLiteral("port1"));
    ASSERT_NE(port1, nullptr);
    port1->selectAll();
    QTest::keyClicks(port1, QString::number(server.port()));
    QPushButton* apply = client->configFrm()->findChild<QPushButton*>(QStringLiteral("Apply"));
    ASSERT_NE(apply, nullptr);
    QTest::mouseClick(apply, Qt::LeftButton);

    QTest::mouseClick(main().Reconnect, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return onContacts(); }));
    EXPECT_EQ(main().IMclient().Port(), server.port());
}

// The plain look chosen in the preferences: the main window keeps its place, stays on screen
// in its normal state and loses the round corners at once; after a restart the login window
// is plain too (the system's frame, square corners), and the theme's login script still gives
// it its pictures, as in the themed look.
TEST_F(FirstStart, ThePlainLookFromThePreferencesAndAfterARestart)
{
    const QImage skinHead(folder.file(QStringLiteral("Skins/Default/login_head.jpg")));
    ASSERT_FALSE(skinHead.isNull());
    // The head picture the login window shows is the theme's, pixel by pixel (decoders may
    // differ by a shade).
    auto showsTheThemesHead = [&] {
        const QImage shown = login().ImgHead->picture();
        if (shown.size() != skinHead.size())
            return false;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor a = shown.pixelColor(x, y);
                const QColor b = skinHead.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) > 6 || std::abs(a.green() - b.green()) > 6 || std::abs(a.blue() - b.blue()) > 6)
                    return false;
            }
        return true;
    };
    start();
    ASSERT_TRUE(login().themed());
    EXPECT_TRUE(showsTheThemesHead());
    signIn("alice", "secret", false);
    ASSERT_TRUE(waitUntil([&] { return onContacts(); }));
    ASSERT_TRUE(main().themed());
    const QRect placed = main().geometry();
    ASSERT_FALSE(main().windowHandle()->mask().isEmpty());

    core::TConfigFrm& preferences = *client->configFrm();
    preferences.showAtPage(core::TConfigFrm::AppearencePath);
    QCheckBox* themed = preferences.findChild<QCheckBox*>(QStringLiteral("Themed"));
    ASSERT_NE(themed, nullptr);
    ASSERT_TRUE(themed->isChecked());
    QTest::mouseClick(themed, Qt::LeftButton, {}, QPoint(6, themed->height() / 2));
    ASSERT_FALSE(themed->isChecked());
    QTest::mouseClick(preferences.findChild<QPushButton*>(QStringLiteral("Apply")), Qt::LeftButton);
    EXPECT_FALSE(preferences.isVisible());

    EXPECT_FALSE(main().themed());
    EXPECT_TRUE(main().isVisible());
    EXPECT_FALSE(main().isMinimized());
    EXPECT_EQ(main().geometry(), placed);
    EXPECT_TRUE(main().mask().isEmpty());
    EXPECT_TRUE(main().windowHandle()->mask().isEmpty());
    EXPECT_FALSE(main().windowFlags() & Qt::FramelessWindowHint);

    // The next start, in the plain look from the beginning.
    client.reset();
    start();
    ASSERT_TRUE(login().isVisible());
    EXPECT_FALSE(login().windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(login().mask().isEmpty());
    EXPECT_TRUE(showsTheThemesHead());
    EXPECT_FALSE(login().CloseBtn->isVisibleTo(&login()));
    testsupport::saveFormPng(login(), "login_plain_look.png");
    signIn("alice", "secret", false);
    ASSERT_TRUE(waitUntil([&] { return onContacts(); }));
    EXPECT_TRUE(main().windowHandle()->mask().isEmpty());
    EXPECT_EQ(main().AvatarFrame->x(), main().ProfilePanel->width() - 115);
    EXPECT_EQ(main().Adverts->x(), main().ClistAdminCenterBG->width() / 2 - main().Adverts->width() / 2);
}

// Every window opens inside the work area: the message archive from the preferences, also
// when it was left hanging below the screen, and a buddy request raised by the server, which
// leaves the keys where they were.
TEST_F(FirstStart, WindowsOpenInsideTheWorkAreaAndNetworkDialogsLeaveTheFocus)
{
    start();
    signIn("alice", "secret", false);
    ASSERT_TRUE(waitUntil([&] { return onContacts(); }));
    const QRect area = platform::WorkArea(&main());

    core::TConfigFrm& preferences = *client->configFrm();
    preferences.showAtPage(core::TConfigFrm::ArchivePath);
    QWidget* archive = client->archiveFrm();
    archive->move(area.left() + 40, area.bottom() - 60);
    QWidget* page = preferences.findChild<QWidget*>(QStringLiteral("ArchiveTab"));
    ASSERT_NE(page, nullptr);
    QPushButton* view = page->findChild<QPushButton*>(QStringLiteral("Button1"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view, Qt::LeftButton);
    ASSERT_TRUE(archive->isVisible());
    EXPECT_TRUE(area.contains(archive->frameGeometry())) << archive->frameGeometry().y();

    // The demo account has a pending request: it comes with the sign-in.
    core::TAddRequestFrm* request = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* r = qobject_cast<core::TAddRequestFrm*>(w); r && r->isVisible())
                request = r;
        return request != nullptr;
    }));
    EXPECT_TRUE(area.contains(request->frameGeometry()));
    // What the window system is told: show it without making it the active window (the
    // offscreen platform activates every window it shows, so the focus itself is looked at
    // under a real window system).
    ASSERT_NE(request->windowHandle(), nullptr);
    EXPECT_TRUE(request->windowHandle()->property("_q_showWithoutActivating").toBool());
}

} // namespace
