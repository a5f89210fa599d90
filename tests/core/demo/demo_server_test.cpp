// The demo IM server (./build.sh demo) against the real main window: the sign-in with the
// challenge digest, the roster with its groups, presence, status texts, invisible flags and the
// pending request; refusals; and the contact-list commands answered as the client reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QCryptographicHash>
#include <QTcpSocket>
#include <QTextEdit>

#include "core/config/configuration.h"
#include "core/main/contact_commands.h"
#include "core/main/main_frm.h"
#include "platform/dialogs.h"
#include "platform/widgets/label.h"
#include "support/demo_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using testsupport::DemoAccount;
using testsupport::DemoServer;
using testsupport::waitUntil;
using Lines = std::vector<std::string>;

namespace {

std::string md5Text(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// A main window with a program folder of its own that signs in to the demo server.
struct Client {
    explicit Client(int port)
    {
        folder.write(QStringLiteral("Config.ini"),
                     QByteArray::fromStdString("[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n"
                                               "[ImServers]\r\nPrimaryHost=127.0.0.1\r\nPrimaryPort=" +
                                               std::to_string(port) + "\r\n"));
        main.setDebugLog(&console);
        core::ConfigurationCallbacks callbacks;
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        core::LoadConfiguration(main, callbacks);
        core::MainWindowLinks links;
        links.showAddRequest = [this](const std::string& user) { requests.push_back(user); };
        main.setLinks(links);
    }
    void signIn(const std::string& user, const std::string& password)
    {
        main.IMclient().setHost(main.settings().primaryHost);
        main.IMclient().setPort(main.settings().primaryPort);
        main.UserId = user;
        main.Password = md5Text(password);
        main.IMclient().Open();
    }
    // Each group as "Caption: name+/-, ~ when invisible, [status]".
    Lines roster()
    {
        Lines lines;
        for (const auto& group : main.contactGroups().Groups()) {
            std::string line = group->CaptionText() + ":";
            for (const auto& e : group->Entries)
                line += " " + e->NameText() + (e->Online ? "+" : "-") + (e->Invisible ? "~" : "") + "[" + e->StatusText() + "]";
            lines.push_back(line);
        }
        return lines;
    }

    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    QTextEdit console;
    core::TMainFrm main{folder.path()};
    Lines requests;
};

// A bare line client for the commands the main window has no easy handle on.
struct LineClient {
    explicit LineClient(int port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            buffer += socket.readAll().toStdString();
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos; buffer.erase(0, end + 2))
                lines.push_back(buffer.substr(0, end));
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    }
    void send(const std::string& line) { socket.write(QByteArray::fromStdString(line + "\r\n")); }
    // The next reply with its session token left out ("ADDGROUP 1:Family"); "" when none came.
    std::string next()
    {
        if (!waitUntil([&] { return taken < lines.size(); }, 3000))
            return "";
        const std::string line = lines[taken++];
        const std::size_t a = line.find(' ');
        const std::size_t b = line.find_first_of(" :", a + 1);
        return line.substr(0, a) + line.substr(b);
    }
    void signIn(const std::string& password)
    {
        send("CHALLENGE 0:");
        ASSERT_EQ(next(), "CHALLENGE 1:abc");
        send("AUTH 0 alice:" + testsupport::demoSignInDigest(password, "abc"));
    }

    QTcpSocket socket;
    std::string buffer;
    Lines lines;
    std::size_t taken = 0;
};

} // namespace

TEST(DemoServer, SignsTheMainWindowInAndServesTheRoster)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    Client client(server.port());
    client.signIn("alice", "secret");

    ASSERT_TRUE(waitUntil([&] { return !client.requests.empty(); }));
    EXPECT_EQ(client.requests, Lines{"grace"});
    EXPECT_EQ(client.main.ConStatus->caption().toStdString(), "Login verified");
    EXPECT_EQ(client.main.UserId, "alice");
    EXPECT_EQ(client.roster(), (Lines{"Friends: Bobby+[Out to lunch] carol-[Back on Monday] Dave (stealth)+~[Hiding from the boss]",
                                      "Work mates: Erin+[In a meeting until 3] frank-~[On holiday]"}));
    EXPECT_FALSE(client.main.TabContacts->isHidden());
    EXPECT_EQ(client.main.contactData().UserValue("bob", "online"), "1");
    EXPECT_EQ(client.main.contactData().UserValue("carol", "status"), "Back on Monday");
    EXPECT_EQ(client.main.contactData().UserValue("dave", "invisible"), "1");
    EXPECT_EQ(client.main.contactData().UserValue("bob", "displayname"), "Bobby");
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
        EXPECT_TRUE(client.main.contactGroups().Groups().empty());
    }
}

