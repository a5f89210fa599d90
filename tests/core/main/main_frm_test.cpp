// The main window against a scripted IM server: connect, challenge, sign-in, the roster
// request, server fallback, refusal, disconnect, status; the block test, the console and
// shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "support/closed_port.h"
#include "core/config/configuration.h"
#include "core/contacts/contact_item.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/contact_data_list.h"
#include "core/forms/popup_frm.h"
#include "core/main/main_frm.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "platform/server_socket.h"
#include "platform/window.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"
#include "support/fake_im_server.h"
#include "support/sign_in_digest.h"
#include "support/temp_program_folder.h"
#include "support/type_text.h"
#include "support/wait.h"

using core::TMainFrm;
using testsupport::FakeImServer;
using testsupport::TempProgramFolder;
using testsupport::waitUntil;

namespace {

// Both sides of the scripted AUTH line start from this one value: signIn stores it as Password,
// and signInDigest combines it with the challenge the server was told to send.
const std::string PasswordDigest = "5f933566e6a228758725650790720349"; // MD5 of "password"

// The sign-in digest of the password for challenge.
std::string signInDigest(const std::string& challenge)
{
    // The tests pass the same challenge they script the server to send, so the expected AUTH line
    // matches only if the client derives its answer from the stored digest in the same way.
    return testsupport::SignInDigest(PasswordDigest, challenge);
}

// One client: its own program folder, main window and debug console.
struct Client {
    // Writes the minimum files the start-up reads (a sound scheme, an emoticon set and Config.ini
    // naming both servers), loads the configuration, then swaps every outward action for a
    // recorded string. The secondary server defaults to an empty host, so tests that name only one
    // server never see its address in the console.
    explicit Client(const std::string& primaryHost, int primaryPort, const std::string& secondaryHost = "",
                    int secondaryPort = 5024)
    {
        // The sound list pairs an event name with a file name on alternate lines, with CRLF line
        // ends like the other files written here.
        folder.write(QStringLiteral("sounds/Default/sounds.txt"), "Private Message\r\nmessage.wav\r\n");
        folder.write(QStringLiteral("Emoticons/default/emoticons.txt"), ":) smile.gif\r\n");
        // The INI text is built by hand so that each test can point the client at its own
        // FakeImServer ports, for example PrimaryPort=50123 for a server listening there.
        const std::string config = "[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n"
                                   "[ImServers]\r\nPrimaryHost=" + primaryHost + "\r\nPrimaryPort=" +
                                   std::to_string(primaryPort) + "\r\nSecondaryHost=" + secondaryHost +
                                   "\r\nSecondaryPort=" + std::to_string(secondaryPort) + "\r\n";
        folder.write(QStringLiteral("Config.ini"), QByteArray::fromStdString(config));
        // Set before loading, so every console line from here on lands in the QTextEdit that
        // consoleLines and logged read.
        main.setDebugLog(&console);
        core::ConfigurationCallbacks callbacks;
        // A message box raised while loading fails the test with its text instead of waiting for a
        // user.
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        // The loading problems are kept as lines; the sign-in test asserts that none came up.
        errors = core::LoadConfiguration(main, callbacks).lines();
        // Each link only appends to calls, so no window opens, the process does not end and no
        // audio plays; tests compare calls with the exact expected sequence, so an extra call on
        // any path fails them.
        core::MainWindowLinks links;
        links.showLogin = [this] { calls.push_back("show login"); };
        links.clearAutoLogin = [this] { calls.push_back("untick auto-login"); };
        links.terminate = [this] { calls.push_back("terminate"); };
        links.playSound = [this](const QString& file) { calls.push_back("play " + file.toStdString()); };
        links.showAddRequest = [this](const std::string& user) { calls.push_back("add request " + user); };
        main.setLinks(links);
    }

    // What the start-up and the login window do: point IMclient at the primary server, store
    // the user and the password digest, open the socket.
    void signIn(const std::string& user)
    {
        // Host and port come from the settings that LoadConfiguration filled from Config.ini; a
        // switch to the secondary server happens later, inside the main window.
        main.IMclient().setHost(main.settings().primaryHost);
        main.IMclient().setPort(main.settings().primaryPort);
        // Password holds the digest, never the plain text; the AUTH line the scripted server
        // expects is derived from it.
        main.UserId = user;
        main.Password = PasswordDigest;
        // Open only starts the connection: the challenge, the sign-in and the roster all run later
        // on the event loop, which is why every test after signIn waits with waitUntil.
        main.IMclient().Open();
    }

    // Each block of the console document is one logged line, kept in the order it was written.
    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> lines;
        for (QTextBlock b = console.document()->begin(); b.isValid(); b = b.next())
            lines.push_back(b.text().toStdString());
        return lines;
    }
    // A whole-line match: a console line that merely starts with the text does not count.
    bool logged(const std::string& line) const
    {
        const auto lines = consoleLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The caption of the connection status label, the text tests poll for states such as "Login
    // verified" or "Connected".
    std::string status() const { return main.ConStatus->caption().toStdString(); }

    // Member order matters: folder and console are built before main, which takes the folder's
    // path and logs to the console, and they are destroyed after it.
    TempProgramFolder folder;
    QTextEdit console;
    // Built on this client's own folder, so its settings, profiles and geometry file stay apart
    // from any other Client; the two-client test relies on it.
    TMainFrm main{folder.path()};
    std::vector<std::string> errors;
    std::vector<std::string> calls;
};

// The server's side of alice's sign-in, up to the client asking for its roster.
void scriptSignIn(FakeImServer& server, Client& client)
{
    // The AGENT line carries the client's local address, so it is built from the protocol at run
    // time instead of being fixed text.
    const std::string agent = "AGENT s2 160 " + client.main.protocol().GetLocalIP() + " 0:WinXP.Quorvale Messenger0x09";
    // Each expect waits for that exact line from the client and each send answers in turn, so the
    // script reads as the conversation itself: the client asks for a challenge, the server gives
    // "abc", the client answers with the digest.
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").expect("AUTH 0 alice:" + signInDigest("abc"));
    // Once AUTH is accepted the client sends AGENT, the roster count request, the avatar-server
    // request and its status; callers append their roster replies after this.
    server.send("AUTH s2 1:alice").expect(agent).expect("CONTACTC s2:").expect("QBIN s2:").expect("STATUS s2 1:Available");
}

using testsupport::closedPort;

// Ports for a listener to try in turn, free a moment ago: another process may take one of them
// first, the listener then takes the next.
std::string freePorts()
{
    // All three probes stay open until the function returns, so the three ports differ; they close
    // with probes, which leaves them free but not reserved.
    std::string ports;
    std::vector<std::unique_ptr<QTcpServer>> probes;
    for (int i = 0; i < 3; ++i) {
        probes.push_back(std::make_unique<QTcpServer>());
        // Port 0 lets the system pick any free port.
        EXPECT_TRUE(probes.back()->listen(QHostAddress::Any, 0));
        // A space-separated list such as "50001 50002 50003", the form the listener's settings
        // take.
        ports += (ports.empty() ? "" : " ") + std::to_string(probes.back()->serverPort());
    }
    return ports;
}

} // namespace

