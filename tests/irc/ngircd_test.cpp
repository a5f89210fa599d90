// The IRC client against a real IRC server, ngircd, started on a free loopback port with a
// configuration of the test's own: registration, server options, the message of the day,
// nickname retry, joining from the command box and the favourites window, channel traffic,
// the server's PING, and the channel and private windows talking with a second client that
// speaks raw IRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

#include "conversations/chat/chat_frm.h"
#include "irc/irc_test_client.h"
#include "irc/ircfav_frm.h"
#include "platform/widgets/label.h"
#include "support/ngircd.h"
#include "support/wait.h"

using irctest::IrcSettings;
using irctest::TestClient;
using testsupport::waitUntil;

namespace {

using testsupport::Ngircd;
using testsupport::RawIrc;
using testsupport::ServerName;
using testsupport::ServerPassword;

std::vector<std::string> nicksOf(const conversations::TChat& chat)
{
    std::vector<std::string> nicks;
    for (int i = 0; i < chat.UserList->count(); ++i)
        nicks.push_back(chat.UserList->item(i)->text().toStdString());
    return nicks;
}

class NgircdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!m_server.available())
            GTEST_SKIP() << "ngircd is not installed";
        ASSERT_TRUE(m_server.start()) << m_server.output().toStdString();
    }

    // A client registered on the server as nick (nickname 1 in its settings too).
    std::unique_ptr<TestClient> registered(const std::string& nick, IrcSettings irc = IrcSettings())
    {
        irc.nickname1 = nick;
        auto client = std::make_unique<TestClient>(irc);
        client->quickConnect("127.0.0.1", m_server.port(), nick, ServerPassword);
        EXPECT_TRUE(waitUntil([&] { return !client->consoleLineStarting(welcome(client->client().Nick)).empty(); },
                              10000))
            << lines(*client);
        return client;
    }
    static std::string welcome(const std::string& nick) { return std::string(":") + ServerName + " 001 " + nick + " "; }
    static std::string lines(const TestClient& c)
    {
        std::string all;
        for (const std::string& line : c.console())
            all += line + "\n";
        return all;
    }
    // Types text into the command box and presses Enter.
    static void type(TestClient& c, const std::string& text)
    {
        c.main.IRCcommand->setText(QString::fromStdString(text));
        c.main.IRCcommand->returnPressed();
    }

    Ngircd m_server;
};

} // namespace

TEST_F(NgircdTest, RegistersAndReadsTheServersOptionsAndMessageOfTheDay)
{
    auto c = registered("quorva");
    EXPECT_TRUE(c->consoleHas("Connected to 127.0.0.1..."));
    // The message of the day shows its text; the lines around it are shown as received.
    ASSERT_TRUE(waitUntil([&] { return c->consoleHas(":- \"Hello from the test server\""); })) << lines(*c);
    EXPECT_FALSE(c->consoleLineStarting(std::string(":") + ServerName + " 376 quorva ").empty());
    EXPECT_TRUE(c->consoleLineStarting(std::string(":") + ServerName + " 372 ").empty());

    const platform::StringList& options = c->client().serverOptions();
    EXPECT_EQ(irc::LookupSetting(options, "PREFIX"), "(qaohv)~&@%+");
    EXPECT_EQ(irc::LookupSetting(options, "CHANTYPES"), "#&+");
    EXPECT_FALSE(irc::LookupSetting(options, "NICKLEN").empty());
    EXPECT_EQ(options.indexOf(":are"), -1);
    const std::pair<std::string, std::string> nicks[] = {{"~q", "q"}, {"&a", "a"}, {"@o", "o"},
                                                         {"%h", "h"},  {"+v", "v"}, {"plain", "plain"}};
    for (const auto& [nick, stripped] : nicks)
        EXPECT_EQ(c->irc.StripNickPrefix(nick), stripped) << nick;
}

