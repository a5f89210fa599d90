// The IRC client of the main window against a scripted server on loopback: connecting,
// registration bytes, PING, nickname retry, server options, which lines reach the console,
// partial and hostile input, disconnect and errors, the command box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QScrollBar>
#include <QTcpServer>
#include <QTextBlock>
#include <QTimer>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "support/closed_port.h"
#include "core/forms/console_log.h"
#include "irc/console_feed.h"
#include "irc/irc_client.h"
#include "irc/irc_test_client.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/widgets/panel.h"
#include "support/fake_irc_server.h"
#include "support/wait.h"

using irctest::IrcSettings;
using irctest::Session;
using irctest::TestClient;
using testsupport::FakeIrcServer;
using testsupport::waitUntil;

namespace {

const std::string Registration =
    "PASS pw\nNICK alice\nUSER al \"wonder.example\" \"127.0.0.1\" :Alice Liddell\n";

using testsupport::closedPort;

} // namespace

TEST(IrcClient, QuickConnectRegistersWithPassNickAndUser)
{
    FakeIrcServer server;
    TestClient c;
    c.main.IRCqconnectPanel->show();
    EXPECT_FALSE(c.main.IRCcommand->isEnabled());
    c.quickConnect(server.host(), server.port(), "alice", "pw");
    EXPECT_TRUE(c.main.IRCqconnectPanel->isHidden());
    ASSERT_TRUE(waitUntil([&] { return server.received() == Registration; })) << server.received();
    EXPECT_TRUE(c.main.IRCcommand->isEnabled());
    EXPECT_EQ(c.client().Server, "127.0.0.1");
    EXPECT_EQ(c.client().Nick, "alice");
    EXPECT_EQ(c.client().Password, "pw");
    EXPECT_EQ(c.client().UserLine, "USER al \"wonder.example\" \"127.0.0.1\" :Alice Liddell");
    EXPECT_TRUE(c.consoleHas("Connecting to 127.0.0.1 as alice..."));
    ASSERT_TRUE(c.consoleHas("Connected to 127.0.0.1..."));
    const QTextCharFormat f = c.consoleFormat("Connected to 127.0.0.1...");
    EXPECT_EQ(f.foreground().color(), platform::ColorToQColor(irc::IrcClient::ConnectionColor));
    EXPECT_NE(f.fontWeight(), QFont::Bold);
}

// The shipped settings have no e-mail address at all: the user part is nickname 1, so the
// line's parameters stay where servers look for them (the other addresses: IrcLines tests).
// Without a password no PASS goes out (servers answer an empty one with an error).
TEST(IrcClient, RegistrationWithoutAPasswordSendsNoPassAndNicknameOneWithoutAnAddress)
{
    FakeIrcServer server;
    IrcSettings irc;
    irc.email = "";
    irc.realName = "";
    TestClient c(irc);
    c.quickConnect(server.host(), server.port(), "bob");
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 2; }));
    EXPECT_EQ(server.received(), "NICK bob\nUSER alice \"\" \"127.0.0.1\" :\n");
}

// Text an earlier connection left without its line end is not glued to the first line of the
// next connection.
TEST(IrcClient, ANewConnectionStartsWithAnEmptyReceiveBuffer)
{
    Session s;
    s.server.send(":srv NOTICE alice :cut sh");
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().receiveBuffer().empty(); }));
    s.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().connected(); }));
    s.client.quickConnect(s.server.host(), s.server.port(), "alice", "pw");
    ASSERT_TRUE(waitUntil([&] { return s.server.connectionCount() == 2 && s.server.lines().size() >= 3; }));
    EXPECT_EQ(s.client.client().receiveBuffer(), "");
    s.serve(":srv NOTICE alice :fresh\r\n");
    EXPECT_TRUE(s.client.consoleHas(":srv NOTICE alice :fresh"));
    for (const std::string& line : s.client.console())
        EXPECT_EQ(line.find("cut sh"), std::string::npos) << line;
}