// Checks the order and text of every client line up to the status, and that the server's spelling
// of the user name replaces the one typed at sign-in.
TEST(MainWindow, SignsInWithTheChallengeDigestAndRequestsTheRoster)
{
    FakeImServer server;
    const std::string challenge = "c0ffee42";
    // Any challenge text works; the expected AUTH line embeds the digest computed here from it.
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:" + challenge).expect("AUTH 0 alice:" + signInDigest(challenge));
    // stall keeps the connection open with nothing further to send, so the client stays signed in
    // while the test looks at it.
    server.send("AUTH s2 1:Alice").stall();
    Client client(server.host(), server.port());
    ASSERT_EQ(client.errors, std::vector<std::string>{});
    client.signIn("alice");

    // Six lines: CHALLENGE, AUTH, AGENT, CONTACTC, QBIN and STATUS.
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 6; }));
    // failures lists each client line that did not match the expect waiting for it.
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    const auto& lines = server.last().lines;
    EXPECT_EQ(lines.at(2), "AGENT s2 160 " + client.main.protocol().GetLocalIP() + " 0:WinXP.Quorvale Messenger0x09");
    EXPECT_EQ(lines.at(3), "CONTACTC s2:");
    EXPECT_EQ(lines.at(4), "QBIN s2:");
    // The status the box shows is what the contacts are to see.
    EXPECT_EQ(lines.at(5), "STATUS s2 1:Available");
    // CHALLENGE, AUTH, AGENT, then the roster request and the avatar server request in one
    // write, then the status.
    EXPECT_EQ(client.main.IMclient().writeCount(), 5u);
    // chunks are the raw reads from the socket; finding both roster requests in one chunk shows
    // they left in a single write, which is how six lines took five writes.
    const auto& chunks = server.last().chunks;
    EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(),
                            [](const std::string& c) { return c.find("CONTACTC s2:\r\nQBIN s2:\r\n") != std::string::npos; }));

    EXPECT_EQ(client.status(), "Login verified");
    // The sign-in timer must stop on the AUTH answer; left running, it would later give up a
    // connection that had succeeded.
    EXPECT_FALSE(client.main.SignInTimer->isActive()) << "the sign-in has its answer";
    // The server answered "Alice" while signIn used "alice": the user id, the greeting, the
    // profile name and the profile folder all take the server's spelling.
    EXPECT_EQ(client.main.UserId, "Alice");
    EXPECT_EQ(client.main.Greeting->caption().toStdString(), "Alice");
    EXPECT_EQ(client.main.settings().profile.user, "Alice");
    // Signing in loads a block list for the profile; without one, IsBlocked blocks nobody, as the
    // first BlockTest case shows.
    ASSERT_TRUE(client.main.settings().profile.blockList);
    EXPECT_TRUE(QDir(client.folder.file(QStringLiteral("profiles/Alice/archive"))).exists());
    EXPECT_TRUE(client.main.ListHints->isHidden());
    // In the console "***" marks the client's own notices, "-->" lines sent and "<--" lines
    // received.
    EXPECT_TRUE(client.logged("*** Looking up host 127.0.0.1 port " + std::to_string(server.port())));
    EXPECT_TRUE(client.logged("*** Connecting to host 127.0.0.1 at port " + std::to_string(server.port())));
    EXPECT_TRUE(client.logged("--> CHALLENGE 0:"));
    EXPECT_TRUE(client.logged("<-- AUTH s2 1:Alice"));
}

// Each roster step answers the client's last request: QBIN gives the avatar server, CONTACTC a
// count that the client follows with GROUPC, GROUPC a count followed by QGROUPS, one line per
// group, then QCONTACTS for each group and PNDBUDDY for pending requests.
TEST(MainWindow, LoadsTheRosterIntoTheContactList)
{
    FakeImServer server;
    Client client(server.host(), server.port());
    scriptSignIn(server, client);
    server.send("QBIN s3 avatars.example:5100").send("CONTACTC s4 1:3").expect("GROUPC s4:");
    // Group names travel with "%20" for a space; the client asks for each group's contacts using
    // the name as it came.
    server.send("GROUPC s5 1:2").expect("QGROUPS s5:").send("QGROUPS s6 1:Friends").send("QGROUPS s7 1:Work%20mates");
    server.expect("QCONTACTS s7 * Friends:soudiw").expect("QCONTACTS s7 * Work%20mates:soudiw");
    // A contact line gives the group, an online flag and a status text, then after the colon the
    // user, a display name and an invisible flag; carol sends only the user and erin an empty
    // display name, so their names fall back to the user id.
    server.send("QCONTACTS s8 * Friends 1 Listening%20to%20music:bob|Bobby|0").send("QCONTACTS s9 * Friends 0:carol");
    server.send("QCONTACTS s10 * Work%20mates 1 Busy:erin||1").expect("PNDBUDDY s10:");
    // A pending request reaches showAddRequest, recorded as "add request dave".
    server.send("PNDBUDDY s11 1:dave").stall();
    client.signIn("alice");

    // The add request is handled after the server's last send, so the wait needs both the script's
    // end and the recorded call.
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone() && !client.calls.empty(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(client.calls, std::vector<std::string>{"add request dave"});
    EXPECT_EQ(client.main.AvatarHost, "avatars.example");
    EXPECT_EQ(client.main.AvatarPort, 5100);
    EXPECT_FALSE(client.main.TabContacts->isHidden());
    EXPECT_TRUE(client.main.TabConnection->isHidden());

    const auto& groups = client.main.contactGroups().Groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0]->CaptionText(), "Friends");
    // The caption shows the decoded name, with a space for "%20".
    EXPECT_EQ(groups[1]->CaptionText(), "Work mates");
    ASSERT_EQ(groups[0]->Entries.size(), 2u);
    const core::TContactItem& bob = *groups[0]->Entries[0];
    EXPECT_EQ(bob.NameText(), "Bobby");
    EXPECT_EQ(bob.StatusText(), "Listening to music");
    EXPECT_EQ(bob.Online, 1);
    // An online contact shows the skin's online picture, compared pixel for pixel with the one in
    // the skin's bitmaps.
    EXPECT_EQ(bob.StatusPicture->picture(), client.main.mainWindowSkin().bitmaps.ContactOnline);
    EXPECT_EQ(groups[0]->Entries[1]->Online, 0);
    const core::TContactItem& erin = *groups[1]->Entries[0];
    EXPECT_EQ(erin.NameText(), "erin");
    EXPECT_EQ(erin.Invisible, 1);
    // Presence also lands in the per-user contact data as strings, so the online flag reads back
    // as "1".
    EXPECT_EQ(client.main.contactData().UserValue("bob", "status"), "Listening to music");
    EXPECT_EQ(client.main.contactData().UserValue("erin", "online"), "1");
}