TEST_F(NgircdTest, ASecondClientWithTheSameNickTakesNicknameTwo)
{
    auto first = registered("quorva");
    IrcSettings irc;
    irc.nickname2 = "quorvb";
    auto second = registered("quorva", irc);
    EXPECT_EQ(second->client().Nick, "quorvb");
    EXPECT_FALSE(second->consoleLineStarting(std::string(":") + ServerName + " 433 * quorva ").empty()) << lines(*second);
    EXPECT_FALSE(second->consoleLineStarting(welcome("quorvb")).empty());

    // A third with the same two nicks is told to choose another.
    irc.nickname1 = "quorva";
    auto third = std::make_unique<TestClient>(irc);
    third->quickConnect("127.0.0.1", m_server.port(), "quorva", ServerPassword);
    EXPECT_TRUE(waitUntil(
        [&] {
            return third->consoleHas("[******]quorva and quorvb are both taken. Chose a new nickname and type /nick "
                                     "<your nick>");
        },
        10000))
        << lines(*third);
}

TEST_F(NgircdTest, ChannelTrafficThroughTheCommandBoxAndTheFavourites)
{
    IrcSettings withAlias;
    withAlias.aliases = "1|/j JOIN {&p1}\r\n";
    auto alice = registered("alice", withAlias);
    auto bob = registered("bob");

    type(*alice, "/j #qtest");
    // The join itself is the channel window's; the names reply is shown.
    ASSERT_TRUE(waitUntil([&] { return !alice->consoleLineStarting(std::string(":") + ServerName + " 353 alice ").empty(); }))
        << lines(*alice);
    EXPECT_EQ(alice->consoleLineStarting(std::string(":") + ServerName + " 353 alice "),
              std::string(":") + ServerName + " 353 alice = #qtest :@alice");
    EXPECT_TRUE(alice->consoleLineStarting(":alice!").empty());

    irc::TIRCfavouritesFRM favourites(bob->folder.path(), bob->client());
    favourites.show();
    favourites.channel->setText(QStringLiteral("#qtest"));
    favourites.Join->click();
    ASSERT_TRUE(waitUntil([&] { return !bob->consoleLineStarting(std::string(":") + ServerName + " 366 bob #qtest ").empty(); }))
        << lines(*bob);

    // A line with a line break in it goes out as its first line only; the rest is no command.
    bob->irc.IrcSendLine("PRIVMSG #qtest :hello\r\nQUIT :injected");
    type(*bob, "/part #qtest :bye");
    ASSERT_TRUE(waitUntil([&] { return !alice->consoleLineStarting(":bob!").empty(); })) << lines(*alice);
    EXPECT_EQ(alice->consoleLineStarting(":bob!"), ":bob!~al@127.0.0.1 PART #qtest :bye");
    for (const std::string& line : alice->console())
        EXPECT_EQ(line.find("PRIVMSG"), std::string::npos) << line;
    EXPECT_TRUE(bob->client().connected());
    EXPECT_FALSE(bob->consoleHas("*** You have disconnected from 127.0.0.1"));
}

TEST_F(NgircdTest, TheServersPingIsAnsweredSoTheConnectionStays)
{
    auto c = registered("pinged");
    // The server pings after a second without traffic and drops a client that does not answer.
    ASSERT_TRUE(waitUntil([&] { return c->consoleHas("*** Ping? Pong! ***"); }, 15000)) << lines(*c);
    type(*c, "PING :still-here");
    ASSERT_TRUE(waitUntil([&] { return c->consoleHas(std::string(":") + ServerName + " PONG " + ServerName + " :still-here"); }))
        << lines(*c);
    EXPECT_TRUE(c->client().connected());
}