TEST(IrcClient, DefaultServerAndThePanelFilledFromIt)
{
    FakeIrcServer server;
    IrcSettings irc;
    irc.defaultServer = "Local";
    irc.serverEntry = "127.0.0.1|" + std::to_string(server.port()) + "|sesame|";
    TestClient c(irc);

    c.page().fast->click();
    EXPECT_FALSE(c.main.IRCqconnectPanel->isHidden());
    EXPECT_EQ(c.page().serverBox->text().toStdString(), "127.0.0.1 " + std::to_string(server.port()));
    EXPECT_EQ(c.page().nickBox->text(), QStringLiteral("alice"));
    EXPECT_EQ(c.page().passwordBox->text(), QStringLiteral("sesame"));

    // The default-server button leaves the panel as it is.
    c.page().defaultServer->click();
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 3; }));
    EXPECT_EQ(server.lines()[0], "PASS sesame");
    EXPECT_EQ(server.lines()[1], "NICK alice");
    EXPECT_FALSE(c.main.IRCqconnectPanel->isHidden());

    ASSERT_TRUE(waitUntil([&] { return c.client().connected(); }));

    // Again while connected: the user is asked first. No keeps the session.
    platform::DialogScript script;
    script.no();
    c.page().defaultServer->click();
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_NE(script.asked()[0].text.find("Drop this session"), std::string::npos);
    // A line through the session shows it still carries: nothing else came in the meantime.
    c.client().IrcSendLine("PING :still-here");
    ASSERT_TRUE(waitUntil([&] { return !server.lines().empty() && server.lines().back() == "PING :still-here"; }));
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_TRUE(c.client().connected());
    // Yes: the connection is closed first, then a new one registers.
    script.yes();
    c.page().defaultServer->click();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && server.lines().size() >= 3; }));
    EXPECT_TRUE(c.consoleHas("*** You have disconnected from 127.0.0.1"));
    EXPECT_EQ(script.unexpected(), 0);
}

TEST(IrcClient, ToolButtonsOpenTheFavouritesAndTheIrcSettings)
{
    TestClient c;
    std::vector<std::string> calls;
    core::MainWindowLinks links;
    links.showPreferences = [&](const std::string& page) { calls.push_back("preferences " + page); };
    c.main.setLinks(links);
    c.client().setLinks({[&] { calls.push_back("favourites"); }});
    c.page().channels->click();
    c.page().settings->click();
    EXPECT_EQ(calls, (std::vector<std::string>{"favourites", "preferences IRC Settings"}));
}

TEST(IrcClient, ConnectFromThePreferencesShowsTheIrcPage)
{
    FakeIrcServer server;
    IrcSettings irc;
    irc.defaultServer = "Local";
    irc.serverEntry = "127.0.0.1|" + std::to_string(server.port()) + "||";
    TestClient c(irc);
    c.main.IRCqconnectPanel->show();
    c.client().ConnectFromPreferences();
    EXPECT_TRUE(c.main.IRCqconnectPanel->isHidden());
    EXPECT_FALSE(c.main.TabIrc->isHidden());
    EXPECT_TRUE(c.main.TabContacts->isHidden());
    ASSERT_TRUE(waitUntil([&] { return server.lines().size() >= 2; }));
    EXPECT_EQ(server.lines()[0], "NICK alice");
}

TEST(IrcClient, AQuickConnectPortThatIsNoNumberOpensNothing)
{
    TestClient c;
    c.page().serverBox->setText(QStringLiteral("127.0.0.1:66x"));
    EXPECT_THROW(c.irc.ircconnectbtnClick(), platform::EConvertError);
    EXPECT_FALSE(c.main.IRCclient->opening());
    EXPECT_FALSE(c.main.IRCclient->Active());
    // A host alone takes port 6667.
    c.page().serverBox->setText(QStringLiteral("irc.invalid"));
    c.irc.ircconnectbtnClick();
    EXPECT_EQ(c.main.IRCclient->Host(), "irc.invalid");
    EXPECT_EQ(c.main.IRCclient->Port(), 6667);
    c.main.IRCclient->Close();
}

TEST(IrcClient, PingIsAnsweredWithTheServersTokenAsReceived)
{
    Session s;
    // Latin-1 tokens and UTF-8 ones come back as the very bytes.
    s.serve("PING :irc.tok 42\r\nPING\r\nPING  x\r\nPING :caf\xe9 \xff\x80\r\nPING :\xd0\x96 \xe9\r\n");
    EXPECT_EQ(s.sentAfterRegistration(),
              (std::vector<std::string>{"PONG :irc.tok 42", "PONG ", "PONG  x", "PONG :caf\xe9 \xff\x80",
                                        "PONG :\xd0\x96 \xe9", "PONG :sync1"}));
    EXPECT_EQ(s.server.received().substr(Registration.size(), 17), "PONG :irc.tok 42\n");
    ASSERT_TRUE(s.client.consoleHas("*** Ping? Pong! ***"));
    EXPECT_EQ(s.client.consoleFormat("*** Ping? Pong! ***").foreground().color(),
              platform::ColorToQColor(irc::IrcClient::PingColor));
    EXPECT_FALSE(s.client.consoleHas("PING :irc.tok 42"));
}

