// The demo IM server (./build.sh demo) against the real main window: the sign-in with the
// challenge digest, the roster with its groups, presence, status texts, invisible flags and the
// pending request; refusals; and the contact-list commands answered as the client reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QComboBox>
#include <QCryptographicHash>
#include <QLineEdit>
#include <QTcpSocket>
#include <QTest>
#include <QTextEdit>

#include "core/config/configuration.h"
#include "core/forms/popup_frm.h"
#include "core/main/contact_commands.h"
#include "core/main/main_frm.h"
#include "platform/dialogs.h"
#include "platform/widgets/label.h"
#include "core/demo/demo_line_client.h"
#include "support/demo_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using testsupport::DemoAccount;
using testsupport::DemoServer;
using testsupport::waitUntil;
using demotest::LineClient;
using demotest::Lines;

namespace {

std::string md5Text(const std::string& text)
{
    // This is the hex MD5 of the text; signIn stores it as main.Password, so the window holds the
    // digest and not the typed password.
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// A main window with a program folder of its own that signs in to the demo server.
struct Client {
    explicit Client(int port)
    {
        // Points the primary IM server at the loopback address and this test's port;
        // LoadConfiguration in the constructor reads it from here.
        folder.write(QStringLiteral("Config.ini"),
                     QByteArray::fromStdString("[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n"
                                               "[ImServers]\r\nPrimaryHost=127.0.0.1\r\nPrimaryPort=" +
                                               std::to_string(port) + "\r\n"));
        // The debug log goes to console, which the group-name test searches for "skipped".
        main.setDebugLog(&console);
        core::ConfigurationCallbacks callbacks;
        // Any message box the configuration load would show fails the test with its text.
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        core::LoadConfiguration(main, callbacks);
        core::MainWindowLinks links;
        // Pending add requests are collected here. Tests wait for a non-empty list as the sign
        // that the sign-in has delivered its data. The lambda keeps this, so a Client must stay
        // where it was built.
        links.showAddRequest = [this](const std::string& user) { requests.push_back(user); };
        main.setLinks(links);
    }
    void signIn(const std::string& user, const std::string& password)
    {
        // Host and port come from the settings loaded in the constructor, so they always match the
        // server this Client was made for.
        main.IMclient().setHost(main.settings().primaryHost);
        main.IMclient().setPort(main.settings().primaryPort);
        main.UserId = user;
        main.Password = md5Text(password);
        main.IMclient().Open();
    }
    // Each group as "Caption: name+/-, ~ when invisible, [status]".
    Lines roster()
    {
        // For example, Bob online with "Out to lunch" gives "Bob+[Out to lunch]", and frank
        // offline and invisible gives "frank-~[On holiday]".
        Lines lines;
        for (const auto& group : main.contactGroups().Groups()) {
            std::string line = group->CaptionText() + ":";
            for (const auto& e : group->Entries)
                line += " " + e->NameText() + (e->Online ? "+" : "-") + (e->Invisible ? "~" : "") + "[" + e->StatusText() + "]";
            lines.push_back(line);
        }
        return lines;
    }

    const core::TContactItem* entry(const std::string& user) { return main.contactGroups().FindContact(user); }
    bool online(const std::string& user)
    {
        // The result is null for an unknown user, so online() is false both for an offline contact
        // and for one no longer listed.
        const core::TContactItem* e = entry(user);
        return e && e->Online;
    }
    std::vector<std::string> popupTexts()
    {
        std::vector<std::string> texts;
        for (const core::TPopupFrm* popup : main.popups())
            texts.push_back(popup->text());
        return texts;
    }

    // Members are built in declaration order, so the folder exists before main takes its path.
    // main is destroyed first, so it never outlives the console it logs to or the folder.
    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    QTextEdit console;
    core::TMainFrm main{folder.path()};
    Lines requests;
};

} // namespace

TEST(DemoServer, SignsTheMainWindowInAndServesTheRoster)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    Client client(server.port());
    client.signIn("alice", "secret");