TEST(DemoServer, AnswersNothingBeforeTheSignIn)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    server.setChallenge("abc");
    LineClient line(server.port());
    line.send("CONTACTC 0:");
    line.send("AUTH 0 alice:" + testsupport::demoSignInDigest("secret", "abc")); // no challenge asked yet
    EXPECT_EQ(line.next(), "AUTH 0:");
    line.send("GROUPC 0:");
    line.signIn("secret");
    EXPECT_EQ(line.next(), "AUTH 1:alice");
    line.send("GROUPC s3:");
    EXPECT_EQ(line.next(), "GROUPC 1:2");
    EXPECT_EQ(line.lines, (Lines{"AUTH s1 0:", "CHALLENGE s2 1:abc", "AUTH s3 1:alice", "GROUPC s4 1:2"}));
}

TEST(DemoServer, ContactListCommandsAreAnsweredAndKeptForTheNextSignIn)
{
    DemoServer server(DemoAccount::sample());
    ASSERT_TRUE(server.listen());
    server.setChallenge("abc");
    LineClient line(server.port());
    line.signIn("secret");
    ASSERT_EQ(line.next(), "AUTH 1:alice");

    const struct {
        const char* request;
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
        if (*s.reply) {
            EXPECT_EQ(line.next(), s.reply);
        }
    }
    // Nothing more than the replies above arrived.
    line.send("QSTATUS s2:carol");
    EXPECT_EQ(line.next(), "QSTATUS carol 0:Back on Monday");

    // A second sign-in loads the changed list.
    LineClient again(server.port());
    again.signIn("secret");
    EXPECT_EQ(again.next(), "AUTH 1:alice");
    for (const char* request : {"CONTACTC s1:", "GROUPC s1:", "QGROUPS s1:"})
        again.send(request);
    EXPECT_EQ(again.next(), "CONTACTC 1:5");
    EXPECT_EQ(again.next(), "GROUPC 1:3");
    EXPECT_EQ(again.next(), "QGROUPS 1:Friends");
    EXPECT_EQ(again.next(), "QGROUPS 1:Colleagues");
    EXPECT_EQ(again.next(), "QGROUPS 1:Family");
    again.send("QCONTACTS s1 * Friends:soudiw");
    EXPECT_EQ(again.next(), "QCONTACTS * Friends 1 Out%20to%20lunch:bob|Robert B.|1");
    EXPECT_EQ(again.next(), "QCONTACTS * Friends 1 Hiding%20from%20the%20boss:dave|Dave (stealth)|1");
    again.send("QCONTACTS s1 * Colleagues:soudiw");
    EXPECT_EQ(again.next(), "QCONTACTS * Colleagues 0 On%20holiday:frank||1");
    EXPECT_EQ(again.next(), "QCONTACTS * Colleagues 0:heidi||0");
    again.send("PNDBUDDY s1:");
    EXPECT_EQ(again.next(), "PNDBUDDY 1:");
}

// A group name typed by the user comes back unchanged from the server's answer and from the
// next sign-in's group list, whatever it holds.
TEST(DemoServer, ATypedGroupNameRoundTripsUnchanged)
{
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
        dialogs.input(name);
        client.main.contactCommands().NewGroup->trigger();
        expected.push_back(name);
        EXPECT_TRUE(waitUntil([&] { return captions() == expected; })) << ::testing::PrintToString(captions());
    }

    client.main.IMclient().Close();
    client.requests.clear();
    client.signIn("alice", "secret");
    ASSERT_TRUE(waitUntil([&] { return !client.requests.empty(); }));
    EXPECT_EQ(captions(), expected);
    EXPECT_FALSE(client.console.toPlainText().contains(QStringLiteral("skipped")));
}