// A client-to-client PING from a Latin-1 nick is answered to that nick with its argument, both
// in the bytes that came; the console shows them as text.
TEST(IrcClient, ACtcpPingIsAnsweredInTheBytesThatCame)
{
    Session s;
    s.serve(":J\xf6rg!j@h PRIVMSG alice :\x01PING 12\xe9 \xd0\x96\x01\r\n");
    EXPECT_EQ(s.sentAfterRegistration(),
              (std::vector<std::string>{"NOTICE J\xf6rg :\x01PING 12\xe9 \xd0\x96\x01", "PONG :sync1"}));
    EXPECT_TRUE(s.client.consoleHas("*** CTCP PING 12\xc3\xa9 \xd0\x96 from J\xc3\xb6rg"));
}

// A flood of CTCP requests gets one answer a second at most, whoever sends them; the console
// shows every request. The clock is moved by hand.
TEST(IrcClient, CtcpRequestsAreAnsweredOnceASecondAtMost)
{
    Session s;
    platform::ManualClock clock(50000);
    s.client.client().setClock(&clock);
    struct Step {
        std::uint64_t advanceMs;
        std::string requests;
        std::vector<std::string> answers;
    };
    const std::vector<Step> steps = {
        {0, ":bob!b@h PRIVMSG alice :\x01VERSION\x01\r\n", {"NOTICE bob :\x01VERSION Quorvale IRC client\x01"}},
        // Within the second: neither the same sender nor another is answered.
        {0, ":bob!b@h PRIVMSG alice :\x01PING 1\x01\r\n:carol!c@h PRIVMSG alice :\x01PING 2\x01\r\n", {}},
        {999, ":carol!c@h PRIVMSG alice :\x01PING 3\x01\r\n", {}},
        {1, ":carol!c@h PRIVMSG alice :\x01PING 4\x01\r\n", {"NOTICE carol :\x01PING 4\x01"}},
        // Hostile: a hundred requests in one read.
        {1000, [] {
             std::string flood;
             for (int i = 0; i < 100; ++i)
                 flood += ":dave!d@h PRIVMSG alice :\x01PING " + std::to_string(100 + i) + "\x01\r\n";
             return flood;
         }(),
         {"NOTICE dave :\x01PING 100\x01"}},
    };
    for (const Step& step : steps) {
        clock.advance(step.advanceMs);
        const std::size_t before = s.sentAfterRegistration().size();
        s.serve(step.requests);
        std::vector<std::string> sent = s.sentAfterRegistration();
        sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
        sent.pop_back(); // the PONG of serve()'s marker
        EXPECT_EQ(sent, step.answers) << step.requests.substr(0, 60);
    }
    EXPECT_TRUE(s.client.consoleHas("*** CTCP PING 3 from carol"));
    EXPECT_TRUE(s.client.consoleHas("*** CTCP PING 199 from dave"));
}

TEST(IrcClient, NicknameTwoIsTriedOnceThenTheUserIsAsked)
{
    Session s;
    s.serve(":srv 433 * alice :Nickname is already in use\r\n");
    EXPECT_EQ(s.sentAfterRegistration().front(), "NICK :alice_");
    EXPECT_EQ(s.client.client().Nick, "alice_");
    EXPECT_TRUE(s.client.consoleHas(":srv 433 * alice :Nickname is already in use"));

    s.serve(":srv 433 * alice_ :Nickname is already in use\r\n");
    EXPECT_TRUE(s.client.consoleHas(
        "[******]alice and alice_ are both taken. Chose a new nickname and type /nick <your nick>"));
    EXPECT_FALSE(s.client.consoleHas(":srv 433 * alice_ :Nickname is already in use"));
    // A server that refuses nickname 1 again does not make the client send it for ever.
    s.serve(":srv 433 * alice :Nickname is already in use\r\n");
    int nickLines = 0;
    for (const std::string& line : s.sentAfterRegistration())
        nickLines += line.rfind("NICK", 0) == 0;
    EXPECT_EQ(nickLines, 1);
}

TEST(IrcClient, TheSameNicknameTwiceIsRetriedOnlyOnce)
{
    IrcSettings irc;
    irc.nickname2 = "alice";
    Session s(irc);
    s.serve(":srv 433 * alice :in use\r\n:srv 433 * alice :in use\r\n");
    EXPECT_EQ(s.sentAfterRegistration(), (std::vector<std::string>{"NICK :alice", "PONG :sync1"}));
    EXPECT_TRUE(s.client.consoleHas(
        "[******]alice and alice are both taken. Chose a new nickname and type /nick <your nick>"));
}

