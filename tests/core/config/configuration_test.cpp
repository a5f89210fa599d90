// The configuration loader on the default program folder and on variants of "Config.ini".
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <algorithm>

#include <QFile>
#include <QMenuBar>
#include <QTcpServer>
#include <QTextEdit>

#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "platform/exception.h"
#include "platform/server_socket.h"
#include "platform/widgets/image.h"
#include "platform/widgets/panel.h"
#include "support/temp_program_folder.h"
#include "support/closed_port.h"

using core::LoadConfiguration;
using core::TMainFrm;
using testsupport::TempProgramFolder;

namespace {

// Each test gets a temporary program folder and a main window whose debug log writes to a text
// edit, so loads can be checked through settings, widgets and console lines.
class Configuration : public ::testing::Test {
protected:
    // Every test writes its own Config.ini before calling load.
    void writeConfig(const std::string& text) { folder.write(QStringLiteral("Config.ini"), QByteArray::fromStdString(text)); }

    // The fixture file with @PORTS@ replaced.
    void writeFixture(const QString& name, const std::string& ports)
    {
        // Reads a stored fixture and swaps the @PORTS@ marker for ports free at run time.
        QFile f(testsupport::testData(QStringLiteral("config/") + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        bytes.replace("@PORTS@", QByteArray::fromStdString(ports));
        folder.write(QStringLiteral("Config.ini"), bytes);
    }

    // The callbacks record message boxes and the terminate request in skinErrors, in the order
    // they happen, so skin errors can be checked without a dialog; the return value is the
    // loader's list of error lines.
    std::vector<std::string> load(QWidget* login = nullptr)
    {
        core::ConfigurationCallbacks callbacks;
        callbacks.loginForm = login;
        callbacks.messageBox = [this](const std::string& t) { skinErrors.push_back(t); };
        callbacks.terminate = [this] { skinErrors.push_back("terminate"); };
        return LoadConfiguration(main, callbacks).lines();
    }

    std::vector<std::string> consoleLines() const
    {
        std::vector<std::string> lines;
        // Splitting an empty text would give one empty line, so an empty console gives an empty
        // list instead.
        if (!console.toPlainText().isEmpty())
            for (const QString& line : console.toPlainText().split(QLatin1Char('\n')))
                lines.push_back(line.toStdString());
        return lines;
    }

    // Seeding the whole default folder is slow; most tests need only the two lists every load
    // reads (a missing one ends the load).
    explicit Configuration(TempProgramFolder::Seed seed = TempProgramFolder::Seed::Empty) : m_seed(seed) {}

    void SetUp() override
    {
        // Only the empty seed needs the two lists; the defaults seed already holds them.
        if (m_seed == TempProgramFolder::Seed::Empty) {
            folder.write(QStringLiteral("sounds/Default/sounds.txt"), "Private Message\r\nmessage.wav\r\n");
            folder.write(QStringLiteral("Emoticons/default/emoticons.txt"), ":) smile.gif\r\n:-) smile.gif\r\n");
        }
        main.setDebugLog(&console);
    }

    // Members are built in declaration order: folder reads m_seed and main reads folder.path(), so
    // m_seed must stay declared first.
    TempProgramFolder::Seed m_seed;
    TempProgramFolder folder{m_seed};
    TMainFrm main{folder.path()};
    QTextEdit console;
    std::vector<std::string> skinErrors;
};

} // namespace

class DefaultConfiguration : public Configuration {
protected:
    DefaultConfiguration() : Configuration(TempProgramFolder::Seed::Defaults) {}
};

// The login widget and its image carry the object names the [LoginFRM] skin script looks for.
TEST_F(DefaultConfiguration, LoadsWithoutErrorsAndSkinsTheWindows)
{
    QWidget login;
    login.setObjectName(QStringLiteral("LoginFRM"));
    auto* head = new platform::Image(&login);
    head->setObjectName(QStringLiteral("ImgHead"));

    // An empty list means every required key was found in the default folder.
    EXPECT_EQ(load(&login), std::vector<std::string>{});
    EXPECT_EQ(skinErrors, std::vector<std::string>{});

    const core::Settings& s = main.settings();
    EXPECT_TRUE(s.themed);
    EXPECT_EQ(s.themeName, "Default");
    EXPECT_EQ(s.environmentName, "Default");
    EXPECT_TRUE(s.skinFolder.endsWith(QStringLiteral("Skins/Default"))) << s.skinFolder.toStdString();
    ASSERT_TRUE(s.skinIni);
    EXPECT_EQ(s.skinIni->readString("ChatFRM", "Source", ""), "chat.txt");
    EXPECT_EQ(s.primaryHost, "127.0.0.1");
    EXPECT_EQ(s.primaryPort, 5023);
    EXPECT_EQ(s.secondaryHost, "");
    EXPECT_EQ(s.secondaryPort, 5024);
    EXPECT_FALSE(s.soundEvents.empty());
    EXPECT_FALSE(s.emoticons.empty());
    EXPECT_EQ(s.chatEnvironment.name, "Default");
    EXPECT_FALSE(s.chatEnvironment.header.empty());
    EXPECT_EQ(s.chatFont, (core::FontChoice{"Verdana", 10, 8404992}));
    EXPECT_EQ(s.formatterFont, (core::FontChoice{"Verdana", 12, 8404992}));
    EXPECT_FALSE(main.P2Pserver().Active());

    // The [MainFRM] script reached this window, [LoginFRM] the login window.
    EXPECT_EQ(main.WinHandle->height(), 44);
    EXPECT_FALSE(main.MainTitleIMG->picture().isNull());
    EXPECT_FALSE(main.mainWindowSkin().bitmaps.ListItemBg.isNull());
    EXPECT_FALSE(main.mainWindowSkin().bitmaps.ContactOnline.isNull());
    EXPECT_FALSE(head->picture().isNull());
    // Themed: no menu bar, frame shown, the desktop placed below the title bar.
    EXPECT_TRUE(main.NoThemeMainMenu->isHidden());
    EXPECT_FALSE(main.WinHandle->isHidden());
    EXPECT_EQ(main.Desktop->pos(), QPoint(10, 54));
    EXPECT_TRUE(main.windowFlags() & Qt::FramelessWindowHint);
}

// The four missing keys are reported in this order, and every other setting keeps its default.
TEST_F(Configuration, AnEmptyFileGivesFourErrorsInOrderAndTheDefaults)
{
    writeConfig("");
    EXPECT_EQ(load(), (std::vector<std::string>{"No theme selected. Please check your configuration file",
                                                "No default environment selected", "You must specify a primary host",
                                                "You must speciy a primary port"}));
    const core::Settings& s = main.settings();
    EXPECT_FALSE(s.themed);
    EXPECT_EQ(s.soundScheme, "Default");
    EXPECT_FALSE(s.soundsEnabled);
    EXPECT_EQ(s.secondaryPort, 5024);
    EXPECT_EQ(s.p2pPorts, "60423 60424");
    EXPECT_FALSE(s.p2pAccept);
    EXPECT_TRUE(s.p2pConnect);
    EXPECT_EQ(s.emoticonPack, "default");
    EXPECT_TRUE(s.allowEmoticons);
    EXPECT_TRUE(s.highlightUrl);
    EXPECT_TRUE(s.notifyMessage);
    EXPECT_TRUE(s.notifyClose);
    EXPECT_FALSE(s.blockNotInList);
    EXPECT_TRUE(s.blockFromList);
    EXPECT_FALSE(s.autoLogin);
    EXPECT_EQ(main.protocol().Capabilities.f1, 0);
    EXPECT_EQ(main.protocol().Capabilities.f2, 1);
    EXPECT_EQ(main.protocol().AppearOffline, 0);
    EXPECT_FALSE(main.P2Pserver().Active());
    // Not themed: the menu bar, no frame parts, the desktop over the whole window.
    EXPECT_FALSE(main.NoThemeMainMenu->isHidden());
    EXPECT_TRUE(main.WinHandle->isHidden());
    EXPECT_TRUE(main.WinSideL->isHidden());
    EXPECT_TRUE(main.WinSideR->isHidden());
    EXPECT_TRUE(main.WindowFooter->isHidden());
    EXPECT_EQ(platform::GetAlign(main.Desktop), platform::Align::Client);
    EXPECT_FALSE(main.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(Configuration, EveryKeyIsRead)
{
    // The IRC colour and alias lists are files the configuration names, so they must exist before
    // the load.
    folder.write(QStringLiteral("irc/colors.txt"), "black=1\r\nred=4\r\n");
    folder.write(QStringLiteral("irc/aliases.txt"), "/j=/join\r\n/q=/query\r\n");
    // A port reserved at run time keeps the listener from colliding with other processes.
    const int port = testsupport::reservedPort();
    writeFixture(QStringLiteral("every_key.ini"), std::to_string(port));

    EXPECT_EQ(load(), std::vector<std::string>{});
    const core::Settings& s = main.settings();
    EXPECT_TRUE(s.stayOnTop);
    EXPECT_TRUE(main.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(s.themed);
    EXPECT_EQ(s.primaryHost, "im.example.org");
    EXPECT_EQ(s.primaryPort, 6023);
    EXPECT_EQ(s.secondaryHost, "im2.example.org");
    EXPECT_EQ(s.secondaryPort, 6024);
    EXPECT_TRUE(s.soundsEnabled);
    EXPECT_EQ(s.ircColorScheme.lines(), (std::vector<std::string>{"black=1", "red=4"}));
    EXPECT_EQ(s.ircAliases.lines(), (std::vector<std::string>{"/j=/join", "/q=/query"}));
    EXPECT_EQ(s.ircFontFace, "Courier New");
    EXPECT_EQ(s.ircFontSize, 10); // 266: the low 8 bits
    EXPECT_EQ(s.ircNickname1, "ally");
    EXPECT_EQ(s.ircNickname2, "ally_");
    EXPECT_EQ(s.ircFullName, "Alice Liddell");
    EXPECT_EQ(s.ircEmail, "alice@example.org");
    EXPECT_EQ(s.ircDefaultServer, "Wonder Net");
    EXPECT_EQ(s.ircServerAddress, "irc.wonder.example");
    EXPECT_EQ(s.ircServerPort, 6697);
    EXPECT_EQ(s.ircServerPassword, "rabbit");
    EXPECT_EQ(s.ircServerNames.lines(), (std::vector<std::string>{"Local", "Wonder Net"}));
    EXPECT_EQ(s.ircServers.lines(),
              (std::vector<std::string>{"Local=127.0.0.1|6668||", "Wonder Net=irc.wonder.example|6697|rabbit|"}));
    EXPECT_TRUE(s.autoLogin);
    EXPECT_EQ(s.autoLoginUser, "alice");
    EXPECT_EQ(s.autoLoginPassword, "5f933566e6a228758725650790720349");
    EXPECT_EQ(main.protocol().AppearOffline, 1);
    EXPECT_TRUE(s.p2pAccept);
    EXPECT_FALSE(s.p2pConnect);
    EXPECT_EQ(main.protocol().Capabilities.f1, 1);
    EXPECT_EQ(main.protocol().Capabilities.f2, 0);
    EXPECT_FALSE(s.highlightUrl);
    EXPECT_FALSE(s.allowEmoticons);
    EXPECT_FALSE(s.notifyMessage);
    EXPECT_FALSE(s.notifyClose);
    EXPECT_TRUE(s.blockNotInList);
    EXPECT_FALSE(s.blockFromList);
    ASSERT_TRUE(main.P2Pserver().Active());
    EXPECT_EQ(main.P2Pserver().Port(), port);
    EXPECT_EQ(consoleLines(),
              std::vector<std::string>{"*** Pear-To-Pear server started and listening on port " + std::to_string(port)});
}

TEST_F(Configuration, DefaultIrcServerEntries)
{
    struct Case {
        const char* entry;
        const char* address;
        int port;
        const char* password;
    };
    // The cases share one main window and run in order, so the last case depends on the values the
    // third left behind; a trailing bar is optional and an empty field between bars is an empty
    // password.
    const Case cases[] = {
        {"irc.example.net|6667|secret|", "irc.example.net", 6667, "secret"},
        {"irc.example.net|6667|secret", "irc.example.net", 6667, "secret"},
        {"irc.example.net|6667||", "irc.example.net", 6667, ""},
        // Without a bar the previous values stay (here those of the case before).
        {"irc.example.net 6668", "irc.example.net", 6667, ""},
    };
    for (const Case& c : cases) {
        writeConfig(std::string("[IrcSettings]\r\nDefaultServer=Net\r\n[IRCservers]\r\nNet=") + c.entry + "\r\n");
        load();
        EXPECT_EQ(main.settings().ircServerAddress, c.address) << c.entry;
        EXPECT_EQ(main.settings().ircServerPort, c.port) << c.entry;
        EXPECT_EQ(main.settings().ircServerPassword, c.password) << c.entry;
    }
}

// A list the settings name that cannot be loaded is left empty with a line on the console; the
// load goes on to its end (the listener, the templates, the fonts after it are set).
TEST_F(Configuration, AListThatCannotBeLoadedIsLeftEmptyAndTheLoadGoesOn)
{
    struct Case {
        const char* config;
        const char* line; // the console line's start
        std::function<bool(const core::Settings&)> empty;
    };
    const auto noServer = [](const core::Settings& s) {
        return s.ircServerAddress.empty() && s.ircServerPort == 0 && s.ircServerPassword.empty();
    };
    // Cases: a server entry of only two fields, a port that is not a number, an unknown sound
    // scheme and an unknown emoticon pack.
    const Case cases[] = {
        {"[IrcSettings]\r\nDefaultServer=Net\r\n[IRCservers]\r\nNet=irc.example.net|6667\r\n",
         "*** IRC server Net: List index out of bounds", noServer},
        {"[IrcSettings]\r\nDefaultServer=Net\r\n[IRCservers]\r\nNet=irc.example.net|x6667|pw|\r\n",
         "*** IRC server Net: 'x6667' is not a valid integer value", noServer},
        {"[Sounds]\r\nScheme=Nope\r\n", "*** Cannot open file", [](const core::Settings& s) { return s.soundEvents.empty(); }},
        {"[Chatting]\r\nEmScheme=nope\r\n", "*** Cannot open file",
         [](const core::Settings& s) { return s.emoticons.empty(); }},
    };
    for (const Case& c : cases) {
        // The console is cleared each case so the line searched for belongs to this load.
        console.clear();
        writeConfig(c.config);
        EXPECT_NO_THROW(load()) << c.config;
        // std::as_const picks the const overload of settings.
        const core::Settings& s = std::as_const(main).settings();
        EXPECT_TRUE(c.empty(s)) << c.config;
        // The formatter font is set after the lists, so its value shows the load reached its end.
        EXPECT_EQ(s.formatterFont.face, "Verdana") << c.config;
        const std::vector<std::string> lines = consoleLines();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }))
            << c.config << ::testing::PrintToString(lines);
    }
}

TEST_F(Configuration, APrimaryPortThatIsNoNumberReadsAsZero)
{
    // "50x23" does not parse as a whole number, so the port reads as 0 and only the port error is
    // reported.
    writeConfig("[Appearence]\r\nTheme=Default\r\nEnvironment=Default\r\n[ImServers]\r\nPrimaryHost=h\r\nPrimaryPort=50x23\r\n");
    EXPECT_EQ(load(), std::vector<std::string>{"You must speciy a primary port"});
    EXPECT_EQ(main.settings().primaryPort, 0);
}

TEST_F(DefaultConfiguration, MissingSkinFilesSkipTheSkin)
{
    // The skin names a source file that does not exist; the skin is skipped without any message
    // box.
    folder.write(QStringLiteral("Skins/Default/Skin.ini"), "[MainFRM]\r\nSource=gone.txt\r\n");
    writeConfig("[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n");
    load();
    EXPECT_TRUE(main.MainTitleIMG->picture().isNull());
    EXPECT_TRUE(main.mainWindowSkin().bitmaps.ListItemBg.isNull());
    EXPECT_EQ(skinErrors, std::vector<std::string>{});
}

TEST_F(DefaultConfiguration, ASkinScriptWithErrorsIsReportedAndEndsTheProgram)
{
    // A script line without the closing ';' is a parse error: it is reported, terminate is
    // requested, and none of the script is applied.
    folder.write(QStringLiteral("Skins/Default/main.txt"), "defined::name MainTitleIMG::bitmap title.jpg\r\n");
    writeConfig("[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n");
    load();
    EXPECT_EQ(skinErrors, (std::vector<std::string>{
                              "Parse error on line 1: uncommnted code must end with a ';'", "terminate"}));
    EXPECT_TRUE(main.MainTitleIMG->picture().isNull()); // nothing of the script applied
}

TEST_F(Configuration, PeerToPeerListenerTakesTheFirstPortThatOpens)
{
    // busy holds a port open so that opening the listener there fails.
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::Any, 0));
    const int taken = busy.serverPort();
    const int free = testsupport::reservedPort();