    // The pending request from grace is waited for, and every check after it expects the roster
    // and contact data to be in place already.
    ASSERT_TRUE(waitUntil([&] { return !client.requests.empty(); }));
    EXPECT_EQ(client.requests, Lines{"grace"});
    EXPECT_EQ(client.main.ConStatus->caption().toStdString(), "Login verified");
    EXPECT_EQ(client.main.UserId, "alice");
    // Contacts with a display name show it (bob as "Bob"), and carol shows her id.
    EXPECT_EQ(client.roster(), (Lines{"Friends: Bob+[Out to lunch] carol-[Back on Monday] Dave (stealth)+~[Hiding from the boss]",
                                      "Work mates: Erin+[In a meeting until 3] frank-~[On holiday]"}));
    EXPECT_FALSE(client.main.TabContacts->isHidden());
    // Contact data keeps each value as text, so flags read "1" or "0".
    EXPECT_EQ(client.main.contactData().UserValue("bob", "online"), "1");
    EXPECT_EQ(client.main.contactData().UserValue("carol", "status"), "Back on Monday");
    EXPECT_EQ(client.main.contactData().UserValue("dave", "invisible"), "1");
    EXPECT_EQ(client.main.contactData().UserValue("bob", "displayname"), "Bob");
}

TEST(DemoServer, RefusesAWrongPasswordOrAnotherUser)
{
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"alice", "Secret"}, {"alice", ""}, {"bob", "secret"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        DemoServer server(DemoAccount::sample());
        ASSERT_TRUE(server.listen());
        Client client(server.port());
        client.signIn(c.user, c.password);
        ASSERT_TRUE(waitUntil([&] { return !client.main.LoginStatus->isHidden(); }));
        EXPECT_EQ(client.main.LoginStatus->caption().toStdString(), "Invalid user id or password");
        // A refused sign-in leaves no groups behind.
        EXPECT_TRUE(client.main.contactGroups().Groups().empty());
    }
}

TEST(DemoServer, AnswersNothingBeforeTheSignIn)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    // A fixed challenge makes the expected sign-in digest computable in the test.
    server.setChallenge("abc");
    LineClient line(server.port());
    // This is asked before any sign-in. The first line read is AUTH's refusal, so this request got
    // no answer.
    line.send("CONTACTC 0:");
    // The digest is correct, but AUTH before a CHALLENGE request is still refused.
    line.send("AUTH 0 alice:" + testsupport::demoSignInDigest("secret", "abc")); // no challenge asked yet
    EXPECT_EQ(line.next(), "AUTH 0:");
    line.send("GROUPC 0:");
    EXPECT_EQ(line.signIn("alice"), "AUTH 1:alice");
    // Once signed in, the same request is answered, here with the sample's two groups.
    line.send("GROUPC s3:");
    EXPECT_EQ(line.next(), "GROUPC 1:2");
    // lines keeps every received line with its tag; exactly four arrived, so neither request made
    // before the sign-in was answered.
    EXPECT_EQ(line.lines, (Lines{"AUTH s1 0:", "CHALLENGE s2 1:abc", "AUTH s3 1:alice", "GROUPC s4 1:2"}));
}