TEST(IrcClient, ServerOptionsFillFromEveryConnectionsReplies)
{
    Session s;
    s.serve(":srv 005 alice CHANTYPES=# PREFIX=(ov)@+ :are supported by this server\r\n"
            ":srv 005 alice NETWORK=Test NAMESX\r\n");
    EXPECT_EQ(s.client.client().serverOptions().lines(),
              (std::vector<std::string>{"CHANTYPES=#", "PREFIX=(ov)@+", "NETWORK=Test", "NAMESX"}));
    EXPECT_TRUE(s.client.consoleHas(":srv 005 alice NETWORK=Test NAMESX"));
    EXPECT_EQ(s.client.irc.StripNickPrefix("@op"), "op");
    EXPECT_EQ(s.client.irc.StripNickPrefix("+v"), "v");
    EXPECT_EQ(s.client.irc.StripNickPrefix("~q"), "~q");

    // A new connection starts a new list.
    platform::DialogScript script;
    script.yes();
    s.client.quickConnect(s.server.host(), s.server.port(), "alice", "pw");
    ASSERT_TRUE(waitUntil([&] { return s.server.connectionCount() == 2 && s.server.lines().size() >= 3; }));
    EXPECT_TRUE(s.client.client().serverOptions().empty());
    EXPECT_EQ(s.client.irc.StripNickPrefix("@op"), "@op");
}

TEST(IrcClient, AFloodOfServerOptionsIsBounded)
{
    Session s;
    std::string flood;
    for (int i = 0; i < 200; ++i) {
        flood += ":srv 005 alice";
        for (int j = 0; j < 10; ++j)
            flood += " T" + std::to_string(i * 10 + j);
        flood += " :are supported\r\n";
    }
    s.serve(flood);
    EXPECT_EQ(s.client.client().serverOptions().count(), irc::IrcClient::MaxServerOptions);
}

// What reaches the console: lines the client does not handle as received, names, parts and
// modes as well as in their windows, the message of the day's text; joins, topics and
// messages only in their windows.
TEST(IrcClient, TheConsoleShowsWhatNoWindowTakes)
{
    Session s;
    const std::string shown[] = {
        ":srv 001 alice :Welcome to the network",
        ":srv 353 alice = #chan :@alice +bob",
        ":bob!b@h PART #chan :bye",
        ":bob!b@h MODE #chan +o alice",
        ":srv NOTICE * :looking up your host",
        "ERROR :Closing link",
        "",
        "x",
    };
    const std::string windowsOnly[] = {
        ":alice!a@h JOIN :#chan",
        ":bob!b@h PRIVMSG #chan :hello all",
        ":bob!b@h PRIVMSG alice :hello you",
        ":bob!b@h TOPIC #chan :new topic",
        ":srv 332 alice #chan :the topic",
    };
    std::string bytes = std::string(windowsOnly[0]) + "\r\n";
    for (const std::string& line : shown)
        bytes += line + "\r\n";
    for (const std::string& line : windowsOnly)
        bytes += line + "\r\n";
    bytes += ":srv 372 alice :- Welcome to the message of the day\r\n";
    s.serve(bytes);
    for (const std::string& line : shown)
        EXPECT_TRUE(s.client.consoleHas(line)) << line;
    for (const std::string& line : windowsOnly)
        EXPECT_FALSE(s.client.consoleHas(line)) << line;
    EXPECT_TRUE(s.client.consoleHas(":- Welcome to the message of the day"));
    EXPECT_FALSE(s.client.consoleHas(":srv 372 alice :- Welcome to the message of the day"));
    ASSERT_NE(s.client.window("#chan"), nullptr);
    ASSERT_NE(s.client.window("bob"), nullptr);
    EXPECT_EQ(s.client.windows.windows().size(), 2u);
}

// A topic, join or message that no window takes (none open for the topic; without IRC
// windows at all) is shown on the console, never dropped.
TEST(IrcClient, ChannelLinesNoWindowTakesStayOnTheConsole)
{
    Session s;
    s.serve(":bob!b@h TOPIC #elsewhere :a topic\r\n:srv 332 alice #elsewhere :old topic\r\n");
    EXPECT_TRUE(s.client.consoleHas(":bob!b@h TOPIC #elsewhere :a topic"));
    EXPECT_TRUE(s.client.consoleHas(":srv 332 alice #elsewhere :old topic"));
    EXPECT_TRUE(s.client.windows.windows().empty());

    s.client.irc.setWindows(nullptr);
    const std::string lines[] = {":alice!a@h JOIN :#chan", ":bob!b@h PRIVMSG alice :hello you", ":srv 353 alice = #chan :@alice"};
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    s.serve(bytes);
    for (const std::string& line : lines)
        EXPECT_TRUE(s.client.consoleHas(line)) << line;
    EXPECT_TRUE(s.client.windows.windows().empty());
    s.client.irc.setWindows(&s.client.windows);
}