TEST(MainWindow, EventSoundsPlayTheFileTheSchemeLists)
{
    // No sign-in happens here; the test needs only the settings and the sound link, so the unused
    // port never matters.
    Client client("127.0.0.1", 1);
    client.folder.write(QStringLiteral("sounds/Default/in.wav"), "RIFF");
    client.folder.write(QStringLiteral("sounds/Other/out.wav"), "RIFF");
    core::Settings& s = client.main.settings();
    // Seven entries, an odd count, so the last name has no file after it.
    s.soundEvents = platform::StringList({"Friend signs in", "in.wav", "in.wav", "Friend signs out", "missing",
                                          "gone.wav", "Odd"});
    s.soundsEnabled = true;
    client.main.PlayEventSound("Friend signs in");
    client.main.PlayEventSound("friend signs in"); // case matters
    client.main.PlayEventSound("in.wav");          // a file name, not an event
    client.main.PlayEventSound("Friend signs out"); // its file is the event "missing"
    client.main.PlayEventSound("missing");          // no such file
    client.main.PlayEventSound("Odd");              // the last line of an odd list
    // A direct file takes its scheme folder by name, here sounds/Other instead of the Default
    // scheme.
    client.main.PlaySoundFile("out.wav", "Other");
    s.soundsEnabled = false;
    client.main.PlayEventSound("Friend signs in");
    // Only two plays reach the link, each as a path inside the client's own folder: every other
    // call above either finds no existing file or comes after sounds were turned off.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"play " + client.folder.file(QStringLiteral("sounds/Default/in.wav")).toStdString(),
                                                     "play " + client.folder.file(QStringLiteral("sounds/Other/out.wav")).toStdString()}));
}

TEST(MainWindow, SigningInInvisibleShowsAppearOfflineInTheStatusBox)
{
    FakeImServer server;
    // Only sends and no expects, so the server accepts whatever the client writes and the test
    // depends on its answers alone.
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    // Set before the sign-in, so the status box shows the appear-offline entry once AUTH is
    // accepted.
    client.main.protocol().AppearOffline = 1;
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Login verified"; }));
    EXPECT_EQ(client.main.StatusMsg->currentText().toStdString(), "* Appear Offline *");
}

TEST(MainWindow, ARefusedPrimaryServerIsFollowedByTheSecondary)
{
    FakeImServer primary;
    // Refuse mode turns connections away, which the client treats as a failed primary server.
    primary.setMode(FakeImServer::Mode::Refuse);
    FakeImServer secondary;
    secondary.expect("CHALLENGE 0:").stall();
    Client client(primary.host(), primary.port(), secondary.host(), secondary.port());
    client.signIn("alice");

    ASSERT_TRUE(waitUntil([&] { return secondary.scriptDone(); }));
    EXPECT_TRUE(client.logged("*** Cannot connect to primary server: 127.0.0.1 AT PORT: " + std::to_string(primary.port()) +
                              ". Trying secondary server..."));
    // The client now points at the secondary; "Connected" means the socket opened there, before
    // any sign-in answer.
    EXPECT_EQ(client.main.IMclient().Port(), secondary.port());
    EXPECT_EQ(client.status(), "Connected");
    // Reconnect stays hidden because a connection exists.
    EXPECT_TRUE(client.main.Reconnect->isHidden());
}

TEST(MainWindow, WhenBothServersFailReconnectStartsOverWithThePrimary)
{
    FakeImServer primary;
    primary.setMode(FakeImServer::Mode::Refuse);
    // A port nothing listens on, so the secondary fails as well.
    const int secondaryPort = closedPort();
    Client client(primary.host(), primary.port(), "127.0.0.1", secondaryPort);
    client.signIn("alice");

    ASSERT_TRUE(waitUntil([&] { return client.status() == "Could not connect to host"; }));
    EXPECT_FALSE(client.main.Reconnect->isHidden());
    // After both servers fail, host and port are set back to the primary, so the next Reconnect
    // starts over from it.
    EXPECT_EQ(client.main.IMclient().Host(), "127.0.0.1");
    EXPECT_EQ(client.main.IMclient().Port(), primary.port());

    // The primary is switched to serving before the click, so the retry reaches it.
    primary.setMode(FakeImServer::Mode::Serve);
    primary.expect("CHALLENGE 0:").stall();
    client.main.Reconnect->click();
    // Reconnect hides as soon as it is clicked, before the new connection is open.
    EXPECT_TRUE(client.main.Reconnect->isHidden());
    ASSERT_TRUE(waitUntil([&] { return primary.scriptDone(); }));
    EXPECT_EQ(client.status(), "Connected");
}

TEST(MainWindow, ASecondaryServerEqualToThePrimaryIsTriedOnce)
{
    const int port = closedPort();
    // The same host and port for both servers.
    Client client("127.0.0.1", port, "127.0.0.1", port);
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Could not connect to host"; }));
    const auto lines = client.consoleLines();
    // rfind with position 0 tests whether a line starts with the text; one fallback line and two
    // connect attempts, primary then secondary, show the client does not go round again.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("*** Cannot connect to primary server", 0) == 0; }),
              1);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("*** Connecting to host", 0) == 0; }),
              2);
}

TEST(MainWindow, ARefusedSignInShowsTheMessageAndTheSignInButton)
{
    FakeImServer server;
    // "AUTH s2 0:" is a refused sign-in.
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 0:").stall();
    Client client(server.host(), server.port());
    client.main.ShowTab("Contacts");
    client.signIn("alice");

    ASSERT_TRUE(waitUntil([&] { return !client.main.LoginStatus->isHidden(); }));
    EXPECT_EQ(client.main.LoginStatus->caption().toStdString(), "Invalid user id or password");
    EXPECT_FALSE(client.main.SignIn->isHidden());
    // A refusal brings back the connection page and hides the contact list shown before the
    // sign-in.
    EXPECT_FALSE(client.main.TabConnection->isHidden());
    EXPECT_TRUE(client.main.TabContacts->isHidden());

    // Disconnected after the refusal: the sign-in button, not the reconnect button.
    server.closeConnection();
    // A disconnect after a refusal keeps the sign-in button, not Reconnect.
    ASSERT_TRUE(waitUntil([&] { return client.status() == "You were disconnected from server"; }));
    EXPECT_TRUE(client.main.Reconnect->isHidden());
    // "Sign in as...": the login window, and the refusal line goes away.
    client.main.SignIn->click();
    // SignIn opens the login window through its link and clears the refusal line.
    EXPECT_EQ(client.calls, std::vector<std::string>{"show login"});
    EXPECT_TRUE(client.main.LoginStatus->isHidden());
}

