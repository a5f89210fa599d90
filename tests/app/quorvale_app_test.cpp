// The start-up sequence of one client: the forms in their order, the silent switch, the
// window geometry of "cfgpos.ini" kept on the work area, the configuration error boxes, and
// automatic sign-in against a scripted server or the login window.
#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "app/app_client.h"
#include "app/quorvale_app.h"
#include "conversations/archive/archive_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/conference/conf_invitation.h"
#include "conversations/conference/conferences.h"
#include "conversations/conference/invitation_card.h"
#include "core/forms/add_ctn_frm.h"
#include "core/forms/add_request_frm.h"
#include "core/forms/debug_frm.h"
#include "core/forms/edit_contact_frm.h"
#include "core/forms/forms_fixture.h"
#include "core/forms/login_frm.h"
#include "core/main/main_frm.h"
#include "core/preferences/archive_page.h"
#include "core/preferences/config_frm.h"
#include "core/preferences/option_pages.h"
#include "core/startup/load_frm.h"
#include "core/util/md5.h"
#include "core/util/sha1.h"
#include "irc/irc_client.h"
#include "irc/irc_windows.h"
#include "irc/ircfav_frm.h"
#include "platform/copy_data.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/sound.h"
#include "platform/widgets/image.h"
#include "platform/window.h"
#include "support/fake_im_server.h"
#include "support/sign_in_digest.h"
#include "support/type_text.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace {

using app::QuorvaleApp;
using apptest::Client;
using apptest::SecretDigest;
using testsupport::FakeImServer;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;


// Collects the runtime class name of each form through Qt's meta-object, keeping the order of the
// list, so a whole start-up sequence can be compared as one vector of namespace-qualified names
// such as "core::TLoadFrm".
std::vector<std::string> classNames(const std::vector<QWidget*>& forms)
{
    std::vector<std::string> names;
    for (const QWidget* form : forms)
        names.emplace_back(form->metaObject()->className());
    return names;
}

// Members are built in declaration order, so the folder is seeded with the default files, and the
// scripted server and the dialog script are in place, before the client is built on that folder;
// they are torn down in reverse order, with the client going first.
class Startup : public ::testing::Test {
protected:
    // Points the client's settings at the scripted server and stores automatic sign-in as alice
    // with the secret digest; the invisible choice is kept as "1" or "0". The tests call it before
    // start().
    void autoLogin(bool invisible)
    {
        client.set("ImServers", "PrimaryHost", server.host());
        client.set("ImServers", "PrimaryPort", std::to_string(server.port()));
        client.set("AutoLogin", "Enabled", "1");
        client.set("AutoLogin", "Username", "alice");
        client.set("AutoLogin", "Password", SecretDigest);
        client.set("AutoLogin", "Invisible", invisible ? "1" : "0");
    }

    TempProgramFolder folder{TempProgramFolder::Seed::Defaults};
    FakeImServer server;
    platform::DialogScript dialogs;
    Client client{folder};
};

// Only the five forms made by the entry exist until the load form's timer fires. Firing it appends
// the remaining fifteen after them, in this exact order, and stops the timer.
TEST_F(Startup, TheEntryMakesTheEarlyFormsAndTheTimerTheRest)
{
    client.start({QStringLiteral("-silent")});
    EXPECT_EQ(classNames(client.app->forms()), (std::vector<std::string>{"core::TLoadFrm", "conversations::TConfInvitation", "conversations::TInvitationCard",
                                                                         "core::TBlockedFrm", "conversations::TNewChatFrm"}));
    // The running timer carries the start-up on, and the login window does not exist yet, so
    // loginFrm() is still null.
    EXPECT_TRUE(client.app->loadFrm()->Timer->isActive());
    EXPECT_EQ(client.app->loginFrm(), nullptr);

    client.timerFires();
    EXPECT_EQ(classNames(client.app->forms()),
              (std::vector<std::string>{"core::TLoadFrm", "conversations::TConfInvitation", "conversations::TInvitationCard",
                                        "core::TBlockedFrm", "conversations::TNewChatFrm", "core::TLoginFrm", "core::TMainFrm",
                                        "core::TDebugFrm", "core::TConfigFrm", "core::TAddCtnFrm", "core::TEditContactFRM",
                                        "conversations::TUploadFRM", "irc::TIRCfavouritesFRM", "core::TUpdateFRM", "core::TAboutFRM", "conversations::TAvManagerFrm",
                                        "conversations::TAvatarOptimizer", "conversations::TAvatarFRM",
                                        "conversations::TArchiveFrm", "conversations::TDownloadFrm"}));
    EXPECT_FALSE(client.app->loadFrm()->Timer->isActive());
    // The main window logs to the debug window.
    EXPECT_EQ(client.main().debugLogControl(), client.app->debugFrm()->log);
    // A normal start asks for no message box at all.
    EXPECT_TRUE(dialogs.asked().empty());
}