TEST(IrcClient, TextWithoutAFinalLineFeedWaitsForTheRestOfItsRead)
{
    Session s;
    s.server.send(":srv NOTICE alice :first\r\n:srv NOTICE alice :sec");
    ASSERT_TRUE(waitUntil([&] { return !s.client.client().receiveBuffer().empty(); }));
    EXPECT_FALSE(s.client.consoleHas(":srv NOTICE alice :first"));
    s.serve("ond\r\n");
    const std::vector<std::string> console = s.client.console();
    const auto first = std::find(console.begin(), console.end(), ":srv NOTICE alice :first");
    ASSERT_NE(first, console.end());
    ASSERT_NE(first + 1, console.end());
    EXPECT_EQ(*(first + 1), ":srv NOTICE alice :second");
    EXPECT_EQ(s.client.client().receiveBuffer(), "");
}

TEST(IrcClient, AServerThatNeverEndsALineCannotGrowTheBuffer)
{
    Session s;
    const std::string junk(8192, 'j');
    for (int i = 0; i < 40; ++i)
        s.server.send(junk);
    // Bytes arrive in reads of any size; the buffer stays near its bound all the while.
    s.serve("tail\r\n");
    EXPECT_LE(s.client.client().receiveBuffer().size(), irc::IrcLineBuffer::MaxBuffered);
    // The overlong line is dropped whole; the line after it is handled.
    EXPECT_TRUE(s.client.consoleHas("*** Ping? Pong! ***"));
    for (const std::string& line : s.client.console())
        EXPECT_LT(line.size(), irc::IrcLineBuffer::MaxBuffered);
}

TEST(IrcClient, BinaryAndShortLinesAreShownAndTheSessionGoesOn)
{
    Session s;
    std::string garbage;
    for (int i = 0; i < 256; ++i) {
        if (i != '\n')
            garbage += static_cast<char>(i);
    }
    const std::string lines[] = {
        garbage, std::string("\0\0\0", 3), ":", "::", " 433", "x 433", "x 005", "x 005 y", "PING", "\r\r", ":a 433 b"};
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    const std::size_t before = s.client.console().size();
    s.serve(bytes);
    EXPECT_TRUE(s.client.client().connected());
    EXPECT_GE(s.client.console().size(), before + 8);
    EXPECT_TRUE(s.client.consoleHas("x 005 y"));
    // "PING" alone is answered with an empty token.
    const auto sent = s.sentAfterRegistration();
    EXPECT_NE(std::find(sent.begin(), sent.end(), "PONG "), sent.end());
}

TEST(IrcClient, DisconnectDisablesTheCommandBox)
{
    Session s;
    ASSERT_TRUE(waitUntil([&] { return s.client.main.IRCcommand->isEnabled(); }));
    s.server.closeConnection();
    ASSERT_TRUE(waitUntil([&] { return s.client.consoleHas("*** You have disconnected from 127.0.0.1"); }));
    EXPECT_FALSE(s.client.main.IRCcommand->isEnabled());
    const QTextCharFormat f = s.client.consoleFormat("*** You have disconnected from 127.0.0.1");
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_EQ(f.foreground().color(), platform::ColorToQColor(irc::IrcClient::ConnectionColor));
}

TEST(IrcClient, ConnectAndLookupErrorsAreConsoleLinesOnly)
{
    TestClient c;
    c.quickConnect("127.0.0.1", closedPort(), "alice");
    ASSERT_TRUE(waitUntil([&] { return c.consoleHas("*** Could not connect to 127.0.0.1"); }));
    EXPECT_FALSE(c.main.IRCcommand->isEnabled());

    struct Case {
        platform::SocketErrorKind kind;
        std::string line;
    } cases[] = {
        {platform::SocketErrorKind::Lookup, "*** Could not resolve 127.0.0.1"},
        {platform::SocketErrorKind::Connect, "*** Could not connect to 127.0.0.1"},
        {platform::SocketErrorKind::Send, ""},
        {platform::SocketErrorKind::Receive, ""},
        {platform::SocketErrorKind::General, ""},
    };
    for (const Case& k : cases) {
        const std::size_t before = c.console().size();
        int code = 10061;
        c.irc.IRCclientError(k.kind, code);
        EXPECT_EQ(code, 0);
        if (k.line.empty()) {
            EXPECT_EQ(c.console().size(), before);
        } else {
            EXPECT_EQ(c.console().back(), k.line);
        }
    }
}