TEST(MainWindow, ADroppedConnectionShowsTheConnectionPageAndReconnect)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Login verified"; }));
    client.main.ShowTab("Contacts");
    server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return client.status() == "You were disconnected from server"; }));
    EXPECT_TRUE(client.logged("*** Disconnected from server"));
    EXPECT_FALSE(client.main.TabConnection->isHidden());
    EXPECT_FALSE(client.main.Reconnect->isHidden());
    EXPECT_TRUE(client.main.SignIn->isHidden());

    // Signing in again another way than Reconnect ("Sign In As...", the login window): once
    // the connection is open there is nothing to reconnect.
    client.main.MenuSignInClick();
    // MenuSignInClick alone leaves Reconnect shown; it hides only once a new connection is active.
    EXPECT_FALSE(client.main.Reconnect->isHidden());
    client.signIn("alice");
    // A second connection count shows a new socket reached the server, not the old one reused.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && client.main.IMclient().Active(); }));
    EXPECT_TRUE(client.main.Reconnect->isHidden());
}

TEST(MainWindow, SigningOutAndSigningInAgain)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    // Overwrites the file after loading, so only sign-out's own write is checked: it must keep the
    // user name and set Enabled to 0.
    client.folder.write(QStringLiteral("Config.ini"), "[AutoLogin]\r\nEnabled=1\r\nUsername=alice\r\n");
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Login verified"; }));

    client.main.MenuSignOutClick();
    const QByteArray config = client.folder.read(QStringLiteral("Config.ini"));
    EXPECT_TRUE(config.contains("Enabled=0")) << config.toStdString();
    EXPECT_TRUE(config.contains("Username=alice"));
    // 0x0077 masks the group and other bits of QFile's permission flags, so zero means only the
    // owner may read or write the file.
    EXPECT_EQ(QFile(client.folder.file(QStringLiteral("Config.ini"))).permissions() & 0x0077, 0) << "owner only";
    // closedByClient: the client closed the socket itself instead of waiting for the server.
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_EQ(client.status(), "Sign in as...");
    EXPECT_FALSE(client.main.SignIn->isHidden());
    EXPECT_TRUE(client.main.Reconnect->isHidden());

    // After a sign-out, signing in again first unticks auto-login and then opens the login window.
    client.main.MenuSignInClick();
    EXPECT_EQ(client.status(), "You have been signed out");
    EXPECT_EQ(client.calls, (std::vector<std::string>{"untick auto-login", "show login"}));
    EXPECT_FALSE(client.main.TabConnection->isHidden());
}

TEST(MainWindow, StatusCommandsSendTheStatusLine)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 6; }));
    EXPECT_EQ(server.last().lines.at(5), "STATUS s2 1:Available");

    QComboBox* box = client.main.StatusMsg;
    // Chosen from the list: presence 0 and no text for "* Appear Offline *".
    box->setCurrentIndex(5);
    // setCurrentIndex does not emit activated, the signal a pick from the list sends, so the test
    // emits it itself.
    emit box->activated(5);
    box->setCurrentIndex(1);
    emit box->activated(1);
    // Each choice from the list is shown as a notice as well.
    auto popupTexts = [&] {
        std::vector<std::string> texts;
        for (const core::TPopupFrm* popup : client.main.popups())
            texts.push_back(popup->text());
        return texts;
    };
    const std::vector<std::string> chosen = {"* Appear Offline *", "Be Right Back..."};
    EXPECT_EQ(popupTexts(), chosen);
    // Typed and Enter: always presence 1, even for the appear-offline text.
    box->setEditText(QStringLiteral("* Appear Offline *"));
    // Return in the box's editor sends the typed text, here the appear-offline words sent as plain
    // text with presence 1.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(box->lineEdit(), &enter);
    // The menu items send fixed texts: Available, Be Right Back... and Out for lunch.
    client.main.Avaible1Click();
    client.main.BeRightBack1Click();
    client.main.OutToLunch1Click();
    // Another program's status message.
    client.main.WMCopyData(std::string("CHSTATS:Gone fishing\0junk", 26));
    // The prefix is matched with its letter case, so this line changes nothing and sends nothing.
    client.main.WMCopyData("chstats:ignored");
    // A prefix that stops short is ignored as well.
    client.main.WMCopyData("CHSTAT");
    EXPECT_EQ(box->currentText().toStdString(), "Gone fishing");
    // "CHSTATS" with no colon is sent as a status of its own, "STATUS s2 1:CHSTATS" in the
    // expected lines.
    client.main.WMCopyData("CHSTATS");
    // A text longer than the box holds is sent as the box shows it.
    const std::string longText(300, 'x');
    // 300 x and "yz" are cut at 128 characters, so neither "y" nor "z" reaches the box.
    client.main.WMCopyData("CHSTATS:" + longText + "yz");
    EXPECT_EQ(box->currentText().toStdString(), std::string(128, 'x'));

    EXPECT_EQ(popupTexts(), chosen) << "only a choice from the list shows one";

    // Nine lines after the six of the sign-in, in call order: the two list picks, the typed text,
    // the three menu items and the three copied texts that were sent.
    const std::vector<std::string> expected = {
        "STATUS s2 0:", "STATUS s2 1:Be Right Back...", "STATUS s2 1:* Appear Offline *", "STATUS s2 1:Available",
        "STATUS s2 1:Be Right Back...", "STATUS s2 1:Out for lunch", "STATUS s2 1:Gone fishing", "STATUS s2 1:CHSTATS",
        "STATUS s2 1:" + std::string(128, 'x')};
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 6 + expected.size(); }));
    const auto& lines = server.last().lines;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.end()), expected);
}

// The status box counts characters, whatever their script, and sends them as UTF-8.
TEST(MainWindow, StatusBoxCountsCharacters)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 5; }));
    QComboBox* box = client.main.StatusMsg;
    // 300 four-byte sequences: 1200 bytes, where a cut at 128 characters keeps 512 bytes.
    std::string emoji300;
    for (int i = 0; i < 300; ++i)
        emoji300 += "\xf0\x9f\x98\x80";
    // 130 two-byte sequences: 260 bytes, cut at 128 characters to 256.
    std::string cyrillic130;
    for (int i = 0; i < 130; ++i)
        cyrillic130 += "\xd0\x96";
    struct Case {
        const char* name;
        std::string copyData; // from another program; empty: typed into the box
        QString typed;
        std::string sent;
    };
    // Each case gives the bytes expected both in the box and on the wire; the cut cases expect
    // exactly 128 whole characters, so a cut counted in bytes would fail them.
    const Case cases[] = {
        {"mixed scripts from a program", "CHSTATS:\xd0\x9d\xd0\xb0 \xe5\xbf\x99 \xf0\x9f\x8e\x89", {},
         "\xd0\x9d\xd0\xb0 \xe5\xbf\x99 \xf0\x9f\x8e\x89"},
        {"cp1252 from an older program", "CHSTATS:Caf\xe9 \x80", {}, "Caf\xc3\xa9 \xe2\x82\xac"},
        // 300 emoji: the first 128 characters, none cut in half.
        {"emoji beyond the bound", "CHSTATS:" + emoji300, {}, emoji300.substr(0, 128 * 4)},
        {"typed beyond the bound", {}, QString::fromUtf8(cyrillic130.c_str()), cyrillic130.substr(0, 128 * 2)},
        {"typed emoji", {}, QString::fromUtf8("\xf0\x9f\x98\x80 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"),
         "\xf0\x9f\x98\x80 \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7"},
    };
    // seen holds the server's line count, so each case waits for exactly one new line and checks
    // the last one.
    std::size_t seen = server.last().lines.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.copyData.empty()) {
            client.main.WMCopyData(c.copyData);
        } else {
            // Cleared first so the typed text does not join the previous case's text.
            box->lineEdit()->clear();
            testsupport::typeText(box->lineEdit(), c.typed);
            QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        }
        // What the box shows and what the server receives must be the same bytes.
        EXPECT_EQ(platform::ToUtf8(box->currentText()), c.sent);
        ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() > seen; }));
        EXPECT_EQ(server.last().lines.back(), "STATUS s2 1:" + c.sent);
        seen = server.last().lines.size();
    }
}