// Two of our clients and a raw one in a channel: joining by "/join" and from the favourites
// window, the nick list, messages both ways, long lines, the topic, a mode, joins and parts,
// a private message, and leaving by closing the window.
TEST_F(NgircdTest, ChannelAndPrivateWindowsWithARealServer)
{
    using conversations::TChat;
    RawIrc raw("rawbob");
    ASSERT_TRUE(raw.registerOn(m_server.port(), ServerPassword));
    raw.send("JOIN #qtest");
    ASSERT_FALSE(raw.waitFor(" 366 rawbob #qtest ").empty());

    // The shipped settings have no e-mail address: registration works all the same.
    IrcSettings noAddress;
    noAddress.email = "";
    auto alice = registered("alice", noAddress);
    EXPECT_EQ(alice->client().UserLine, "USER alice \"\" \"127.0.0.1\" :Alice Liddell");

    type(*alice, "/join #qtest");
    TChat* channel = alice->waitWindow("#qtest");
    ASSERT_NE(channel, nullptr) << lines(*alice);
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 2; })) << lines(*alice);
    EXPECT_EQ(nicksOf(*channel), (std::vector<std::string>{"@rawbob", "alice"}));

    // A second client of ours joins from the favourites window.
    auto bob = registered("bob");
    irc::TIRCfavouritesFRM favourites(bob->folder.path(), bob->client());
    favourites.show();
    favourites.channel->setText(QStringLiteral("#qtest"));
    favourites.Join->click();
    TChat* bobChannel = bob->waitWindow("#qtest");
    ASSERT_NE(bobChannel, nullptr) << lines(*bob);
    ASSERT_TRUE(waitUntil([&] { return bobChannel->UserList->count() == 3; })) << lines(*bob);
    EXPECT_EQ(nicksOf(*bobChannel), (std::vector<std::string>{"@rawbob", "alice", "bob"}));
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 3; }));
    EXPECT_EQ(nicksOf(*channel), (std::vector<std::string>{"@rawbob", "alice", "bob"}));

    // A message from the raw client, shown in the received head's font and as text.
    raw.send("PRIVMSG #qtest :hello <alice> & co");
    const auto& records = channel->transcript().records();
    const auto fromRaw = [&] {
        return std::find_if(records.begin(), records.end(), [](const auto& r) { return r.Sender == "rawbob"; });
    };
    ASSERT_TRUE(waitUntil([&] { return fromRaw() != records.end(); }));
    const conversations::TChatLine& received = *fromRaw();
    EXPECT_EQ(received.Sender, "rawbob");
    EXPECT_EQ(received.Direction, 1);
    EXPECT_EQ(received.Text, "<font color=\"#004080\" face=\"Verdana\" size=\"2\">hello &lt;alice&gt; &amp; co</font>");

    // Typed in the window: one line, and 250 characters as 100 + 100 + 50.
    QTest::keyClicks(channel->write, QStringLiteral("hi bob"));
    QTest::keyClick(channel->write, Qt::Key_Return);
    EXPECT_NE(raw.waitFor(" PRIVMSG #qtest :hi bob"), "");
    const std::string a100(100, 'a'), b100(100, 'b'), c50(50, 'c');
    QTest::keyClicks(channel->write, QString::fromStdString(a100 + b100 + c50));
    QTest::keyClick(channel->write, Qt::Key_Return);
    ASSERT_NE(raw.waitFor(" PRIVMSG #qtest :" + c50), "");
    const std::vector<std::string> pieces = raw.linesWith(" PRIVMSG #qtest :");
    ASSERT_EQ(pieces.size(), 4u);
    const std::string expected[] = {a100, b100, c50};
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(pieces[i].substr(pieces[i].find(" :") + 2), expected[i - 1]);
    // bob saw them as well, from alice.
    ASSERT_TRUE(waitUntil([&] { return bobChannel->transcript().records().size() >= 6; }));
    EXPECT_NE(bobChannel->transcript().records().at(0).Text.find(">You have joined #qtest<"), std::string::npos);
    EXPECT_EQ(bobChannel->transcript().records().at(2).Sender, "alice");

    // The topic, in the status label as text and on the board escaped; a mode line.
    raw.send("TOPIC #qtest :<b>news</b> & more");
    raw.send("MODE #qtest +v alice");
    ASSERT_TRUE(waitUntil([&] { return channel->StatusLabel->caption() == QStringLiteral("<b>news</b> & more"); }));
    ASSERT_TRUE(waitUntil([&] {
        for (const auto& record : channel->transcript().records())
            if (record.Text.find("rawbob sets mode: +v alice") != std::string::npos)
                return true;
        return false;
    }));
    bool topicNotice = false;
    for (const auto& record : channel->transcript().records())
        topicNotice = topicNotice || record.Text.find("rawbob changes topic to &lt;b&gt;news&lt;/b&gt; &amp; more") != std::string::npos;
    EXPECT_TRUE(topicNotice);

    // A raw client joining and leaving.
    RawIrc carol("rawcarol");
    ASSERT_TRUE(carol.registerOn(m_server.port(), ServerPassword));
    carol.send("JOIN #qtest");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 4; }));
    carol.send("PART #qtest :bye");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 3; }));
    // The voice given above shows in the list.
    EXPECT_EQ(nicksOf(*channel), (std::vector<std::string>{"@rawbob", "+alice", "bob"}));

    // A private message opens a window of its own; closing it leaves nothing.
    raw.send("PRIVMSG alice :psst");
    QPointer<TChat> secret = alice->waitWindow("rawbob");
    ASSERT_NE(secret, nullptr);
    ASSERT_EQ(secret->transcript().records().size(), 2u);
    QTest::keyClicks(secret->write, QStringLiteral("yes?"));
    QTest::keyClick(secret->write, Qt::Key_Return);
    EXPECT_NE(raw.waitFor(" PRIVMSG rawbob :yes?"), "");
    secret->close();

    // Closing the channel window leaves the channel; the others see alice go.
    QPointer<TChat> closing = channel;
    closing->close();
    EXPECT_NE(raw.waitFor(":alice!~alice@127.0.0.1 PART #qtest"), "");
    ASSERT_TRUE(waitUntil([&] { return bobChannel->UserList->count() == 2; }));
    EXPECT_EQ(nicksOf(*bobChannel), (std::vector<std::string>{"@rawbob", "bob"}));
    EXPECT_TRUE(alice->windows.windows().empty());
    EXPECT_TRUE(raw.linesWith(" PART rawbob").empty());
    EXPECT_TRUE(alice->client().connected());
}

