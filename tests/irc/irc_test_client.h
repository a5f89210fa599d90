#pragma once
// One client for the IRC tests: its own program folder with the IRC settings given, its main
// window (whose IRC client is under test), and readers of the IRC console.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "irc/irc_client.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace irctest {

struct IrcSettings {
    std::string nickname1 = "alice";
    std::string nickname2 = "alice_";
    std::string realName = "Alice Liddell";
    std::string email = "al@wonder.example";
    std::string defaultServer;        // a name of [IRCservers]; empty: none
    std::string serverEntry;          // its entry: address|port|password|
    std::string aliases;              // the alias file's text ("" : no alias file)
};

struct TestClient {
    explicit TestClient(const IrcSettings& irc = IrcSettings())
    {
        folder.write(QStringLiteral("sounds/Default/sounds.txt"), "");
        folder.write(QStringLiteral("Emoticons/default/emoticons.txt"), "");
        std::string config = "[Appearence]\r\nThemed=1\r\nTheme=Default\r\nEnvironment=Default\r\n"
                             "[ImServers]\r\nPrimaryHost=127.0.0.1\r\nPrimaryPort=5023\r\n"
                             "[IrcSettings]\r\nNickname1=" + irc.nickname1 + "\r\nNickname2=" + irc.nickname2 +
                             "\r\nRealName=" + irc.realName + "\r\nEmailAddress=" + irc.email +
                             "\r\nDefaultServer=" + irc.defaultServer + "\r\n";
        if (!irc.aliases.empty()) {
            config += "Aliases=aliases.txt\r\n";
            folder.write(QStringLiteral("aliases.txt"), QByteArray::fromStdString(irc.aliases));
        }
        config += "[IRCservers]\r\n";
        if (!irc.defaultServer.empty())
            config += irc.defaultServer + "=" + irc.serverEntry + "\r\n";
        folder.write(QStringLiteral("Config.ini"), QByteArray::fromStdString(config));
        core::ConfigurationCallbacks callbacks;
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        EXPECT_EQ(core::LoadConfiguration(main, callbacks).lines(), std::vector<std::string>{});
    }

    irc::IrcClient& client() { return irc; }
    const irc::IrcPageControls& page() { return client().page(); }

    std::vector<std::string> console() const
    {
        std::vector<std::string> lines;
        for (QTextBlock b = main.IRCdebugger->document()->begin(); b.isValid(); b = b.next())
            lines.push_back(b.text().toStdString());
        return lines;
    }
    bool consoleHas(const std::string& line) const
    {
        const auto lines = console();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The first console line that begins with start; empty when none.
    std::string consoleLineStarting(const std::string& start) const
    {
        for (const std::string& line : console()) {
            if (line.compare(0, start.size(), start) == 0)
                return line;
        }
        return {};
    }
    // The colour and weight of the console line text.
    QTextCharFormat consoleFormat(const std::string& line) const
    {
        for (QTextBlock b = main.IRCdebugger->document()->begin(); b.isValid(); b = b.next()) {
            if (b.text().toStdString() == line) {
                QTextCursor c(b);
                c.setPosition(b.position() + 1);
                return c.charFormat();
            }
        }
        ADD_FAILURE() << "no console line " << line;
        return {};
    }

    // Quick connect to host:port with nick and password.
    void quickConnect(const std::string& host, int port, const std::string& nick, const std::string& password = "")
    {
        page().serverBox->setText(QString::fromStdString(host + ":" + std::to_string(port)));
        page().nickBox->setText(QString::fromStdString(nick));
        page().passwordBox->setText(QString::fromStdString(password));
        page().quickConnect->click();
    }

    testsupport::TempProgramFolder folder;
    core::TMainFrm main{folder.path()};
    irc::IrcClient irc{main};
};

} // namespace irctest