TEST(IrcClient, SendLineOnlyWhileConnectedAndNeverMoreThanOneLine)
{
    TestClient idle;
    const std::uint64_t writes = idle.main.IRCclient->writeCount();
    idle.irc.IrcSendLine("PRIVMSG #x :nobody hears");
    EXPECT_EQ(idle.main.IRCclient->writeCount(), writes);

    Session s;
    s.client.irc.IrcSendLine("PRIVMSG #x :one\r\nQUIT :injected");
    s.client.irc.IrcSendLine(std::string("NICK a\0QUIT", 11));
    s.serve("");
    EXPECT_EQ(s.sentAfterRegistration(),
              (std::vector<std::string>{"PRIVMSG #x :one", "NICK a", "PONG :sync1"}));
}

TEST(IrcClient, CommandBoxSendsLinesAndAliases)
{
    IrcSettings irc;
    irc.aliases = "1|/j JOIN {&p1}\r\n2|/msg PRIVMSG {&p1} :{&p2}\r\n";
    Session s(irc);
    QLineEdit* box = s.client.main.IRCcommand;
    ASSERT_TRUE(waitUntil([&] { return box->isEnabled(); }));
    // A lone "/" sends the empty line (a line feed alone); an empty box, blanks and "/" with
    // blanks send nothing.
    for (const char* typed :
         {"PRIVMSG #x :plain", "/J #chan", "/msg bob hi there", "/msg bob", "/whois bob", "/", "", "   ", "/  "}) {
        box->setText(QString::fromLatin1(typed));
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_TRUE(box->text().isEmpty()) << typed;
    }
    s.serve("");
    EXPECT_EQ(s.sentAfterRegistration(), (std::vector<std::string>{"PRIVMSG #x :plain", "JOIN #chan",
                                                                   "PRIVMSG bob :hi there", "whois bob", "",
                                                                   "PONG :sync1"}));
    EXPECT_TRUE(s.client.consoleHas("/msg requires 2 parameters"));
}

TEST(IrcClient, TheConsoleKeepsItsNewestLines)
{
    Session s;
    std::string many;
    for (int i = 0; i < irc::IrcClient::MaxConsoleLines + 300; ++i)
        many += ":srv NOTICE alice :line " + std::to_string(i) + "\r\n";
    s.serve(many);
    const std::vector<std::string> console = s.client.console();
    EXPECT_EQ(static_cast<int>(console.size()), irc::IrcClient::MaxConsoleLines);
    EXPECT_EQ(console.back(), "*** Ping? Pong! ***");
    EXPECT_EQ(console[console.size() - 2], ":srv NOTICE alice :line " + std::to_string(irc::IrcClient::MaxConsoleLines + 299));
    // Coloured lines keep their colour as old lines go.
    EXPECT_EQ(s.client.consoleFormat("*** Ping? Pong! ***").foreground().color(),
              platform::ColorToQColor(irc::IrcClient::PingColor));
    s.serve("");
    const std::vector<std::string> after = s.client.console();
    EXPECT_EQ(after[after.size() - 2], "*** Ping? Pong! ***");
    EXPECT_FALSE(s.client.consoleFormat(after[after.size() - 3]).hasProperty(QTextFormat::ForegroundBrush));
}

TEST(IrcClient, TheConsoleFollowsItsLastLine)
{
    Session s;
    s.client.main.resize(350, 500);
    s.client.main.ShowTab("Irc");
    s.client.main.show();
    std::string many;
    for (int i = 0; i < 200; ++i)
        many += ":srv NOTICE alice :line " + std::to_string(i) + "\r\n";
    s.serve(many);
    s.client.consoleCaughtUp();
    QScrollBar* bar = s.client.main.IRCdebugger->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// ---- what a server costs: bounded time per event, bounded memory ----

namespace {

// A clock that does not move: the read budget is counted in lines only.
class StoppedClock final : public platform::Clock {
public:
    std::uint64_t nowMs() const override { return 1000; }
};

} // namespace

// A burst of lines is handled a bounded part at a time, the event loop turning in between,
// and every line is handled in order.
TEST(IrcClient, AFloodIsHandledInPartsWithTheEventLoopTurningBetween)
{
    Session s;
    StoppedClock clock;
    s.client.client().setClock(&clock);
    // The most console lines added between two turns of the event loop.
    QTextDocument* console = s.client.main.IRCdebugger->document();
    int turns = 0;
    int seen = console->blockCount();
    int most = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++turns;
        most = std::max(most, console->blockCount() - seen);
        seen = console->blockCount();
    });
    ticker.start(0);
    const int lines = 4 * irc::IrcClient::MaxLinesPerRead;
    std::string flood;
    for (int i = 0; i < lines; ++i)
        flood += ":srv NOTICE alice :line " + std::to_string(i) + "\r\n";
    s.serve(flood);
    ticker.stop();
    EXPECT_GE(turns, 3);
    EXPECT_LE(most, irc::IrcClient::MaxLinesPerRead + 1);
    EXPECT_TRUE(s.client.consoleHas(":srv NOTICE alice :line 0"));
    EXPECT_TRUE(s.client.consoleHas(":srv NOTICE alice :line " + std::to_string(lines - 1)));
}