// ---- a channel as the user lives in it: the list, commands typed in the window, errors ----

namespace {

// Everything the window's board holds, as the records' markup.
std::string recordsOf(const conversations::TChat& chat)
{
    std::string all;
    for (const auto& record : chat.transcript().records())
        all += record.Text + "\n";
    return all;
}

bool boardHas(const conversations::TChat& chat, const std::string& text)
{
    return recordsOf(chat).find(text) != std::string::npos;
}

// Types text into the window's box with key presses and presses Enter.
void typeInWindow(conversations::TChat& chat, const QString& text)
{
    QTest::keyClicks(chat.write, text);
    QTest::keyClick(chat.write, Qt::Key_Return);
}

class NgircdChannelTest : public NgircdTest {
protected:
    // rawbob (operator of #qtest) and alice, who joined it with "/join" in the command box.
    void SetUp() override
    {
        NgircdTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(raw.registerOn(m_server.port(), ServerPassword));
        raw.send("JOIN #qtest");
        ASSERT_FALSE(raw.waitFor(" 366 rawbob #qtest ").empty());
        alice = registered("alice");
        type(*alice, "/join #qtest");
        channel = alice->waitWindow("#qtest");
        ASSERT_NE(channel, nullptr) << lines(*alice);
        ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 2; })) << lines(*alice);
    }
    // Waits until the raw client got a line that holds text.
    bool rawGot(const std::string& text) { return !raw.waitFor(text).empty(); }

    RawIrc raw{"rawbob"};
    std::unique_ptr<TestClient> alice;
    conversations::TChat* channel = nullptr;
};

} // namespace

TEST_F(NgircdChannelTest, NickChangesOfTheOtherUserAndOfOurOwnAreFollowed)
{
    raw.send("NICK rawbob2");
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "rawbob is now known as rawbob2"); })) << recordsOf(*channel);
    EXPECT_EQ(nicksOf(*channel), (std::vector<std::string>{"@rawbob2", "alice"}));

    // Our own, typed in the channel window: the server's answer renames us.
    typeInWindow(*channel, QStringLiteral("/nick alice2"));
    ASSERT_TRUE(waitUntil([&] { return alice->client().Nick == "alice2"; })) << lines(*alice);
    EXPECT_TRUE(raw.linesWith("PRIVMSG #qtest :/nick").empty());
    ASSERT_TRUE(waitUntil([&] { return nicksOf(*channel) == std::vector<std::string>{"@rawbob2", "alice2"}; }));

    // A private message to the new nick opens the sender's window; the reply comes from us.
    raw.send("PRIVMSG alice2 :psst");
    conversations::TChat* secret = alice->waitWindow("rawbob2");
    ASSERT_NE(secret, nullptr) << lines(*alice);
    EXPECT_EQ(alice->window("alice2"), nullptr);
    typeInWindow(*secret, QStringLiteral("yes?"));
    EXPECT_TRUE(rawGot(":alice2!~al@127.0.0.1 PRIVMSG rawbob2 :yes?"));
    const auto& said = secret->transcript().records();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const auto& r) { return r.Sender == "alice2"; }))
        << recordsOf(*secret);

    // The partner renames: the private window follows, and replies go to the new nick.
    raw.send("NICK rawbob3");
    ASSERT_TRUE(waitUntil([&] { return alice->window("rawbob3") != nullptr; }));
    typeInWindow(*alice->window("rawbob3"), QStringLiteral("still there?"));
    EXPECT_TRUE(rawGot("PRIVMSG rawbob3 :still there?"));
}