// The windows made at start-up reach each other: the IRC page's Channels button shows the
// favourite channels, and the preferences can connect to IRC.
TEST_F(Startup, TheIrcPageAndThePreferencesReachTheirWindows)
{
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    ASSERT_NE(client.app->ircFavouritesFrm(), nullptr);
    EXPECT_FALSE(client.app->ircFavouritesFrm()->isVisible());
    // The IRC page's Channels button is what shows the favourites window, which stays hidden until
    // it is clicked.
    client.app->ircClient()->page().channels->click();
    EXPECT_TRUE(client.app->ircFavouritesFrm()->isVisible());
    // Button6 on the preferences' options page is the IRC connect button named in the comment
    // above; it is enabled only because the IRC client can be reached.
    EXPECT_TRUE(client.app->configFrm()->options().Button6->isEnabled());
    // The IRC client hands its channel lines to the IRC windows; the conversation windows
    // offer conferences.
    ASSERT_NE(client.app->ircWindows(), nullptr);
    EXPECT_EQ(client.app->ircClient()->windows(), client.app->ircWindows());
    ASSERT_NE(client.app->conferences(), nullptr);
    // The cast puts both pointers in the interface type that the chat windows hold, so the
    // comparison allows for the base-class offset of the conferences object.
    EXPECT_EQ(client.app->chatWindows()->conferences(),
              static_cast<conversations::ConferenceHost*>(client.app->conferences()));
    EXPECT_FALSE(client.app->confInvitationFrm()->isVisible());
    EXPECT_FALSE(client.app->invitationCardFrm()->isVisible());

    // The archive page's button and the main window's menu show the archive window of the
    // signed-in user.
    conversations::TArchiveFrm& archive = *client.app->archiveFrm();
    EXPECT_FALSE(archive.isVisible());
    // The archive takes its account from the main window's UserId when it is shown, so setting
    // dora and then emil gives two different labels.
    client.main().UserId = "dora";
    client.app->configFrm()->archive().Button1Click();
    EXPECT_TRUE(archive.isVisible());
    EXPECT_EQ(archive.AccountLabel->text(), "Viewing chat history for account dora");
    // The window is hidden again so that the second visibility check proves the menu link shows
    // it.
    archive.hide();
    client.main().UserId = "emil";
    client.main().links().showArchive();
    EXPECT_TRUE(archive.isVisible());
    EXPECT_EQ(archive.AccountLabel->text(), "Viewing chat history for account emil");
}

TEST_F(Startup, ClosingTheSplashEndsTheProgram)
{
    // Without -silent the splash is visible as soon as start() returns.
    client.start();
    ASSERT_TRUE(client.app->loadFrm()->isVisible());
    // Closing the splash by hand asks the program to end once.
    client.app->loadFrm()->close();
    EXPECT_EQ(client.terminated, 1);
    // Hiding it at the end of the start-up is no close.
    Client second{folder};
    second.start();
    second.timerFires();
    EXPECT_FALSE(second.app->loadFrm()->isVisible());
    EXPECT_EQ(second.terminated, 0);
}

// The bool parameter is the stored Invisible choice, run once false and once true.
class StartupLoginWindow : public Startup, public ::testing::WithParamInterface<bool> {};

TEST_P(StartupLoginWindow, WithoutAutoLoginShowsTheLoginWindowWithTheStoredInvisibleChoice)
{
    const bool invisible = GetParam();
    // Only the Invisible choice is written; automatic sign-in keeps the default from the seeded
    // folder, which this test expects to be off.
    client.set("AutoLogin", "Invisible", invisible ? "1" : "0");
    client.start();
    EXPECT_TRUE(client.app->loadFrm()->isVisible());
    client.timerFires();

    EXPECT_TRUE(client.login().isVisible());
    EXPECT_FALSE(client.main().isVisible());
    EXPECT_FALSE(client.app->debugFrm()->isVisible());
    EXPECT_FALSE(client.app->loadFrm()->isVisible());
    EXPECT_FALSE(client.login().AutoLogin->isChecked());
    EXPECT_EQ(client.login().Invisible->isChecked(), invisible);
    // Skinned by the default theme.
    EXPECT_EQ(client.login().Image2->picture().size(), QSize(49, 49));
    EXPECT_EQ(client.login().ImgHead->geometry(), QRect(0, 0, 328, 28));
    // Pictures of the skinned login window and the splash are written out; nothing is compared
    // against them.
    formstest::savePng(client.login(), "login_skinned.png");
    formstest::savePng(*client.app->loadFrm(), "splash.png");
    EXPECT_EQ(client.main().IMclient().Host(), "127.0.0.1");
    EXPECT_EQ(client.main().IMclient().Port(), 5023);
    EXPECT_FALSE(client.main().IMclient().opening() || client.main().IMclient().Active());
    // Showing the login window leaves the stored Enabled flag at "0".
    EXPECT_EQ(client.get("AutoLogin", "Enabled"), "0");
    EXPECT_FALSE(client.app->silent());
    EXPECT_EQ(client.terminated, 0);
    EXPECT_TRUE(dialogs.asked().empty());
}