// A status text of 100,000 characters from the server (three bytes each, 300 KB in one line)
// is shown cut to the label's characters, none cut in half; the connection lives on.
TEST(MainWindow, AHugeStatusTextIsShownCutInCharacters)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 5; }));
    core::TContactItem* bob = client.main.contactGroups().AddGroup("Friends")->AddContact("bob");
    std::string huge;
    for (int i = 0; i < 100000; ++i)
        huge += i % 2 ? "\xe4\xbd\xa0" : "\xf0\x9f\x98\x80";
    // sendNow writes at once, outside the script, on the open connection.
    server.sendNow("QSTATUS s3 bob 1:" + huge + "\r\n");
    // A ten-second bound, longer than the usual wait, for reading and handling the very long line.
    ASSERT_TRUE(waitUntil([&] { return bob->Online == 1; }, 10000));
    // Utf8Left keeps the first MaxStatusChars characters, the cut the label must show.
    EXPECT_EQ(bob->StatusText(), std::string(platform::Utf8Left(huge, core::TContactItem::MaxStatusChars)));
    EXPECT_EQ(platform::Utf8Length(bob->StatusText()), core::TContactItem::MaxStatusChars);
    // The next line is handled as usual.
    server.sendNow("QSTATUS s4 bob 1:\xce\xa9\r\n");
    ASSERT_TRUE(waitUntil([&] { return bob->StatusText() == "\xce\xa9"; }));
    // The connection stays open after the long line.
    EXPECT_TRUE(client.main.IMclient().Active());
}

TEST(MainWindow, BlockTest)
{
    Client client("127.0.0.1", 1);
    core::TMainFrm& main = client.main;
    // bob is on the contact list, the case the "not in list" setting spares.
    main.contactGroups().AddGroup("Friends")->AddContact("bob");
    struct Case {
        bool fromList;
        bool notInList;
        bool listLoaded;
        const char* user;
        int blocked;
    };
    // Columns: block users from the list, block users not on the contact list, block list loaded,
    // the user, and the expected answer.
    const Case cases[] = {
        {true, true, false, "stranger", 0}, // no block list: nobody is blocked
        {true, false, true, "MALLORY", 1},  // in the list, any letter case
        {true, false, true, "stranger", 0},
        {true, true, true, "stranger", 1},
        {true, true, true, "bob", 0},
        {false, false, true, "mallory", 0},
        {false, true, true, "mallory", 1},
        {false, true, true, "Bob", 1}, // the contact list matches exactly
    };
    for (const Case& c : cases) {
        main.settings().blockFromList = c.fromList;
        main.settings().blockNotInList = c.notInList;
        // Reset before each case so a list loaded by an earlier case does not carry over.
        main.settings().profile.blockList.reset();
        if (c.listLoaded)
            main.settings().profile.blockList = std::make_unique<platform::StringList>(std::vector<std::string>{"mallory"});
        EXPECT_EQ(main.IsBlocked(c.user), c.blocked) << c.user << " " << c.fromList << c.notInList << c.listLoaded;
    }
}

// Entries that arrive in one read of the connection, while the contact list is out of sight:
// every group ends as tall as its entries, the groups lie one below the other, the entries in
// the order they came, and the console holds every line in order.
TEST(MainWindow, EntriesAddedWhileTheListIsHiddenLeaveTheGroupsInPlace)
{
    FakeImServer server;
    Client client(server.host(), server.port());
    scriptSignIn(server, client);
    server.send("CONTACTC s4 1:2").expect("GROUPC s4:");
    server.send("GROUPC s5 1:2").expect("QGROUPS s5:").send("QGROUPS s6 1:Friends").send("QGROUPS s7 1:Work%20mates");
    server.expect("QCONTACTS s7 * Friends:soudiw").expect("QCONTACTS s7 * Work%20mates:soudiw");
    server.send("QCONTACTS s8 * Friends 0:bob").send("QCONTACTS s9 * Work%20mates 0:erin").expect("PNDBUDDY s9:");
    server.stall();
    // Shown at a real size so the contact list has a viewport to measure against later.
    client.main.resize(300, 600);
    client.main.show();
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    ASSERT_FALSE(client.main.TabContacts->isHidden());

    // Showing the irc page hides the contact list, the condition this test is about.
    client.main.ShowTab("irc");
    ASSERT_FALSE(client.main.ContactList->isVisible());
    // Every third user (i = 2, 5, ..., 29) goes to Work mates: ten there and twenty to Friends,
    // all sent in one write.
    std::string lines;
    for (int i = 0; i < 30; ++i)
        lines += "QCONTACTS s11 * " + std::string(i % 3 == 2 ? "Work%20mates" : "Friends") + " 0:user" +
            std::to_string(i) + "\r\n";
    server.sendNow(lines);
    const auto& groups = client.main.contactGroups().Groups();
    ASSERT_EQ(groups.size(), 2u);
    // 32 entries: bob, erin and the 30 new ones.
    ASSERT_TRUE(waitUntil([&] { return groups[0]->Entries.size() + groups[1]->Entries.size() == 32; }));

    std::vector<std::string> friends{"bob"};
    std::vector<std::string> mates{"erin"};
    for (int i = 0; i < 30; ++i)
        (i % 3 == 2 ? mates : friends).push_back("user" + std::to_string(i));
    // top adds up group heights: Friends must start at 0 and Work mates right below it, at
    // HeaderHeight plus 21 entry heights.
    int top = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const core::TContactGroup& group = *groups[g];
        const auto& expected = g == 0 ? friends : mates;
        ASSERT_EQ(group.Entries.size(), expected.size());
        EXPECT_EQ(group.Panel->y(), top) << group.CaptionText();
        EXPECT_EQ(group.Panel->height(),
                  core::TContactGroup::HeaderHeight + core::TContactItem::PanelHeight * int(expected.size()));
        for (std::size_t e = 0; e < expected.size(); ++e) {
            EXPECT_EQ(group.Entries[e]->NameText(), expected[e]);
            EXPECT_EQ(group.Entries[e]->Panel->y(),
                      core::TContactGroup::HeaderHeight + core::TContactItem::PanelHeight * int(e));
        }
        top += group.Panel->height();
    }
    // The list is as tall as its groups, so it scrolls to the last entry.
    EXPECT_EQ(client.main.ContactList->client()->height(), std::max(top, client.main.ContactList->viewport()->height()));

    const auto console = client.consoleLines();
    // Each search starts after the last line found, so the 30 lines must appear in the console in
    // the order they were sent.
    auto at = std::find(console.begin(), console.end(), "<-- QCONTACTS s9 * Work%20mates 0:erin");
    for (int i = 0; i < 30; ++i) {
        const std::string line = "<-- QCONTACTS s11 * " + std::string(i % 3 == 2 ? "Work%20mates" : "Friends") +
            " 0:user" + std::to_string(i);
        ASSERT_NE(at, console.end()) << line;
        at = std::find(at + 1, console.end(), line);
    }
    EXPECT_NE(at, console.end());

    client.main.ShowTab("Contacts");
    // Shown again, the second group still starts right below the first.
    EXPECT_EQ(groups[1]->Panel->y(), groups[0]->Panel->height());
}