TEST_F(NgircdChannelTest, QuitsAndKicksOfEitherSide)
{
    RawIrc carol("rawcarol");
    ASSERT_TRUE(carol.registerOn(m_server.port(), ServerPassword));
    carol.send("JOIN #qtest");
    RawIrc dave("rawdave");
    ASSERT_TRUE(dave.registerOn(m_server.port(), ServerPassword));
    dave.send("JOIN #qtest");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 4; }));

    carol.send("QUIT :off to bed");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 3; })) << recordsOf(*channel);
    EXPECT_TRUE(boardHas(*channel, "rawcarol has quit (")) << recordsOf(*channel);

    raw.send("KICK #qtest rawdave :behave");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 2; }));
    EXPECT_TRUE(boardHas(*channel, "rawdave was kicked from #qtest by rawbob (behave)")) << recordsOf(*channel);
    EXPECT_EQ(nicksOf(*channel), (std::vector<std::string>{"@rawbob", "alice"}));

    // The user is kicked: the window says so and no longer takes messages as sent.
    raw.send("KICK #qtest alice :out");
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "You were kicked from #qtest by rawbob (out)"); }))
        << recordsOf(*channel);
    EXPECT_EQ(channel->UserList->count(), 0);
    const std::size_t records = channel->transcript().records().size();
    typeInWindow(*channel, QStringLiteral("anyone?"));
    ASSERT_TRUE(waitUntil([&] { return channel->transcript().records().size() > records; }));
    EXPECT_TRUE(boardHas(*channel, "Your message was not sent: you are not in #qtest.")) << recordsOf(*channel);
    for (std::size_t i = records; i < channel->transcript().records().size(); ++i)
        EXPECT_NE(channel->transcript().records()[i].Sender, "alice");
    QTest::qWait(300);
    EXPECT_TRUE(raw.linesWith("anyone?").empty());
    EXPECT_TRUE(alice->client().connected());
}

TEST_F(NgircdChannelTest, OperatorAndVoiceModesReachTheList)
{
    raw.send("MODE #qtest +o alice");
    ASSERT_TRUE(waitUntil([&] { return nicksOf(*channel) == std::vector<std::string>{"@alice", "@rawbob"}; }))
        << recordsOf(*channel);
    raw.send("MODE #qtest +v-o alice alice");
    ASSERT_TRUE(waitUntil([&] { return nicksOf(*channel) == std::vector<std::string>{"@rawbob", "+alice"}; }))
        << recordsOf(*channel);
    // A key among the modes takes its own parameter.
    raw.send("MODE #qtest +k-v sesame2 alice");
    ASSERT_TRUE(waitUntil([&] { return nicksOf(*channel) == std::vector<std::string>{"@rawbob", "alice"}; }))
        << recordsOf(*channel);
}

TEST_F(NgircdChannelTest, ActionsBothWaysAndTextThatBeginsWithASlash)
{
    typeInWindow(*channel, QStringLiteral("/me waves"));
    EXPECT_TRUE(rawGot(":alice!~al@127.0.0.1 PRIVMSG #qtest :\x01" "ACTION waves\x01"));
    EXPECT_TRUE(boardHas(*channel, "* alice waves")) << recordsOf(*channel);
    EXPECT_TRUE(channel->write->toPlainText().isEmpty());

    raw.send("PRIVMSG #qtest :\x01" "ACTION dances <wildly>\x01");
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "* rawbob dances &lt;wildly&gt;"); })) << recordsOf(*channel);
    EXPECT_EQ(recordsOf(*channel).find('\x01'), std::string::npos);
    EXPECT_EQ(recordsOf(*channel).find("says"), std::string::npos);

    // "//" sends the text with one "/"; the topic command acts on the window's channel.
    typeInWindow(*channel, QStringLiteral("//usr/bin is full"));
    EXPECT_TRUE(rawGot("PRIVMSG #qtest :/usr/bin is full"));
    typeInWindow(*channel, QStringLiteral("/topic fresh news"));
    EXPECT_TRUE(rawGot("TOPIC #qtest :fresh news"));
    ASSERT_TRUE(waitUntil([&] { return channel->StatusLabel->caption() == QStringLiteral("fresh news"); }));
}