INSTANTIATE_TEST_SUITE_P(Invisible, StartupLoginWindow, ::testing::Bool());

TEST_F(Startup, SilentWithoutAutoLoginShowsOnlyTheLoginWindow)
{
    client.start({QStringLiteral("-silent")});
    // The splash would show on the first turn of the event loop; that turn has come and gone.
    testsupport::handlePostedEvents();
    EXPECT_FALSE(client.app->loadFrm()->isVisible());
    client.timerFires();
    EXPECT_TRUE(client.app->silent());
    EXPECT_TRUE(client.login().isVisible());
    EXPECT_FALSE(client.app->loadFrm()->isVisible());
}

// The name field becomes the suffix of each test's name through the generator lambda below.
struct AutoLoginCase {
    const char* name;
    bool silent;
    bool invisible;
};

class StartupAutoLogin : public Startup, public ::testing::WithParamInterface<AutoLoginCase> {};

TEST_P(StartupAutoLogin, SignsInAtOnceWithTheStoredNameAndDigest)
{
    const AutoLoginCase& c = GetParam();
    autoLogin(c.invisible);
    // The expected line is "AUTH 0 alice", then " 0" only when invisible, then ":" and the SHA-1
    // hex of the stored digest followed by the hex MD5 of the challenge. For example, the
    // invisible case sends "AUTH 0 alice 0:" plus 40 hex characters.
    const std::string challenge = "3fa9c1";
    const std::string auth = std::string("AUTH 0 alice") + (c.invisible ? " 0" : "") + ":" +
                             core::Sha1HexDigest(SecretDigest + core::Md5ToHex(core::Md5OfString(challenge)));
    // The script waits for the client's "CHALLENGE 0:", answers with challenge "3fa9c1", then
    // expects exactly the AUTH line built above, and ends with stall().
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:" + challenge).expect(auth).stall();

    // Each of the four cases runs with or without -silent.
    client.start(c.silent ? QStringList{QStringLiteral("-silent")} : QStringList{});
    client.timerFires();

    EXPECT_TRUE(client.login().AutoLogin->isChecked());
    EXPECT_EQ(client.login().LoginID->text(), "alice");
    // The password field holds the stored digest, not clear text, and the same digest goes to the
    // main window.
    EXPECT_EQ(client.login().Password->text(), SecretDigest);
    EXPECT_EQ(client.main().UserId, "alice");
    EXPECT_EQ(client.main().Password, SecretDigest);
    EXPECT_FALSE(client.login().isVisible());
    EXPECT_FALSE(client.app->loadFrm()->isVisible());
    if (c.silent) {
        EXPECT_FALSE(client.main().isVisible());
        // In silent mode the main window is hidden and minimised, although sign-in goes ahead as
        // usual.
        EXPECT_TRUE(client.main().windowState() & Qt::WindowMinimized);
    } else {
        EXPECT_TRUE(client.main().isVisible());
    }
    // Waits until every step of the server script has been gone through.
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    // The text after << is only evaluated when the check fails, so front() is only reached when
    // the failure list is not empty.
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    // The stored choice is left alone: automatic sign-in stays on.
    EXPECT_EQ(client.get("AutoLogin", "Enabled"), "1");
    EXPECT_TRUE(dialogs.asked().empty());
}

// These are all four combinations of silent and invisible.
INSTANTIATE_TEST_SUITE_P(Modes, StartupAutoLogin,
                         ::testing::Values(AutoLoginCase{"Shown", false, false}, AutoLoginCase{"Silent", true, false},
                                           AutoLoginCase{"ShownInvisible", false, true},
                                           AutoLoginCase{"SilentInvisible", true, true}),
                         [](const ::testing::TestParamInfo<AutoLoginCase>& info) { return std::string(info.param.name); });