// The colour is read with red in the low byte: 0x0000FF comes out as red, while 0x005E00 reads the
// same either way.
TEST(MainWindow, ConsoleLinesCarryTheirColourAndStyle)
{
    QTextEdit edit;
    // A static call on a given text edit, so no main window is needed.
    TMainFrm::AddConsoleLine("plain", 0x000000, 0, 0, 0, &edit);
    TMainFrm::AddConsoleLine("*** styled", 0x005E00, 1, 1, 1, &edit);
    // A bold value of 2 does not give bold; the styled line shows that 1 does.
    TMainFrm::AddConsoleLine("not bold", 0x0000FF, 2, 0, 0, &edit);
    ASSERT_EQ(edit.toPlainText().toStdString(), "plain\n*** styled\nnot bold");
    QTextBlock styled = edit.document()->begin().next();
    const QTextCharFormat f = styled.begin().fragment().charFormat();
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_TRUE(f.fontItalic());
    EXPECT_TRUE(f.fontUnderline());
    EXPECT_EQ(f.foreground().color(), QColor(0, 0x5E, 0));
    // A length of 10 is the whole "*** styled" line, so one format covers it.
    EXPECT_EQ(styled.begin().fragment().length(), 10);
    const QTextCharFormat red = styled.next().begin().fragment().charFormat();
    EXPECT_NE(red.fontWeight(), QFont::Bold);
    EXPECT_EQ(red.foreground().color(), QColor(255, 0, 0));
    EXPECT_NE(edit.document()->begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST(MainWindow, ShowTabShowsOnePage)
{
    Client client("127.0.0.1", 1);
    TMainFrm& main = client.main;
    EXPECT_FALSE(main.TabConnection->isHidden()); // the page at creation
    EXPECT_TRUE(main.trayIcon().added());
    EXPECT_TRUE(main.TabContacts->isHidden());
    // The page name is matched without regard to letter case.
    for (const char* name : {"irc", "Irc", "IRC"}) {
        main.ShowTab(name);
        EXPECT_FALSE(main.TabIrc->isHidden()) << name;
        EXPECT_TRUE(main.TabConnection->isHidden()) << name;
        // The shown page is aligned to fill its parent's client area.
        EXPECT_EQ(platform::GetAlign(main.TabIrc), platform::Align::Client);
    }
    // An unknown name hides all three pages and shows none.
    main.ShowTab("nothing");
    EXPECT_TRUE(main.TabIrc->isHidden());
    EXPECT_TRUE(main.TabContacts->isHidden());
    EXPECT_TRUE(main.TabConnection->isHidden());
}

TEST(MainWindow, ClosingSavesTheGeometryAndClosesTheListener)
{
    Client client("127.0.0.1", 1);
    TMainFrm& main = client.main;
    main.settings().p2pAccept = true;
    // The listener gets three recently free ports to try in turn.
    main.settings().p2pPorts = freePorts();
    ASSERT_TRUE(core::StartPeerToPeerListener(main.P2Pserver(), main.settings(), nullptr));
    main.setGeometry(33, 44, 350, 655);
    main.close();
    EXPECT_EQ(client.calls, std::vector<std::string>{"terminate"});
    EXPECT_FALSE(main.P2Pserver().Active());
    const QByteArray positions = client.folder.read(QStringLiteral("cfgpos.ini"));
    // The exact file content: the Position section before Size, and CRLF line ends.
    EXPECT_EQ(positions, "[Position]\r\nLeft=33\r\nTop=44\r\n[Size]\r\nHeight=655\r\nWidth=350\r\n");
}

// Records what reaches the error reporter while it lives.
struct ReportedErrors {
    // The reporter captures this, so the destructor removes it before the object dies, and tests
    // that follow report into nothing of this one.
    ReportedErrors()
    {
        platform::SetErrorReporter([this](const std::string& message) { messages.push_back(message); });
    }
    ~ReportedErrors() { platform::SetErrorReporter(nullptr); }
    // Copying is deleted because the reporter would keep writing to the original's messages, not
    // the copy's.
    ReportedErrors(const ReportedErrors&) = delete;
    ReportedErrors& operator=(const ReportedErrors&) = delete;
    std::vector<std::string> messages;
};

TEST(MainWindow, AGeometryThatCannotBeSavedIsReportedAndTheWindowStillCloses)
{
    Client client("127.0.0.1", 1);
    TMainFrm& main = client.main;
    main.settings().p2pAccept = true;
    main.settings().p2pPorts = freePorts();
    ASSERT_TRUE(core::StartPeerToPeerListener(main.P2Pserver(), main.settings(), nullptr));
    // A folder in the file's place: no write can succeed, whoever runs the test.
    ASSERT_TRUE(QDir(client.folder.path()).mkdir(QStringLiteral("cfgpos.ini")));
    // Installed after the listener starts, so only errors from closing are counted.
    ReportedErrors errors;
    main.show();
    // The window closes, stops the listener and ends the program even though the geometry could
    // not be saved.
    EXPECT_TRUE(main.close());
    EXPECT_FALSE(main.isVisible());
    EXPECT_FALSE(main.P2Pserver().Active());
    EXPECT_EQ(client.calls, std::vector<std::string>{"terminate"});
    // Exactly one report, and it names the file.
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].find("cfgpos.ini"), std::string::npos) << errors.messages[0];
}