TEST_F(NgircdChannelTest, AVersionRequestIsAnsweredOnTheConsoleWithoutAWindow)
{
    raw.send("PRIVMSG alice :\x01VERSION\x01");
    EXPECT_TRUE(rawGot("NOTICE rawbob :\x01VERSION "));
    EXPECT_TRUE(alice->consoleHas("*** CTCP VERSION from rawbob")) << lines(*alice);
    EXPECT_EQ(alice->window("rawbob"), nullptr);
    EXPECT_EQ(alice->windows.windows().size(), 1u);
}

TEST_F(NgircdChannelTest, ErrorRepliesShowInTheWindowTheyConcern)
{
    // A moderated channel: alice's message is refused, and her window says so.
    raw.send("MODE #qtest +m");
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "sets mode: +m"); }));
    typeInWindow(*channel, QStringLiteral("can you hear me"));
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "#qtest: Cannot send to channel"); }, 10000))
        << recordsOf(*channel);

    // Joins refused by invitation only and by a key: a window says why.
    raw.send("JOIN #invited");
    raw.send("MODE #invited +i");
    raw.send("JOIN #locked");
    raw.send("MODE #locked +k sesame2");
    ASSERT_FALSE(raw.waitFor("MODE #locked +k").empty());
    type(*alice, "/join #invited");
    conversations::TChat* invited = alice->waitWindow("#invited");
    ASSERT_NE(invited, nullptr) << lines(*alice);
    ASSERT_TRUE(waitUntil([&] { return boardHas(*invited, "#invited: Cannot join channel"); })) << recordsOf(*invited);
    EXPECT_EQ(invited->UserList->count(), 0);
    type(*alice, "/join #locked");
    conversations::TChat* locked = alice->waitWindow("#locked");
    ASSERT_NE(locked, nullptr) << lines(*alice);
    ASSERT_TRUE(waitUntil([&] { return boardHas(*locked, "#locked: Cannot join channel"); })) << recordsOf(*locked);
    // Text typed there is not sent as if joined.
    typeInWindow(*locked, QStringLiteral("let me in"));
    EXPECT_TRUE(boardHas(*locked, "Your message was not sent: you are not in #locked."));
    // The console has them too.
    EXPECT_FALSE(alice->consoleLineStarting(std::string(":") + ServerName + " 473 alice #invited").empty());
}

TEST_F(NgircdChannelTest, AReconnectJoinsTheOpenChannelWindowsAgain)
{
    raw.send("JOIN #second");
    ASSERT_FALSE(raw.waitFor(" 366 rawbob #second ").empty());
    type(*alice, "/join #second");
    conversations::TChat* second = alice->waitWindow("#second");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(waitUntil([&] { return second->UserList->count() == 2; }));

    type(*alice, "/quit");
    ASSERT_TRUE(waitUntil([&] { return !alice->client().connected(); })) << lines(*alice);
    ASSERT_TRUE(waitUntil([&] { return boardHas(*second, "the connection was closed"); })) << recordsOf(*second);
    typeInWindow(*second, QStringLiteral("lost?"));
    EXPECT_TRUE(boardHas(*second, "Your message was not sent")) << recordsOf(*second);

    alice->quickConnect("127.0.0.1", m_server.port(), "alice", ServerPassword);
    ASSERT_TRUE(waitUntil([&] { return raw.linesWith(":alice!~al@127.0.0.1 JOIN").size() >= 4; }, 10000))
        << lines(*alice);
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 2 && second->UserList->count() == 2; }));
    second->write->clear();
    typeInWindow(*second, QStringLiteral("back again"));
    EXPECT_TRUE(rawGot("PRIVMSG #second :back again"));
    EXPECT_EQ(alice->windows.windows().size(), 2u);
}

