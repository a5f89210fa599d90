// What the main window shows of the signed-in account itself, through the demo servers: its
// picture stays after the preferences are applied, and signing in as another account carries
// nothing of the last one (its picture, its status text) into the new one, on screen or on the
// wire.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/app_client.h"
#include "app/two_clients.h"
#include "conversations/avatars/avatar_frm.h"
#include "core/preferences/config_frm.h"
#include "platform/widgets/image.h"
#include "support/demo_avatar_server.h"
#include "support/form_png.h"

namespace {

using apptest::SignedInClient;
using testsupport::DemoAvatarServer;
using testsupport::DemoServer;
using testsupport::waitUntil;

QAction* menuAction(QMenu* menu, const QString& caption)
{
    for (QAction* action : menu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

QAction* subMenuAction(QMenu* menu, const QString& sub, const QString& caption)
{
    QAction* holder = menuAction(menu, sub);
    return holder && holder->menu() ? menuAction(holder->menu(), caption) : nullptr;
}

std::string testJpeg()
{
    QFile file(testsupport::testData(QStringLiteral("platform/colour.jpg")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// alice, bob and carol on the demo IM server (the bot off) with its avatar server, which holds
// a picture for alice only.
class OwnAccount : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.setBotEnabled(false);
        ASSERT_TRUE(server.listen());
        ASSERT_TRUE(avatars.listen());
        server.setAvatarPort(avatars.port());
        avatars.setAvatar("alice", testJpeg());
    }

    std::unique_ptr<SignedInClient> signIn(const std::string& user)
    {
        auto client = std::make_unique<SignedInClient>("127.0.0.1", server.port(), user);
        client->main().ShowTab("Contacts");
        return client;
    }

    // The picture alice's client shows as its own once the avatar server has sent it.
    static bool showsOwnPicture(const core::TMainFrm& main, const QImage& skinPicture)
    {
        return !main.Avatar->picture().isNull() && main.Avatar->picture() != skinPicture;
    }

    DemoServer server{DemoServer::sampleAccounts()};
    DemoAvatarServer avatars{
        [this](const std::string& user, const std::string& digest) { return server.signInMatches(user, digest); }};
};

TEST_F(OwnAccount, ThePictureStaysAfterApplyingThePreferences)
{
    auto alice = signIn("alice");
    core::TMainFrm& main = alice->main();
    const QImage skinPicture = main.Avatar->picture();
    ASSERT_TRUE(waitUntil([&] { return showsOwnPicture(main, skinPicture); }, apptest::ConversationWait));
    const QImage own = main.Avatar->picture();

    // Options > Preferences, Apply with nothing changed.
    QAction* preferences = subMenuAction(main.MainMenu, QStringLiteral("Options"), QStringLiteral("Preferences"));
    ASSERT_NE(preferences, nullptr);
    preferences->trigger();
    core::TConfigFrm& window = *alice->client.app->configFrm();
    ASSERT_TRUE(window.isVisible());
    QTest::mouseClick(window.Apply, Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(main.Avatar->picture(), own);
    testsupport::saveFormPng(main, "own_picture_after_apply.png");
}

TEST_F(OwnAccount, SigningInAsAnotherAccountCarriesNothingOfTheLastOne)
{
    auto alice = signIn("alice");
    auto bob = signIn("bob");
    core::TMainFrm& main = alice->main();
    const QImage skinPicture = main.Avatar->picture();
    ASSERT_TRUE(waitUntil([&] { return showsOwnPicture(main, skinPicture); }, apptest::ConversationWait));

    // "Change My Avatar" offers alice her own picture.
    QAction* change = menuAction(main.MainMenu, QStringLiteral("Change My Avatar"));
    ASSERT_NE(change, nullptr);
    conversations::TAvatarFRM& avatarWindow = *alice->client.app->avatarFrm();
    change->trigger();
    ASSERT_TRUE(avatarWindow.isVisible());
    EXPECT_NE(avatarWindow.Avatar->picture(), conversations::TAvatarFRM::DefaultAvatarPicture());

    // alice's status, typed into the box, reaches bob.
    main.StatusMsg->lineEdit()->selectAll();
    QTest::keyClicks(main.StatusMsg->lineEdit(), QStringLiteral("Out for lunch"));
    QTest::keyClick(main.StatusMsg->lineEdit(), Qt::Key_Return);
    core::TContactItem* aliceAtBob = apptest::onlineEntry(*bob, "alice");
    ASSERT_NE(aliceAtBob, nullptr);
    ASSERT_TRUE(waitUntil([&] { return aliceAtBob->StatusText() == "Out for lunch"; }, apptest::ConversationWait));

    // Sign In As... carol from the title-bar menu, through the login window.
    QAction* signInAs = menuAction(main.MainMenu, QStringLiteral("Sign In As..."));
    ASSERT_NE(signInAs, nullptr);
    signInAs->trigger();
    core::TLoginFrm& login = alice->client.login();
    ASSERT_TRUE(login.isVisible());
    login.LoginID->clear();
    login.Password->clear();
    QTest::keyClicks(login.LoginID, QStringLiteral("carol"));
    QTest::keyClicks(login.Password, QStringLiteral("secret"));
    QTest::keyClick(login.Password, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return main.UserId == "carol" && !main.TabContacts->isHidden(); },
                          apptest::ConversationWait));

    // bob sees carol with a status of her own, and nothing carol's client sent was alice's.
    core::TContactItem* carolAtBob = apptest::onlineEntry(*bob, "carol");
    ASSERT_NE(carolAtBob, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !apptest::sentBy(server, "carol", "STATUS").empty(); }));
    for (const std::string& line : apptest::sentBy(server, "carol", "STATUS"))
        EXPECT_EQ(line.find("Out for lunch"), std::string::npos) << line;
    EXPECT_NE(carolAtBob->StatusText(), "Out for lunch");
    EXPECT_EQ(main.StatusMsg->currentText(), QStringLiteral("Available"));
    // carol has no picture on the server: the skin's picture, not alice's.
    EXPECT_EQ(main.Avatar->picture(), skinPicture);
    testsupport::saveFormPng(main, "signed_in_as_carol.png");
    // The avatar window left open for alice has closed, and "Change My Avatar" does not offer
    // alice's picture for carol.
    EXPECT_FALSE(avatarWindow.isVisible());
    change->trigger();
    EXPECT_EQ(avatarWindow.Avatar->picture(), conversations::TAvatarFRM::DefaultAvatarPicture());
}

} // namespace
