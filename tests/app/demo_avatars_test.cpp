// The demo's avatar server with the real client: "Change My Avatar", a picture chosen and
// applied, shows on the main window once the server has taken it; a client that starts
// afterwards with an empty cache gets it from the server; a sign-in the IM server does not
// know is refused.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "app/quorvale_app.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "core/forms/login_frm.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/widgets/image.h"
#include "platform/widgets/panel.h"
#include "support/demo_avatar_server.h"
#include "support/demo_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace {

using testsupport::DemoAccount;
using testsupport::DemoAvatarServer;
using testsupport::DemoServer;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;

struct Client {
    Client(const TempProgramFolder& folder, int port)
    {
        platform::IniFile config(folder.file(QStringLiteral("Config.ini")));
        config.writeString("ImServers", "PrimaryHost", "127.0.0.1");
        config.writeInteger("ImServers", "PrimaryPort", port);
        app::StartupOptions options;
        options.programFolder = folder.path();
        options.terminate = [] {};
        options.listenForMessages = false;
        app = std::make_unique<app::QuorvaleApp>(std::move(options));
        app->Start();
        EXPECT_TRUE(QMetaObject::invokeMethod(app->loadFrm()->Timer, "timeout", Qt::DirectConnection));
    }
    void signIn()
    {
        core::TLoginFrm& login = *app->loginFrm();
        QTest::keyClicks(login.LoginID, QStringLiteral("alice"));
        QTest::keyClicks(login.Password, QStringLiteral("secret"));
        QTest::keyClick(login.Password, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([&] { return !app->mainFrm()->TabContacts->isHidden(); }));
    }
    std::unique_ptr<app::QuorvaleApp> app;
};

// The picture the main window shows as the user's own avatar, and whether it is the default.
QImage shownAvatar(const core::TMainFrm& main)
{
    return main.Avatar->picture();
}

class DemoAvatars : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(avatars.listen());
        server.setAvatarPort(avatars.port());
    }

    DemoServer server{DemoAccount::sample()};
    DemoAvatarServer avatars{
        [this](const std::string& user, const std::string& digest) { return server.signInMatches(user, digest); }};
    platform::DialogScript dialogs;
};

TEST_F(DemoAvatars, AChangedAvatarIsShownAndServedToTheNextStart)
{
    TempProgramFolder first{TempProgramFolder::Seed::Defaults};
    Client client(first, server.port());
    client.signIn();
    core::TMainFrm& main = *client.app->mainFrm();
    const QImage before = shownAvatar(main);

    // "Change My Avatar" from the title-bar menu, "Browse", the optimizer's "Continue", "Apply".
    QAction* change = nullptr;
    for (QAction* a : main.MainMenu->actions())
        if (a->text() == QLatin1String("Change My Avatar"))
            change = a;
    ASSERT_NE(change, nullptr);
    change->trigger();
    conversations::TAvatarFRM& window = *client.app->avatarFrm();
    ASSERT_TRUE(window.isVisible());
    dialogs.file(testsupport::testData(QStringLiteral("platform/colour.jpg")));
    QTest::mouseClick(window.Button1, Qt::LeftButton);
    conversations::TAvatarOptimizer& optimizer = *client.app->avatarOptimizer();
    ASSERT_TRUE(optimizer.isVisible());
    QTest::mouseClick(optimizer.Continue, Qt::LeftButton);
    ASSERT_TRUE(window.Apply->isEnabled());
    QTest::mouseClick(window.Apply, Qt::LeftButton);

    // The server keeps the uploaded file, and the main window shows the picture it sends back.
    ASSERT_TRUE(waitUntil([&] { return avatars.avatars().count("alice") == 1; }, 10000));
    QFile uploaded(first.file(QStringLiteral("cache/alice.jpg")));
    ASSERT_TRUE(uploaded.open(QIODevice::ReadOnly));
    EXPECT_EQ(avatars.avatars().at("alice"), uploaded.readAll().toStdString());
    ASSERT_TRUE(waitUntil([&] { return shownAvatar(main) != before; }, 10000));
    EXPECT_FALSE(window.isVisible());

    // Another start with nothing in its cache: the server sends the avatar at sign-in.
    client.app.reset();
    TempProgramFolder second{TempProgramFolder::Seed::Defaults};
    Client next(second, server.port());
    next.signIn();
    const QString cached = second.file(QStringLiteral("cache/Avatars/alice.jpg"));
    ASSERT_TRUE(waitUntil([&] { return QFile(cached).size() == qint64(avatars.avatars().at("alice").size()); }, 10000));
    QFile file(cached);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), avatars.avatars().at("alice"));
    EXPECT_TRUE(waitUntil([&] { return shownAvatar(*next.app->mainFrm()) != before; }));
}

TEST_F(DemoAvatars, ASignInTheImServerDidNotGiveIsRefused)
{
    avatars.setAvatar("alice", "not a picture");
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(avatars.port()));
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    socket.write("AUTH b alice:0123456789abcdef\r\nGETAV 0 alice:d41d8cd98f00b204e9800998ecf8427e\r\n");
    std::string received;
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll().toStdString();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }));
    received += socket.readAll().toStdString();
    EXPECT_EQ(received, "AUTH s1 0:\r\n");
}

} // namespace