// A flood of long notices reaches the console a bounded share of text at a time: each read
// puts its lines on the console as one change, which the console lays out before the event loop
// turns again; no change is larger than the share, and every line comes, in order.
TEST(IrcClient, AFloodOfLongLinesReachesTheConsoleAShareAtATime)
{
    Session s;
    StoppedClock clock;
    s.client.client().setClock(&clock);
    QTextDocument* console = s.client.main.IRCdebugger->document();
    int changes = 0;
    int most = 0;
    QObject::connect(console, &QTextDocument::contentsChange, [&](int, int, int added) {
        ++changes;
        most = std::max(most, added);
    });
    const int lines = 2000;
    std::string flood;
    for (int i = 0; i < lines; ++i)
        flood += ":srv NOTICE alice :" + std::to_string(i) + " " + std::string(1200, 'n') + "\r\n";
    s.serve(flood);
    s.client.consoleCaughtUp();
    const int share = static_cast<int>(irc::ConsoleFeed::MaxBatchChars + irc::IrcClient::MaxConsoleLineChars);
    EXPECT_LE(most, share);
    EXPECT_GE(changes, lines * 1200 / share);
    const std::vector<std::string> shown = s.client.console();
    const auto first = std::find_if(shown.begin(), shown.end(), [](const std::string& l) { return l.rfind(":srv NOTICE alice :0 ", 0) == 0; });
    ASSERT_NE(first, shown.end());
    ASSERT_GE(shown.end() - first, lines);
    for (int i = 0; i < lines; ++i)
        EXPECT_EQ((first + i)->substr(0, 20 + std::to_string(i).size()), ":srv NOTICE alice :" + std::to_string(i) + " ");
}

// A flood of more than the console keeps, in a console on screen: a probe on the event loop
// sees each turn add at most one batch to the console, the lines waiting never exceed what the
// console keeps, and the console ends with the newest lines, in order, scrolled to the last.
TEST(IrcClient, AConsoleFloodComesInBoundedBatchesAndEndsWithTheNewest)
{
    Session s;
    StoppedClock clock;
    s.client.client().setClock(&clock);
    s.client.main.resize(900, 600);
    s.client.main.ShowTab("Irc");
    s.client.main.show();
    QTextDocument* console = s.client.main.IRCdebugger->document();
    const irc::ConsoleFeed& feed = s.client.client().consoleFeed();
    // The probe: after each turn of the event loop, the lines that turn added at the end of the
    // console (those after the last line of the turn before), in lines and characters.
    QString lastSeen = console->lastBlock().text();
    int mostLines = 0;
    int mostChars = 0;
    std::size_t mostWaiting = 0;
    std::size_t mostWaitingChars = 0;
    int mostShown = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        int lines = 0;
        int chars = 0;
        for (QTextBlock b = console->lastBlock(); b.isValid() && b.text() != lastSeen; b = b.previous()) {
            ++lines;
            chars += b.length();
        }
        lastSeen = console->lastBlock().text();
        mostLines = std::max(mostLines, lines);
        mostChars = std::max(mostChars, chars);
        mostWaiting = std::max(mostWaiting, feed.pendingLines());
        mostWaitingChars = std::max(mostWaitingChars, feed.pendingChars());
        mostShown = std::max(mostShown, console->characterCount());
    });
    probe.start(0);
    // Twice what the console keeps, in lines of 1.2 KB; then a message of the day of short lines.
    const int notices = 2 * core::ConsoleMaxChars / 1200;
    const int motd = 2 * irc::IrcClient::MaxConsoleLines;
    std::string flood;
    for (int i = 0; i < notices; ++i)
        flood += ":srv NOTICE alice :" + std::to_string(i) + " " + std::string(1200, 'n') + "\r\n";
    for (int i = 0; i < motd; ++i)
        flood += ":srv 372 alice :- motd line " + std::to_string(i) + "\r\n";
    s.serve(flood);
    s.client.consoleCaughtUp();
    probe.stop();

    EXPECT_LE(mostLines, irc::ConsoleFeed::MaxBatchLines);
    EXPECT_LE(mostChars, static_cast<int>(irc::ConsoleFeed::MaxBatchChars + irc::IrcClient::MaxConsoleLineChars + 1));
    EXPECT_LE(mostWaiting, static_cast<std::size_t>(irc::IrcClient::MaxConsoleLines));
    EXPECT_LE(mostWaitingChars, static_cast<std::size_t>(core::ConsoleMaxChars));
    EXPECT_LE(mostShown, core::ConsoleMaxChars);
    // The newest lines, in order: the message of the day, then the answered marker PING.
    const std::vector<std::string> shown = s.client.console();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(irc::IrcClient::MaxConsoleLines));
    EXPECT_EQ(shown.back(), "*** Ping? Pong! ***");
    for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
        const int n = motd - static_cast<int>(shown.size()) + 1 + static_cast<int>(i);
        ASSERT_EQ(shown[i], ":- motd line " + std::to_string(n)) << i;
    }
    // Scrolled to the newest.
    QScrollBar* bar = s.client.main.IRCdebugger->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