TEST(DemoServer, ContactListCommandsAreAnsweredAndKeptForTheNextSignIn)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    server.setChallenge("abc");
    LineClient line(server.port());
    ASSERT_EQ(line.signIn("alice"), "AUTH 1:alice");

    const struct {
        const char* request;
        // An empty reply means the server must stay silent, and the loop then does not read.
        const char* reply; // "" for none
    } steps[] = {
        {"QSTATUS s2:bob", "QSTATUS bob 1:Out to lunch"},
        {"QSTATUS s2:zed", "QSTATUS zed 0:"},
        {"STATUS s2 1:Available", ""},
        {"ADDGROUP s2:Family", "ADDGROUP 1:Family"},
        {"ADDGROUP s2:Family", "ADDGROUP 0:Family"},
        {"CHGROUP s2 carol:Family", "CHGROUP 1 carol:Family"},
        {"CHGROUP s2 carol:Nowhere", "CHGROUP 0 carol:Nowhere"},
        {"DELGROUP s2:Family", "DELGROUP 0:Family"},
        {"RNGROUP s2 Work%20mates:Colleagues", "RNGROUP 1 Work%20mates:Colleagues"},
        {"ADDBUDDY s2 heidi:Colleagues", "ADDBUDDY 1:heidi"},
        {"ADDBUDDY s2 BOB:Friends", "ADDBUDDY 2:BOB"},
        {"ADDBUDDY s2 ivan:Nowhere", "ADDBUDDY 0:ivan"},
        {"DELBUDDY s2:erin", "DELBUDDY 1:erin"},
        {"SETBUDDY s2 bob displayname:Robert%20B.", "SETBUDDY bob displayname 1:Robert%20B."},
        {"BUDDY s2 bob:email", "BUDDY bob email:bob@example.org"},
        {"BUDDY s2 bob:displayname", "BUDDY bob displayname:Robert%20B."},
        {"STEALTH s2 bob:1", "STEALTH bob:1"},
        {"SETPROFILE s2 city:Oslo", "SETPROFILE city 1:Oslo"},
        {"PROFILE s2 city:", "PROFILE city:Oslo"},
        {"ACCEPTBUDDY s2:grace", ""},
        {"SENDIM s2 bob:hello", "SENDIM bob:hello"},
        {"SENDIM s2 carol:hello", ""}, // offline: no answer
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.request);
        line.send(s.request);
        // Dereferencing the reply tests for the empty string, which skips the read.
        if (*s.reply) {
            EXPECT_EQ(line.next(), s.reply);
        }
    }
    // Nothing more than the replies above arrived.
    line.send("QSTATUS s2:carol");
    EXPECT_EQ(line.next(), "QSTATUS carol 0:Back on Monday");

    // A second sign-in loads the changed list.
    LineClient again(server.port());
    EXPECT_EQ(again.signIn("alice"), "AUTH 1:alice");
    // All three requests are sent before reading; the replies are checked in the order sent.
    for (const char* request : {"CONTACTC s1:", "GROUPC s1:", "QGROUPS s1:"})
        again.send(request);
    // The five contacts are the sample's bob, carol, dave, erin and frank, plus heidi, minus erin.
    // The three groups are Friends, Colleagues (renamed from Work mates) and the new Family.
    EXPECT_EQ(again.next(), "CONTACTC 1:5");
    EXPECT_EQ(again.next(), "GROUPC 1:3");
    EXPECT_EQ(again.next(), "QGROUPS 1:Friends");
    EXPECT_EQ(again.next(), "QGROUPS 1:Colleagues");
    EXPECT_EQ(again.next(), "QGROUPS 1:Family");
    again.send("QCONTACTS s1 * Friends:soudiw");
    // Carol no longer appears under Friends after the CHGROUP to Family. bob keeps his stored
    // status and his new display name.
    EXPECT_EQ(again.next(), "QCONTACTS * Friends 1 Out%20to%20lunch:bob|Robert B.|1");
    EXPECT_EQ(again.next(), "QCONTACTS * Friends 1 Hiding%20from%20the%20boss:dave|Dave (stealth)|1");
    again.send("QCONTACTS s1 * Colleagues:soudiw");
    EXPECT_EQ(again.next(), "QCONTACTS * Colleagues 0 On%20holiday:frank||1");
    // heidi, just added, comes with no status and a final field of 0.
    EXPECT_EQ(again.next(), "QCONTACTS * Colleagues 0:heidi||0");
    again.send("PNDBUDDY s1:");
    // The pending request is gone because grace was accepted in the steps above.
    EXPECT_EQ(again.next(), "PNDBUDDY 1:");
}