// The typed password "secret" is expected to go out as SecretDigest, so SecretDigest must be the
// digest the client makes of "secret". There is no " 0" because Invisible stays at the default.
TEST_F(Startup, TheLoginWindowSignsInAgainstTheServer)
{
    client.set("ImServers", "PrimaryHost", server.host());
    client.set("ImServers", "PrimaryPort", std::to_string(server.port()));
    const std::string challenge = "77aa";
    server.expect("CHALLENGE 0:")
        .send("CHALLENGE s1 1:" + challenge)
        .expect("AUTH 0 bob:" + core::Sha1HexDigest(SecretDigest + core::Md5ToHex(core::Md5OfString(challenge))))
        .stall();
    client.start();
    client.timerFires();
    client.login().LoginID->setText(QStringLiteral("bob"));
    client.login().Password->setText(QStringLiteral("secret"));
    // Image2Click is the login window's sign-in action.
    client.login().Image2Click();

    EXPECT_TRUE(client.main().isVisible());
    EXPECT_FALSE(client.login().isVisible());
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
}

// What an older client sent for a typed text, worked out by python3 (not by our helpers): the
// cp1252 bytes where cp1252 can write it, else UTF-8; and the MD5 text of those bytes.
std::pair<std::string, std::string> olderClientBytesAndMd5(const QString& text)
{
    // Runs python3 with an inline script. The script prints the 32-character hex MD5 first and
    // then the encoded bytes, so a single read of the output holds both.
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import hashlib, sys\n"
                                 "t = sys.argv[1]\n"
                                 "try:\n    b = t.encode('cp1252')\nexcept UnicodeEncodeError:\n    b = t.encode('utf-8')\n"
                                 "sys.stdout.buffer.write(hashlib.md5(b).hexdigest().encode() + b)\n"),
                  text});
    // If python3 is missing, or does not finish within 30 seconds, or fails, both strings come
    // back empty.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {};
    const QByteArray out = python.readAllStandardOutput();
    // The first 32 bytes are the hex digest and the rest are the text's bytes; for "bob" the
    // output is 32 hex characters followed by "bob". The pair is returned as (bytes, digest).
    return {out.mid(32).toStdString(), out.left(32).toStdString()};
}

struct TypedSignInCase {
    const char* name;
    QString user;
    QString password;
};

// gtest prints a parameter with this function, so messages show only the case's name and not the
// raw bytes of its QStrings.
void PrintTo(const TypedSignInCase& c, std::ostream* os) { *os << c.name; }

class StartupTypedSignIn : public Startup, public ::testing::WithParamInterface<TypedSignInCase> {};

// A password and a user id typed in the login window go out as the older clients sent them, so
// accounts made with those still sign in; the server's challenge (bytes from 0x80 up) is hashed
// as it came.
TEST_P(StartupTypedSignIn, DigestsThePasswordAndSendsTheIdInTheOlderClientsBytes)
{
    const TypedSignInCase& c = GetParam();
    const auto [userBytes, userMd5] = olderClientBytesAndMd5(c.user);
    const auto [passwordBytes, passwordDigest] = olderClientBytesAndMd5(c.password);
    // An empty result means python3 was not available; checking the password digest is enough,
    // since both calls use the same interpreter.
    ASSERT_EQ(passwordDigest.size(), 32u) << "python3 is needed";
    client.set("ImServers", "PrimaryHost", server.host());
    client.set("ImServers", "PrimaryPort", std::to_string(server.port()));
    // Not UTF-8 (0xE9 is followed by no continuation byte): read as text, it would be other bytes.
    const std::string challenge = "7\xe9z\xa4\x80";
    server.expect("CHALLENGE 0:")
        .send("CHALLENGE s1 1:" + challenge)
        .expect("AUTH 0 " + userBytes + ":" + testsupport::SignInDigest(passwordDigest, challenge))
        .send("AUTH s2 1:" + userBytes)
        .stall();
    client.start();
    client.timerFires();
    // Cleared first, so that the typed name is not appended to whatever the field already holds.
    client.login().LoginID->clear();
    // typeText enters the text key by key, as a user at the keyboard would.
    testsupport::typeText(client.login().LoginID, c.user);
    testsupport::typeText(client.login().Password, c.password);
    // Return in the password field starts the sign-in.
    QTest::keyClick(client.login().Password, Qt::Key_Return);

    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    // The name the server knows comes back decoded: the window shows the user as typed.
    EXPECT_TRUE(waitUntil([&] { return client.main().UserId == c.user.toStdString(); })) << client.main().UserId;
}