// Console lines are cut in characters; a PONG echoes at most a line's worth of token.
TEST(IrcClient, LongLinesAndTokensAreCut)
{
    Session s;
    const std::string zhe = "\xd0\x96";
    std::string huge;
    for (int i = 0; i < 6000; ++i)
        huge += zhe;
    std::string bytes;
    for (int i = 0; i < 5; ++i)
        bytes += ":srv NOTICE alice :" + huge + "\r\n";
    bytes += "PING :" + std::string(15000, 't') + "\r\n";
    s.serve(bytes);
    for (const std::string& line : s.client.console()) {
        EXPECT_LE(QString::fromStdString(line).size(), static_cast<qsizetype>(irc::IrcClient::MaxConsoleLineChars));
        EXPECT_EQ(line.find("\xef\xbf\xbd"), std::string::npos);
    }
    EXPECT_FALSE(s.client.consoleLineStarting(":srv NOTICE alice :" + zhe).empty());
    const auto sent = s.sentAfterRegistration();
    const auto pong = std::find_if(sent.begin(), sent.end(), [](const std::string& l) { return l.rfind("PONG :tt", 0) == 0; });
    ASSERT_NE(pong, sent.end());
    EXPECT_EQ(pong->size(), 5 + irc::IrcClient::MaxPongToken);
}

// A server that takes nothing of what is sent: what waits is bounded, each line counted with its
// end, then the connection is closed with a console line. How much the system takes first
// varies, so the last lines are sized from what waits before each of them.
TEST(IrcClient, WhatWaitsToBeSentIsBounded)
{
    struct Case {
        const char* name;
        std::int64_t past; // bytes the line goes past the bound
        bool sent;
    };
    constexpr std::int64_t bound = irc::IrcClient::MaxUnsentBytes;
    const std::string prefix = "PRIVMSG #x :";
    // A line that takes bytes on the wire, its end included.
    const auto lineOf = [&](std::int64_t bytes) { return prefix + std::string(bytes - prefix.size() - 1, 'x'); };
    for (const Case& c : {Case{"a line that fills what waits to the bound", 0, true},
                          Case{"a line one byte past the bound", 1, false}}) {
        QTcpServer deaf;
        ASSERT_TRUE(deaf.listen(QHostAddress::LocalHost, 0));
        TestClient t;
        t.quickConnect("127.0.0.1", deaf.serverPort(), "alice", "pw");
        ASSERT_TRUE(waitUntil([&] { return t.client().connected(); }));
        // The server accepted and never reads: the system's buffers fill, then the client's.
        const auto waiting = [&] { return t.main.IRCclient->PendingWriteBytes(); };
        for (int i = 0; i < 1000000 && bound - waiting() > 400; ++i) {
            t.client().IrcSendLine(lineOf(200));
            ASSERT_TRUE(t.client().connected()) << c.name << " " << i;
            ASSERT_LE(waiting(), bound) << c.name << " " << i;
        }
        const std::int64_t room = bound - waiting();
        ASSERT_LE(room, 400) << c.name;
        t.client().IrcSendLine(lineOf(room + c.past));
        EXPECT_EQ(t.client().connected(), c.sent) << c.name;
        EXPECT_LE(waiting(), bound) << c.name;
        // Whatever comes next closes the connection before what waits passes the bound.
        for (int i = 0; i < 1000 && t.client().connected(); ++i) {
            t.client().IrcSendLine(lineOf(200));
            EXPECT_LE(waiting(), bound) << c.name << " " << i;
        }
        EXPECT_FALSE(t.client().connected()) << c.name;
        EXPECT_TRUE(t.consoleHas("*** The server takes nothing of what is sent: the connection to 127.0.0.1 is closed"))
            << c.name;
    }
}