TEST_F(NgircdChannelTest, Latin1AndUtf8LinesReadRightAndPastedTextGoesOutAsUtf8)
{
    raw.send("PRIVMSG #qtest :caf\xe9 cr\xe8me");
    raw.send("PRIVMSG #qtest :\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 caf\xc3\xa9");
    ASSERT_TRUE(waitUntil([&] { return channel->transcript().records().size() >= 3; }));
    const std::string text = recordsOf(*channel);
    EXPECT_NE(text.find("caf\xc3\xa9 cr\xc3\xa8me"), std::string::npos) << text;
    EXPECT_NE(text.find("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 caf\xc3\xa9"), std::string::npos) << text;

    // Pasted with the keyboard into the window's box.
    const QString mixed = QString::fromUtf8("Привет, Καλημέρα, 你好, مرحبا, 😀");
    QGuiApplication::clipboard()->setText(mixed);
    channel->write->setFocus();
    QTest::keyClick(channel->write, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(channel->write, Qt::Key_Return);
    EXPECT_TRUE(rawGot("PRIVMSG #qtest :" + mixed.toStdString()));

    // 150 Cyrillic letters go in pieces of 100 and 50 characters, none cut inside a letter.
    const QString letters(150, QChar(0x0416));
    channel->write->setPlainText(letters);
    QTest::keyClick(channel->write, Qt::Key_Return);
    const std::string prefix = "PRIVMSG #qtest :\xd0\x96";
    ASSERT_TRUE(waitUntil([&] { return raw.linesWith(prefix).size() >= 2; }));
    const auto pieces = raw.linesWith(prefix);
    ASSERT_EQ(pieces.size(), 2u) << ::testing::PrintToString(raw.linesWith("PRIVMSG"));
    EXPECT_EQ(pieces[0].substr(pieces[0].find(" :") + 2), QString(100, QChar(0x0416)).toStdString());
    EXPECT_EQ(pieces[1].substr(pieces[1].find(" :") + 2), QString(50, QChar(0x0416)).toStdString());
}

// Topics and reasons of several words go whole, from a window and from the command box; the
// other members see the reason of a part; an error reply to a command typed in a window is
// shown in that window; the user's own join and the topic are lines of the window.
TEST_F(NgircdChannelTest, TopicsAndReasonsOfSeveralWordsGoWholeAndErrorsShowInTheWindow)
{
    EXPECT_TRUE(boardHas(*channel, ">You have joined #qtest<")) << recordsOf(*channel);

    typeInWindow(*channel, QStringLiteral("/topic #qtest several words here"));
    EXPECT_TRUE(rawGot(":alice!~al@127.0.0.1 TOPIC #qtest :several words here"));
    ASSERT_TRUE(waitUntil([&] { return channel->StatusLabel->caption() == QStringLiteral("several words here"); }));
    type(*alice, "/topic #qtest from the command box");
    EXPECT_TRUE(rawGot(":alice!~al@127.0.0.1 TOPIC #qtest :from the command box"));

    // A command the server refuses: its reply is in the window it was typed in.
    typeInWindow(*channel, QStringLiteral("/kick"));
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, ">kick: Syntax error<"); })) << recordsOf(*channel) << lines(*alice);
    EXPECT_FALSE(alice->consoleLineStarting(std::string(":") + ServerName + " 461 alice kick").empty());

    RawIrc carol("rawcarol");
    ASSERT_TRUE(carol.registerOn(m_server.port(), ServerPassword));
    carol.send("JOIN #qtest");
    ASSERT_TRUE(waitUntil([&] { return channel->UserList->count() == 3; }));
    carol.send("PART #qtest :off for the night");
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, ">rawcarol has left #qtest (off for the night)<"); }))
        << recordsOf(*channel);

    RawIrc dave("rawdave");
    ASSERT_TRUE(dave.registerOn(m_server.port(), ServerPassword));
    dave.send("JOIN #qtest");
    raw.send("MODE #qtest +o alice");
    ASSERT_TRUE(waitUntil([&] { return nicksOf(*channel) == std::vector<std::string>{"@alice", "@rawbob", "rawdave"}; }));
    typeInWindow(*channel, QStringLiteral("/kick #qtest rawdave behave now please"));
    EXPECT_FALSE(dave.waitFor("KICK #qtest rawdave :behave now please").empty());
    ASSERT_TRUE(waitUntil([&] { return boardHas(*channel, "rawdave was kicked from #qtest by alice (behave now please)"); }))
        << recordsOf(*channel);

    typeInWindow(*channel, QStringLiteral("/part #qtest see you all"));
    EXPECT_TRUE(rawGot(":alice!~al@127.0.0.1 PART #qtest :see you all"));
}