TEST(MainWindow, AConfigIniThatCannotBeWrittenIsReportedAndSignOutStillCompletes)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Login verified"; }));
    // A folder in the file's place: no write can succeed, whoever runs the test.
    ASSERT_TRUE(QFile::remove(client.folder.file(QStringLiteral("Config.ini"))));
    // A folder in place of Config.ini, so sign-out's write fails.
    ASSERT_TRUE(QDir(client.folder.path()).mkdir(QStringLiteral("Config.ini")));
    ReportedErrors errors;

    // Sign-out reports the failed write and still closes the connection and resets the buttons.
    client.main.MenuSignOutClick();
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_NE(errors.messages[0].find("Config.ini"), std::string::npos) << errors.messages[0];
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_EQ(client.status(), "Sign in as...");
    EXPECT_FALSE(client.main.SignIn->isHidden());
    EXPECT_TRUE(client.main.Reconnect->isHidden());

    // Closing the window afterwards ends the program as usual.
    client.main.FormClose();
    EXPECT_EQ(client.calls, std::vector<std::string>{"terminate"});
    // Closing afterwards adds no second report.
    EXPECT_EQ(errors.messages.size(), 1u);
}

TEST(MainWindow, PopUpNoticesAreKeptUntilTheyHaveFadedOut)
{
    Client client("127.0.0.1", 1);
    TMainFrm& main = client.main;
    const QRect work = platform::WorkArea(&main);
    main.ShowPopup("bob has signed in");
    main.ShowPopup("carol has signed in");
    ASSERT_EQ(main.popups().size(), 2u);
    // QPointer becomes null when its popup is deleted, which the test checks after the deferred
    // deletes run.
    QPointer<core::TPopupFrm> first(main.popups()[0]);
    QPointer<core::TPopupFrm> second(main.popups()[1]);
    EXPECT_EQ(first->text(), "bob has signed in");
    EXPECT_EQ(second->text(), "carol has signed in");
    // They come on screen one per turn of the event loop.
    EXPECT_TRUE(first->isVisible());
    // The second notice appears only on a later turn of the event loop.
    ASSERT_TRUE(waitUntil([&] { return second->isVisible(); }));
    // Both slide to the right edge of the work area; the second stands above the first.
    EXPECT_EQ(main.popupTargetLeft(), work.right() + 1 - core::TPopupFrm::FormWidth);
    EXPECT_EQ(first->y(), work.bottom() + 1 - core::TPopupFrm::FormHeight);
    EXPECT_EQ(second->y(), first->y() - core::TPopupFrm::FormHeight);

    // The second notice runs its course first: only that very notice goes.
    for (int i = 0; i < 1000 && second->Timer0->isActive(); ++i)
        second->Timer0Timer();
    // The slide timer stops once the notice reaches the target left edge.
    EXPECT_EQ(second->x(), main.popupTargetLeft());
    // Timer1 ends the hold; the Timer2 ticks that follow fade the notice out.
    second->Timer1Timer();
    for (int i = 0; i < 100 && second->Timer2->isActive(); ++i)
        second->Timer2Timer();
    // The faded notice leaves the list at once, while its deletion waits for the deferred-delete
    // pass.
    EXPECT_EQ(main.popups(), std::vector<core::TPopupFrm*>{first.data()});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_FALSE(first.isNull());

    // A contact of the list signing in is announced the same way.
    main.contactGroups().AddGroup("Friends")->AddContact("dora");
    // The line is fed straight to the protocol parser, with no socket involved.
    main.protocol().ParseLine("QSTATUS s dora 1:Here");
    // The first notice plus dora's.
    ASSERT_EQ(main.popups().size(), 2u);
    EXPECT_EQ(main.popups()[1]->text(), "dora has signed in");
    EXPECT_TRUE(waitUntil([&] { return main.popups()[1]->isVisible(); }));
}

TEST(MainWindow, PopUpNoticesStillShownGoWithTheWindow)
{
    // Held in a unique_ptr so the client can be destroyed in the middle of the test.
    auto client = std::make_unique<Client>("127.0.0.1", 1);
    client->main.ShowPopup("bob has signed out");
    QPointer<core::TPopupFrm> popup(client->main.popups().at(0));
    // Destroying the client takes the notice still on screen with it.
    client.reset();
    EXPECT_TRUE(popup.isNull());
}

TEST(MainWindow, TwoClientsInOneProcessKeepTheirOwnFoldersAndServers)
{
    FakeImServer serverA;
    // The two servers use different tags, so a line leaking from one client to the other would be
    // recognisable.
    serverA.send("CHALLENGE s1 1:a").send("AUTH s2 1:alice").stall();
    FakeImServer serverB;
    serverB.send("CHALLENGE t1 1:b").send("AUTH t2 1:bob").stall();
    Client a(serverA.host(), serverA.port());
    Client b(serverB.host(), serverB.port());
    a.signIn("alice");
    b.signIn("bob");
    ASSERT_TRUE(waitUntil([&] { return a.status() == "Login verified" && b.status() == "Login verified"; }));
    EXPECT_EQ(a.main.Greeting->caption().toStdString(), "alice");
    EXPECT_EQ(b.main.Greeting->caption().toStdString(), "bob");
    EXPECT_TRUE(QDir(a.folder.file(QStringLiteral("profiles/alice"))).exists());
    EXPECT_FALSE(QDir(a.folder.file(QStringLiteral("profiles/bob"))).exists());
    EXPECT_TRUE(QDir(b.folder.file(QStringLiteral("profiles/bob"))).exists());
    // a's console holds nothing from b's server.
    EXPECT_FALSE(a.logged("<-- AUTH t2 1:bob"));
}

// A notice that ends before the ones above it leaves no gap: they close up, and the next notice
// lands above them, never on top of one still shown.
TEST(MainWindow, PopUpNoticesRestackWhenAnOlderOneCloses)
{
    Client client("127.0.0.1", 1);
    TMainFrm& main = client.main;
    const QRect work = platform::WorkArea(&main);
    // The top edge of a notice resting on the work area's bottom; for a work area from y 0 with
    // height 1040 and a notice height of 100, bottom is 1039 + 1 - 100 = 940.
    const int bottom = work.bottom() + 1 - core::TPopupFrm::FormHeight;
    for (const char* text : {"bob has signed in", "carol has signed in", "dora has signed in"})
        main.ShowPopup(text);
    core::TPopupFrm* oldest = main.popups()[0];
    // The oldest notice is the lowest; when it goes, the other two each move down one slot.
    oldest->Timer1Timer();
    for (int i = 0; i < 100 && oldest->Timer2->isActive(); ++i)
        oldest->Timer2Timer();
    ASSERT_EQ(main.popups().size(), 2u);
    EXPECT_EQ(main.popups()[0]->y(), bottom);
    EXPECT_EQ(main.popups()[1]->y(), bottom - core::TPopupFrm::FormHeight);

    // The new notice takes the slot above the two still shown, not the bottom slot freed earlier.
    main.ShowPopup("erin has signed in");
    ASSERT_EQ(main.popups().size(), 3u);
    std::vector<int> tops;
    for (const core::TPopupFrm* popup : main.popups())
        tops.push_back(popup->y());
    EXPECT_EQ(tops, (std::vector<int>{bottom, bottom - core::TPopupFrm::FormHeight,
                                      bottom - 2 * core::TPopupFrm::FormHeight}));
}