// The cases cover plain ASCII, cp1252 letters, cp1252 characters above 0x7F outside Latin-1
// letters, Cyrillic, which cp1252 cannot write, and mixed text.
INSTANTIATE_TEST_SUITE_P(Table, StartupTypedSignIn,
    ::testing::Values(TypedSignInCase{"Ascii", QStringLiteral("bob"), QStringLiteral("secret")},
                      TypedSignInCase{"Cp1252", QStringLiteral("Ren\u00e9"), QStringLiteral("p\u00e4sswort")},
                      TypedSignInCase{"Cp1252High", QStringLiteral("Zo\u00eb"), QStringLiteral("\u20acuro\u2013\u0153")},
                      TypedSignInCase{"BeyondCp1252", QStringLiteral("\u0414\u0438\u043c\u0430"),
                                      QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c")},
                      // One character cp1252 cannot write: the whole text is UTF-8.
                      TypedSignInCase{"Mixed", QStringLiteral("Ren\u00e9\u0416"), QStringLiteral("p\u00e4ss\u4e2d")}),
    [](const ::testing::TestParamInfo<TypedSignInCase>& info) { return std::string(info.param.name); });

TEST_F(Startup, SigningInAsAnotherUserEndsTheCurrentConnectionFirst)
{
    autoLogin(false);
    // This script sends its lines without waiting for the client: a challenge, then the AUTH
    // answer for alice.
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    client.start();
    client.timerFires();
    // Waits for the automatic sign-in on the first connection to finish before switching user.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1 && server.scriptDone(); }));
    ASSERT_TRUE(client.main().IMclient().Active());

    // Sign-in-as shows the login window while the first connection is still open.
    client.main().MenuSignAsClick();
    ASSERT_TRUE(client.login().isVisible());
    client.login().LoginID->setText(QStringLiteral("bob"));
    client.login().Password->setText(QStringLiteral("secret"));
    client.login().Image2Click();

    // Signing in again opens a second connection, and the client itself closes the first one.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return server.connection(0).closedByClient; }));
    // The new connection signs in as the new user.
    EXPECT_TRUE(waitUntil([&] {
        const auto& lines = server.connection(1).lines;
        // rfind with position 0 only matches at the start, so this is a starts-with test for bob's
        // AUTH line.
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("AUTH 0 bob:", 0) == 0; });
    }));
}

TEST_F(Startup, TheMainWindowShowsTheLoginWindowAndEndsTheClient)
{
    autoLogin(false);
    server.stall();
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    // Automatic sign-in is on and, being silent, the login window is hidden.
    ASSERT_TRUE(client.login().AutoLogin->isChecked());
    ASSERT_FALSE(client.login().isVisible());

    // Sign-in from the menu shows the login window and turns automatic sign-in off, both in the
    // window and in the stored settings.
    client.main().MenuSignInClick();
    EXPECT_TRUE(client.login().isVisible());
    EXPECT_FALSE(client.login().AutoLogin->isChecked());
    EXPECT_EQ(client.get("AutoLogin", "Enabled"), "0");

    // Closing the main window asks the program to end once.
    client.main().FormClose();
    EXPECT_EQ(client.terminated, 1);
}

TEST_F(Startup, TheMainWindowReachesTheDialogsMadeAtStartUp)
{
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    core::TMainFrm& main = client.main();
    core::TAddCtnFrm& addCtn = *client.app->addCtnFrm();
    // A group added to the add-contact form's list is read back by the main window, which shows
    // that both refer to the same form.
    addCtn.UserGroup->addItem(QStringLiteral("Friends"));
    EXPECT_EQ(main.AddContactGroupText(), "Friends");
    // A positive answer puts the message on the form and turns Cancel into "Ok".
    main.AddContactAnswered("The contact was added", true);
    EXPECT_EQ(addCtn.message(), "The contact was added");
    EXPECT_EQ(addCtn.Cancel->text(), "Ok");

    const core::MainWindowLinks& links = main.links();
    links.showDebug();
    EXPECT_TRUE(client.app->debugFrm()->isVisible());
    links.showAddContact();
    EXPECT_TRUE(addCtn.isVisible());
    links.showContactDetails("dora");
    core::TEditContactFRM& details = *client.app->editContactFrm();
    EXPECT_TRUE(details.isVisible());
    EXPECT_EQ(details.ContactId, "dora");
    // The server's answer about the contact shown reaches the details window.
    main.protocol().ParseLine("BUDDY s6 dora email:dora%40example%2Ecom");
    EXPECT_EQ(details.p_email->text().toStdString(), "dora@example.com");
    // URLs go to the client's recorded list instead of being opened.
    links.openUrl("http://www.quorvale.com/");
    EXPECT_EQ(client.urls, (std::vector<std::string>{"http://www.quorvale.com/"}));

    main.ShowAddRequest("carl");
    // The QPointer becomes null once the request form is deleted, which lets the test see that
    // closing the form destroys it.
    QPointer<core::TAddRequestFrm> request = main.findChild<core::TAddRequestFrm*>();
    ASSERT_FALSE(request.isNull());
    EXPECT_EQ(request->User, "carl");
    EXPECT_TRUE(request->isVisible());
    // NotInList is 1 here because the contact list is empty.
    EXPECT_EQ(request->NotInList, 1); // carl is not in the (empty) contact list
    request->close();
    EXPECT_TRUE(waitUntil([&] { return request.isNull(); }));
}

