// The IRC client against a real IRC server, ngircd, started on a free loopback port with a
// configuration of the test's own: registration, server options, the message of the day,
// nickname retry, joining from the command box and the favourites window, channel traffic,
// and the server's PING.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "irc/irc_test_client.h"
#include "irc/ircfav_frm.h"
#include "support/wait.h"

using irctest::IrcSettings;
using irctest::TestClient;
using testsupport::waitUntil;

namespace {

constexpr const char* ServerName = "irc.quorvale.test";
constexpr const char* ServerPassword = "sesame";

// One ngircd process on 127.0.0.1 for the test that makes it.
class Ngircd {
public:
    Ngircd()
    {
        m_binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"));
        if (m_binary.isEmpty())
            m_binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"), {QStringLiteral("/usr/sbin"),
                                                                                 QStringLiteral("/sbin")});
    }
    ~Ngircd()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    bool available() const { return !m_binary.isEmpty(); }

    // Starts the server and waits until it accepts connections.
    bool start()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
        probe.close();
        // The server drops root for "nobody": its files must be readable by everyone.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString config = m_dir.filePath(QStringLiteral("ngircd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("[Global]\nName = %1\nInfo = Quorvale test server\nPassword = %2\n"
                                  "Listen = 127.0.0.1\nPorts = %3\nMotdPhrase = \"Hello from the test server\"\n"
                                  "PidFile = %4\n"
                                  "[Limits]\nMaxConnectionsIP = 0\nPingTimeout = 1\nPongTimeout = 5\n"
                                  "[Options]\nDNS = no\nIdent = no\nPAM = no\n")
                       .arg(QLatin1String(ServerName), QLatin1String(ServerPassword), QString::number(m_port),
                            m_dir.filePath(QStringLiteral("ngircd.pid")))
                       .toUtf8());
        file.close();
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_binary, {QStringLiteral("-n"), QStringLiteral("-f"), config});
        if (!m_process.waitForStarted(5000))
            return false;
        return waitUntil(
            [this] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
                const bool up = s.waitForConnected(200);
                s.abort();
                return up || m_process.state() == QProcess::NotRunning;
            },
            10000) &&
               m_process.state() == QProcess::Running;
    }
    int port() const { return m_port; }
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_binary;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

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