namespace {

// A notice runs its course at once: held, faded, removed.
void finishNotice(core::TPopupFrm* popup)
{
    // Timer1 ends the hold and Timer2 fades; the loop is bounded at 100 ticks so a fade that never
    // ends fails the test instead of hanging it.
    popup->Timer1Timer();
    for (int i = 0; i < 100 && popup->Timer2->isActive(); ++i)
        popup->Timer2Timer();
}

std::vector<std::string> noticeTexts(const TMainFrm& main)
{
    std::vector<std::string> texts;
    for (const core::TPopupFrm* popup : main.popups())
        texts.push_back(popup->text());
    return texts;
}

} // namespace

// 2,000 presence changes of 100 contacts of the list, as a busy server sends them: a handful
// of notices on screen, one per contact showing its latest state, a few waiting, the rest
// merged into one; the sound once per notice shown.
TEST(MainWindow, AFloodOfPresenceChangesKeepsTheNoticesBounded)
{
    FakeImServer server;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    Client client(server.host(), server.port());
    TMainFrm& main = client.main;
    // This clock moves only when told and the test never moves it, so time stands at 1000
    // throughout.
    platform::ManualClock clock(1000);
    main.setClock(&clock);
    client.folder.write(QStringLiteral("sounds/Default/in.wav"), "RIFF");
    client.folder.write(QStringLiteral("sounds/Default/out.wav"), "RIFF");
    main.settings().soundsEnabled = true;
    main.settings().soundEvents.clear();
    // Only two events have sounds, so the plays count sign-ins and sign-outs apart.
    main.settings().soundEvents.addLines({"Friend signs in", "in.wav", "Friend signs out", "out.wav"});
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return client.status() == "Login verified"; }));
    core::TContactGroup* friends = main.contactGroups().AddGroup("Friends");
    for (int c = 0; c < 100; ++c)
        friends->AddContact("c" + std::to_string(c));
    // marker is sent last, so its online value shows the whole flood has been handled.
    friends->AddContact("marker");

    std::string flood;
    for (int i = 0; i < 2000; ++i)
        flood += "QSTATUS s3 c" + std::to_string(i % 100) + ((i / 100) % 2 == 0 ? " 1" : " 0") + ":\r\n";
    server.sendNow(flood + "QSTATUS s3 marker 1:done\r\n");
    // A twenty-second bound for 2,001 lines.
    ASSERT_TRUE(waitUntil([&] { return main.contactData().UserValue("marker", "online") == "1"; }, 20000));

    const auto plays = [&](const char* file) {
        return std::count_if(client.calls.begin(), client.calls.end(),
                             [&](const std::string& call) { return call.find(file) != std::string::npos; });
    };
    // Every contact was last seen going offline; its one notice says so.
    EXPECT_EQ(noticeTexts(main), (std::vector<std::string>{"c0 has signed out", "c1 has signed out",
                                                           "c2 has signed out", "c3 has signed out"}));
    EXPECT_EQ(main.notices().waiting().size(), core::NoticeQueue::MaxWaiting);
    // 101 contacts signed in at some point (the 100 plus marker), less four on screen and four
    // waiting: 93, the count the merged notice gives later.
    EXPECT_EQ(main.notices().merged(core::NoticeKind::SignedIn), 101 - 4 - 4);
    // The four sounds played when the notices first came up as sign-ins; their text has since
    // followed the contacts to signed out without another sound.
    EXPECT_EQ(plays("in.wav"), 4);
    EXPECT_EQ(plays("out.wav"), 0);

    // Two rounds: the first finishes the four on screen so the four waiting come up, the second
    // finishes those, leaving only the merged notice.
    for (int round = 0; round < 2; ++round) {
        const std::vector<core::TPopupFrm*> shown = main.popups();
        for (core::TPopupFrm* popup : shown)
            finishNotice(popup);
    }
    ASSERT_EQ(main.popups().size(), 1u);
    EXPECT_EQ(main.popups()[0]->text(), "... and 93 more contacts signed in");
    EXPECT_TRUE(waitUntil([&] { return main.popups()[0]->isVisible(); }));
    // The waiting notices had taken their contacts' latest state: signed out.
    EXPECT_EQ(plays("out.wav"), 4);
    EXPECT_EQ(plays("in.wav"), 4 + 1);
}

// A server that takes the connection and never answers the sign-in: after 30 seconds the
// sign-in is given up as a failed connection, the secondary server is tried, and when that one
// is as quiet the connection page offers Reconnect.
TEST(MainWindow, ASignInWithoutAnAnswerIsGivenUpAfterThirtySeconds)
{
    FakeImServer primary;
    // stall with nothing before it: the server accepts the connection and never answers.
    primary.stall();
    FakeImServer secondary;
    secondary.stall();
    Client client(primary.host(), primary.port(), secondary.host(), secondary.port());
    TMainFrm& main = client.main;
    platform::ManualClock clock(5000);
    main.setClock(&clock);
    client.signIn("alice");
    ASSERT_TRUE(waitUntil([&] { return !primary.last().lines.empty(); }));
    // "Connected" means only that the socket is open; the sign-in timer is still waiting for AUTH.
    EXPECT_EQ(client.status(), "Connected");
    EXPECT_TRUE(main.SignInTimer->isActive());

    // One millisecond short of the timeout nothing happens, because the timer's handler compares
    // the clock, not its own tick count.
    clock.advance(TMainFrm::SignInTimeoutMs - 1);
    main.SignInTimerTimer();
    EXPECT_TRUE(main.IMclient().Active());
    clock.advance(1);
    // At the full timeout the sign-in is given up like a failed connection: logged, closed, and
    // the secondary tried.
    main.SignInTimerTimer();
    const std::string port = std::to_string(primary.port());
    EXPECT_TRUE(client.logged("*** No answer to the sign-in from host 127.0.0.1 at port " + port + " within 30 seconds"));
    EXPECT_TRUE(client.logged("*** Cannot connect to primary server: 127.0.0.1 AT PORT: " + port +
                              ". Trying secondary server..."));
    EXPECT_FALSE(main.SignInTimer->isActive());
    ASSERT_TRUE(waitUntil([&] { return primary.last().closedByClient; }));
    ASSERT_TRUE(waitUntil([&] { return !secondary.last().lines.empty(); }));
    EXPECT_EQ(secondary.last().lines[0], "CHALLENGE 0:");
    EXPECT_TRUE(main.Reconnect->isHidden());

    // A full timeout on the secondary as well.
    clock.advance(TMainFrm::SignInTimeoutMs);
    main.SignInTimerTimer();
    EXPECT_EQ(client.status(), "Could not connect to host");
    EXPECT_FALSE(main.Reconnect->isHidden());
    // The client points back at the primary, ready for Reconnect.
    EXPECT_EQ(main.IMclient().Port(), primary.port());
    ASSERT_TRUE(waitUntil([&] { return secondary.last().closedByClient; }));
    // The primary saw one connection only: giving up on the secondary does not start the primary
    // again on its own.
    EXPECT_EQ(primary.connectionCount(), 1);
}