TEST_F(Startup, EventSoundsPlayOnTheClientsPlayer)
{
    // Sounds are switched on before start so that the player is set up.
    client.set("Sounds", "Enabled", "1");
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    ASSERT_NE(client.app->sounds(), nullptr);
    client.main().PlaySoundFile("message.wav", "");
    EXPECT_EQ(client.app->sounds()->counts().started, 1u);
    // An unknown sound file does not start the player, so the count stays at 1.
    client.main().PlaySoundFile("nosuchsound.wav", "");
    EXPECT_EQ(client.app->sounds()->counts().started, 1u);
}

TEST_F(Startup, AStatusMessageOfAnotherProgramReachesTheMainWindow)
{
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    ASSERT_NE(client.app->messages(), nullptr);
    // The message socket receives a "CHSTATS:" message; the text after that prefix becomes the
    // main window's status text.
    ASSERT_TRUE(platform::sendCopyData(QByteArrayLiteral("CHSTATS:Out fishing"), client.app->messages()->socketPath()));
    EXPECT_TRUE(waitUntil([&] { return client.main().StatusMsg->currentText() == QLatin1String("Out fishing"); }));
}

// The program's icon is the main window's and the notification area's: a window minimised to
// the tray is found there and comes back through the tray's activation.
TEST_F(Startup, MinimisedToTheTrayTheWindowComesBackThroughItsIcon)
{
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    core::TMainFrm& main = client.main();
    EXPECT_FALSE(main.windowIcon().isNull());
    // The icon yields a pixmap of exactly each requested size, from 16 up to 256.
    for (const int size : {16, 22, 32, 48, 256})
        EXPECT_EQ(main.windowIcon().pixmap(size).size(), QSize(size, size)) << size;

    // Saying a tray is available is what makes minimising hide the window into the tray.
    main.setTrayAvailable(true);
    main.show();
    ASSERT_TRUE(main.isVisible());
    main.setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(waitUntil([&] { return !main.isVisible(); }));
    ASSERT_FALSE(main.trayIcon().icon().isNull());
    // The centre pixel of the 22-pixel tray icon is fully opaque.
    EXPECT_EQ(main.trayIcon().icon().pixmap(22).toImage().pixelColor(11, 11).alpha(), 255) << "not a blank picture";

    // The Qt tray icon is a child of the tray object; emitting its activation signal stands in for
    // a click on it.
    auto* systemIcon = main.trayIcon().findChild<QSystemTrayIcon*>();
    ASSERT_NE(systemIcon, nullptr);
    emit systemIcon->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.windowState() & Qt::WindowMinimized);
}

TEST_F(Startup, TheSignUpLinkGoesToTheDesktopBrowser)
{
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    client.login().RgrBtnClick();
    ASSERT_EQ(client.urls.size(), 1u);
    // The sign-up address is the login form's site host followed by "/AddAccount.php".
    EXPECT_EQ(client.urls[0], std::string(core::TLoginFrm::SiteHost) + "/AddAccount.php");
}

// A value marked as beyond is added to the work area's width or height; for example, left 1 with
// leftBeyond is stored as w + 1.
struct GeometryCase {
    const char* name;
    // Offsets from the work area's width or height where marked; plain values otherwise.
    int left, top, width, height;
    bool leftBeyond, topBeyond, widthBeyond, heightBeyond;
    // Expected, with the same marks relative to the work area (and to the resulting size).
    int expectLeft, expectTop, expectWidth, expectHeight;
    // The expected marks mean: x is w minus the resulting width, y is h minus the resulting
    // height, and width or height fills the work area.
    bool expectLeftFromRight, expectTopFromBottom, expectWidthFull, expectHeightFull;
};

class StartupGeometry : public Startup, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(StartupGeometry, CfgposIsKeptOnTheWorkArea)
{
    const GeometryCase& c = GetParam();
    const QRect work = platform::WorkArea();
    const int w = work.width();
    const int h = work.height();
    // The geometry is written straight into cfgpos.ini in the temporary folder before the client
    // reads it.
    platform::IniFile positions(folder.file(QStringLiteral("cfgpos.ini")));
    positions.writeInteger("Position", "Left", c.leftBeyond ? w + c.left : c.left);
    positions.writeInteger("Position", "Top", c.topBeyond ? h + c.top : c.top);
    positions.writeInteger("Size", "Width", c.widthBeyond ? w + c.width : c.width);
    positions.writeInteger("Size", "Height", c.heightBeyond ? h + c.height : c.height);