// Two main windows on the relay: each sees the other sign in, change its status and leave,
// through the presence lines as the client reads them.
TEST(DemoServer, TwoMainWindowsSeeEachOtherSignInChangeStatusAndLeave)
{
    // This account set has more contacts than the sample, among them bob as a second user and
    // Bobby.
    DemoServer server(DemoServer::sampleAccounts());
    ASSERT_TRUE(server.listen());
    Client alice(server.port());
    alice.signIn("alice", "secret");
    // The roster comes in lines the client reads a bounded number at a time.
    const Lines roster = {"Friends: Bob-[] carol-[] Dave (stealth)+~[Hiding from the boss] "
                          "Bobby (bot)+[Always here, always backwards]",
                          "Work mates: Erin+[In a meeting until 3] frank-~[On holiday]"};
    // The wait is not asserted, so a mismatch reaches the EXPECT below and prints both rosters.
    waitUntil([&] { return alice.roster() == roster; });
    EXPECT_EQ(alice.roster(), roster);

    auto bob = std::make_unique<Client>(server.port());
    bob->signIn("bob", "secret");
    ASSERT_TRUE(waitUntil([&] { return alice.online("bob"); }));
    // The server kept "Out to lunch" from bob's last session; bob's window shows "Available"
    // and tells the server so, and that is what alice sees.
    ASSERT_TRUE(waitUntil([&] { return alice.entry("bob")->StatusText() == "Available"; }));
    EXPECT_EQ(bob->main.StatusMsg->currentText(), QStringLiteral("Available"));
    EXPECT_EQ(alice.main.contactData().UserValue("bob", "status"), "Available");
    EXPECT_EQ(alice.popupTexts(), Lines{"bob has signed in"});
    // bob's roster is read only after it has arrived in his window.
    ASSERT_TRUE(waitUntil([&] { return bob->entry("Bobby") != nullptr; }));
    EXPECT_EQ(bob->roster(), (Lines{"Friends: Alice+[Available] carol-[] Bobby (bot)+[Always here, always backwards]"}));

    // bob types a status and presses Enter.
    QLineEdit* box = bob->main.StatusMsg->lineEdit();
    // The status is typed into the combo's editor and confirmed with Enter, as a user would.
    box->clear();
    QTest::keyClicks(box, "Back at 3");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return alice.entry("bob")->StatusText() == "Back at 3"; }));

    // bob chooses to appear offline, then his window closes.
    bob->main.StatusMsg->setCurrentIndex(bob->main.StatusMsg->findText(QStringLiteral("* Appear Offline *")));
    emit bob->main.StatusMsg->activated(bob->main.StatusMsg->currentIndex());
    ASSERT_TRUE(waitUntil([&] { return !alice.online("bob"); }));
    // bob's notice, still on screen, says what happened last: one notice per contact at a time.
    EXPECT_EQ(alice.popupTexts(), (Lines{"bob has signed out"}));
    // Index 0 brings bob back online before his window is destroyed.
    bob->main.StatusMsg->setCurrentIndex(0);
    emit bob->main.StatusMsg->activated(0);
    ASSERT_TRUE(waitUntil([&] { return alice.online("bob"); }));
    // Destroying bob's Client closes his window, so alice must see him go offline.
    bob.reset();
    ASSERT_TRUE(waitUntil([&] { return !alice.online("bob"); }));
    EXPECT_EQ(alice.main.contactData().UserValue("bob", "online"), "0");
    // Only alice's connection remains on the server.
    EXPECT_EQ(server.connectionCount(), 1);
}

// A group name typed by the user comes back unchanged from the server's answer and from the
// next sign-in's group list, whatever it holds.
TEST(DemoServer, ATypedGroupNameRoundTripsUnchanged)
{
    // The names hold '%', a colon, doubled and trailing blanks, and a digit. These are characters
    // the protocol lines use for escapes, separators and fields.
    const std::vector<std::string> names = {"50%", "%41", "Two  blanks ", "a:b", "Friends 2"};
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    Client client(server.port());
    client.signIn("alice", "secret");
    ASSERT_TRUE(waitUntil([&] { return !client.requests.empty(); }));
    const auto captions = [&] {
        Lines shown;
        for (const auto& group : client.main.contactGroups().Groups())
            shown.push_back(group->CaptionText());
        return shown;
    };
    Lines expected = {"Friends", "Work mates"};
    platform::DialogScript dialogs;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // The scripted answer fills the input dialog that the NewGroup action opens.
        dialogs.input(name);
        client.main.contactCommands().NewGroup->trigger();
        expected.push_back(name);
        // On failure, the captions shown are printed next to the expected ones.
        EXPECT_TRUE(waitUntil([&] { return captions() == expected; })) << ::testing::PrintToString(captions());
    }

    // Closing and signing in again shows the list as the server stored it, not as the window kept
    // it.
    client.main.IMclient().Close();
    // Clearing the requests lets the wait below detect the new sign-in's pending request.
    client.requests.clear();
    client.signIn("alice", "secret");
    ASSERT_TRUE(waitUntil([&] { return !client.requests.empty(); }));
    EXPECT_EQ(captions(), expected);
    EXPECT_FALSE(client.console.toPlainText().contains(QStringLiteral("skipped")));
}
