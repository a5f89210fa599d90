#pragma once
// One client for the IRC tests: its own program folder with the IRC settings given, its main
// window (whose IRC client is under test), its IRC windows, and readers of the IRC console.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "irc/console_feed.h"
#include "irc/irc_client.h"
#include "irc/irc_windows.h"
#include "support/fake_irc_server.h"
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

    // Waits until the console shows every line the client gave it (they reach it in batches).
    void consoleCaughtUp() const
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return irc.consoleFeed().pendingLines() == 0; }));
    }
    std::vector<std::string> console() const
    {
        consoleCaughtUp();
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
        consoleCaughtUp();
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

    // The IRC window of name (null when none is open).
    conversations::TChat* window(const std::string& name) const { return windows.find(name); }
    conversations::TChat* waitWindow(const std::string& name) const
    {
        testsupport::waitUntil([&] { return window(name) != nullptr; });
        return window(name);
    }

    // The default program folder (templates, emoticons, sounds) with the settings above.
    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    core::TMainFrm main{folder.path()};
    irc::IrcClient irc{main};
    conversations::ChatWindows chats{main};
    irc::IrcWindows windows{irc, chats};
};

// A client registered on a fresh scripted server as alice with the password "pw".
struct Session {
    explicit Session(const IrcSettings& irc = IrcSettings()) : client(irc)
    {
        client.quickConnect(server.host(), server.port(), "alice", "pw");
        EXPECT_TRUE(testsupport::waitUntil([&] { return server.lines().size() >= 3; }));
    }
    // Sends bytes and waits until the client has handled them (the marker PING it sends last
    // is answered). The n-th call's marker is "sync" + n.
    void serve(const std::string& bytes)
    {
        const std::string marker = "sync" + std::to_string(++syncs);
        server.send(bytes + "PING :" + marker + "\r\n");
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto lines = server.lines();
            return !lines.empty() && lines.back() == "PONG :" + marker;
        }));
    }
    // The lines the client sent after its registration.
    std::vector<std::string> sentAfterRegistration() const
    {
        const auto lines = server.lines();
        return {lines.begin() + 3, lines.end()};
    }

    testsupport::FakeIrcServer server;
    TestClient client;
    int syncs = 0;
};

} // namespace irctest