    client.start({QStringLiteral("-silent")});
    client.timerFires();
    const core::TMainFrm& main = client.main();
    // For FarRight, width stays 360 and x is expected at w - 360. For TooWide, a saved width of w
    // + 50 becomes w and x becomes 0.
    const int width = c.expectWidthFull ? w : c.expectWidth;
    // A saved height below the window's smallest (five contact rows) comes back as the smallest.
    const int height = c.expectHeightFull ? h : std::max(c.expectHeight, main.minimumHeight());
    EXPECT_EQ(main.width(), width);
    EXPECT_EQ(main.height(), height);
    // For PartlyPastTheRight, a saved left of w - 100 would leave the window 260 pixels over the
    // edge, so x becomes w - 360.
    EXPECT_EQ(main.x(), c.expectLeftFromRight ? w - width : c.expectLeft);
    EXPECT_EQ(main.y(), c.expectTopFromBottom ? h - height : c.expectTop);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupGeometry,
    ::testing::Values(
        // name, left top width height, beyond marks, expected, expected marks
        GeometryCase{"Inside", 40, 30, 360, 480, false, false, false, false, 40, 30, 360, 480, false, false, false, false},
        // Left 5000 on the work area with a 360-pixel window: work width - 360 (the
        // window is never narrower than its layout).
        GeometryCase{"FarRight", 5000, 30, 360, 480, false, false, false, false, 0, 30, 360, 480, true, false, false, false},
        GeometryCase{"FarDown", 40, 5000, 360, 480, false, false, false, false, 40, 0, 360, 480, false, true, false, false},
        GeometryCase{"TooHigh", 40, 0, 360, 100, false, false, false, true, 40, 0, 360, 0, false, false, false, true},
        GeometryCase{"TooWide", 0, 30, 50, 480, false, false, true, false, 0, 30, 0, 480, false, false, true, false},
        // A left one pixel past the width counts.
        GeometryCase{"LeftPastTheEdge", 1, 30, 360, 480, true, false, false, false, 0, 30, 360, 480, true, false, false, false},
        // A window that would stick out on any side comes wholly onto the work area.
        GeometryCase{"PartlyPastTheRight", -100, 30, 360, 480, true, false, false, false, 0, 30, 360, 480, true, false, false, false},
        GeometryCase{"PartlyPastTheBottom", 40, -50, 360, 480, false, true, false, false, 40, 0, 360, 480, false, true, false, false},
        GeometryCase{"LeftOfTheScreen", -500, 30, 360, 480, false, false, false, false, 0, 30, 360, 480, false, false, false, false},
        GeometryCase{"AboveTheScreen", 40, -300, 360, 480, false, false, false, false, 40, 0, 360, 480, false, false, false, false},
        GeometryCase{"FarOffTopLeft", -32000, -32000, 360, 480, false, false, false, false, 0, 0, 360, 480, false, false, false, false}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST_F(Startup, AMissingCfgposIsNoError)
{
    // Without cfgpos.ini the start carries on with no box, no end, and the login window shown.
    ASSERT_TRUE(QFile::remove(folder.file(QStringLiteral("cfgpos.ini"))));
    client.start({QStringLiteral("-silent")});
    client.timerFires();
    EXPECT_TRUE(client.login().isVisible());
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(client.terminated, 0);
    // Starting up does not write the file back.
    EXPECT_FALSE(QFileInfo::exists(folder.file(QStringLiteral("cfgpos.ini"))));
}

struct ErrorCase {
    const char* name;
    // Each named key is set to an empty string before start.
    std::vector<std::pair<const char*, const char*>> blanks; // section, key
    const char* text;
};

class StartupConfigErrors : public Startup, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(StartupConfigErrors, ShowTwoBoxesAndEndTheProgram)
{
    const ErrorCase& c = GetParam();
    // Blank values, rather than missing keys, are what the start-up reports as errors.
    for (const auto& [section, key] : c.blanks)
        client.set(section, key, "");
    // Two OK answers are scripted, one for each of the two boxes the start-up shows.
    dialogs.ok().ok();
    client.start({QStringLiteral("-silent")});
    client.timerFires();

    ASSERT_EQ(dialogs.asked().size(), 2u);
    EXPECT_EQ(dialogs.asked()[0].text, "You have errors in your configuration file");
    EXPECT_EQ(dialogs.asked()[1].text, c.text);
    // One end is requested; the test then checks that the login window was still shown.
    EXPECT_EQ(client.terminated, 1);
    // The remaining steps still run; the program ends back in the message loop.
    EXPECT_TRUE(client.login().isVisible());
}

// In the "All" case the second box lists one line per blank key, joined by newlines in the order
// theme, environment, host, port.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupConfigErrors,
    ::testing::Values(ErrorCase{"PrimaryHost", {{"ImServers", "PrimaryHost"}}, "You must specify a primary host"},
                      ErrorCase{"All",
                                {{"Appearence", "Theme"},
                                 {"Appearence", "Environment"},
                                 {"ImServers", "PrimaryHost"},
                                 {"ImServers", "PrimaryPort"}},
                                "No theme selected. Please check your configuration file\n"
                                "No default environment selected\n"
                                "You must specify a primary host\n"
                                "You must speciy a primary port"}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

// The console line is matched by its start, and leftEmpty checks that the list stayed empty in the
// main window's settings.
struct OptionalListCase {
    const char* name;
    std::vector<std::tuple<const char*, const char*, const char*>> settings; // section, key, value
    const char* consoleLine; // the start of the line on the debug console
    const char* mentions;    // a text the line holds
    std::function<bool(const core::Settings&)> leftEmpty;
};

class StartupOptionalList : public Startup, public ::testing::WithParamInterface<OptionalListCase> {};

// A list the settings name that cannot be loaded is left empty with a line on the debug
// console; the program starts as usual (no box, no end).
TEST_P(StartupOptionalList, IsLeftEmptyWithAConsoleLine)
{
    const OptionalListCase& c = GetParam();
    for (const auto& [section, key, value] : c.settings)
        client.set(section, key, value);
    client.start({QStringLiteral("-silent")});
    client.timerFires();

    // asked()[0] is only evaluated when the check fails, and the check only fails when there is at
    // least one box.
    EXPECT_TRUE(dialogs.asked().empty()) << dialogs.asked()[0].text;
    EXPECT_EQ(client.terminated, 0);
    EXPECT_TRUE(client.login().isVisible());
    const std::string log = client.app->debugFrm()->logText();
    // Finds the first console line starting with the expected text. If no newline follows, the
    // length passed to substr is too large and substr stops at the end of the log.
    const std::size_t line = log.find(c.consoleLine);
    ASSERT_NE(line, std::string::npos) << log;
    EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(c.mentions), std::string::npos);
    // as_const picks the const overload of settings().
    EXPECT_TRUE(c.leftEmpty(std::as_const(client.main()).settings()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupOptionalList,
    ::testing::Values(
        OptionalListCase{"EmoticonPack", {{"Chatting", "EmScheme", "nosuchpack"}}, "*** Cannot open file", "emoticons.txt",
                         [](const core::Settings& s) { return s.emoticons.empty(); }},
        OptionalListCase{"SoundScheme", {{"Sounds", "Scheme", "nosuchscheme"}}, "*** Cannot open file", "sounds.txt",
                         [](const core::Settings& s) { return s.soundEvents.empty(); }},
        OptionalListCase{"IrcServerWithoutPort",
                         {{"IRCservers", "Broken", "irc.example.net||x|"}, {"IrcSettings", "DefaultServer", "Broken"}},
                         "*** IRC server Broken: ", "not a valid integer value",
                         [](const core::Settings& s) { return s.ircServerAddress.empty() && s.ircServerPort == 0; }},
        OptionalListCase{"IrcServerWithTooFewFields",
                         {{"IRCservers", "Short", "irc.example.net|6667"}, {"IrcSettings", "DefaultServer", "Short"}},
                         "*** IRC server Short: ", "out of bounds",
                         [](const core::Settings& s) { return s.ircServerAddress.empty() && s.ircServerPort == 0; }}),
    [](const ::testing::TestParamInfo<OptionalListCase>& info) { return std::string(info.param.name); });

TEST_F(Startup, TwoClientsInOneProcessKeepTheirOwnFolders)
{
    // A second folder, also seeded with the defaults, for the second client in the same process.
    TempProgramFolder otherFolder{TempProgramFolder::Seed::Defaults};
    Client other{otherFolder};
    other.set("AutoLogin", "Username", "zed");
    client.start({QStringLiteral("-silent")});
    other.start({QStringLiteral("-silent")});
    client.timerFires();
    other.timerFires();

    client.login().LoginID->setText(QStringLiteral("alice"));
    // SignIn stores the name only in this client's own folder; the other client keeps "zed" and
    // signs in as no one.
    client.login().SignIn();
    EXPECT_EQ(client.get("AutoLogin", "Username"), "alice");
    EXPECT_EQ(other.get("AutoLogin", "Username"), "zed");
    EXPECT_EQ(client.main().UserId, "alice");
    EXPECT_EQ(other.main().UserId, "");
    EXPECT_TRUE(other.login().isVisible());
    // The user's message socket is the first client's.
    EXPECT_NE(client.app->messages(), nullptr);
    EXPECT_EQ(other.app->messages(), nullptr);
}

} // namespace