    struct Case {
        std::string ports;
        bool accept;
        int expected; // 0: not listening
    };
    // Cases: a non-number is skipped; a taken port is skipped; only a taken port leaves no
    // listener; 0, -1 and 70000 are skipped as out of range; with Accept=0 nothing listens even on
    // a free port.
    const Case cases[] = {
        {"abc " + std::to_string(free), true, free},
        {std::to_string(taken) + " " + std::to_string(free), true, free},
        {std::to_string(taken), true, 0},
        {"0 -1 70000 " + std::to_string(free), true, free},
        {std::to_string(free), false, 0},
    };
    for (const Case& c : cases) {
        console.clear();
        writeConfig("[PearToPear]\r\nPorts=" + c.ports + "\r\nAccept=" + (c.accept ? "1" : "0") + "\r\n");
        load();
        EXPECT_EQ(main.P2Pserver().Active(), c.expected != 0) << c.ports;
        // The console gets a line only when a listener started.
        if (c.expected) {
            EXPECT_EQ(main.P2Pserver().Port(), c.expected) << c.ports;
            EXPECT_EQ(consoleLines(), std::vector<std::string>{"*** Pear-To-Pear server started and listening on port " +
                                                               std::to_string(c.expected)});
        } else {
            EXPECT_EQ(consoleLines(), std::vector<std::string>{}) << c.ports;
        }
    }
}

TEST_F(Configuration, LoadingTwiceReopensTheListener)
{
    const int port = testsupport::reservedPort();
    writeConfig("[PearToPear]\r\nPorts=" + std::to_string(port) + "\r\nAccept=1\r\n");
    load();
    ASSERT_TRUE(main.P2Pserver().Active());
    // The second load of the same file must leave the listener active on the same port.
    load();
    EXPECT_TRUE(main.P2Pserver().Active());
    EXPECT_EQ(main.P2Pserver().Port(), port);
}
