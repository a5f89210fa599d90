#pragma once
// One client with the default program folder and theme, for the tests of the window's chrome,
// menus and contact commands: its main window (skinned, shown at a fixed place), what it asks
// of the other windows, and, once signed in to a scripted server, the lines it sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QString>

#include "core/config/configuration.h"
#include "core/main/main_frm.h"
#include "platform/client_socket.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/fake_im_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace chrometest {

struct ChromeClient {
    // server: signs in to it when given (the server's script is set up here).
    explicit ChromeClient(testsupport::FakeImServer* server = nullptr)
    {
        if (server) {
            server->send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
            platform::IniFile config(platform::JoinPath(folder.path(), QStringLiteral("Config.ini")));
            config.writeString("ImServers", "PrimaryHost", server->host());
            config.writeInteger("ImServers", "PrimaryPort", server->port());
        }
        core::ConfigurationCallbacks callbacks;
        callbacks.messageBox = [](const std::string& text) { ADD_FAILURE() << text; };
        EXPECT_EQ(core::LoadConfiguration(main, callbacks).lines(), std::vector<std::string>{});
        core::MainWindowLinks links;
        links.showLogin = [this] { calls.push_back("show login"); };
        links.clearAutoLogin = [this] { calls.push_back("untick auto-login"); };
        links.terminate = [this] { calls.push_back("terminate"); };
        links.showDebug = [this] { calls.push_back("show debug"); };
        links.showPreferences = [this](const std::string& page) { calls.push_back("show preferences " + page); };
        links.showUpdate = [this] { calls.push_back("show update"); };
        links.showAvatarWindow = [this] { calls.push_back("show avatar"); };
        links.showAvatarManager = [this] { calls.push_back("show avatar manager"); };
        links.showAbout = [this] { calls.push_back("show about"); };
        links.showArchive = [this] { calls.push_back("show archive"); };
        links.showDownloadManager = [this] { calls.push_back("show download manager"); };
        links.showNewChat = [this] { calls.push_back("show new chat"); };
        links.showAddContact = [this] { calls.push_back("show add contact"); };
        links.showContactDetails = [this](const std::string& user) { calls.push_back("show details " + user); };
        links.openUrl = [this](const std::string& url) { calls.push_back("open " + url); };
        main.setLinks(links);
        main.setGeometry(100, 50, 350, 560);
        main.show();
        if (server) {
            this->server = server;
            main.IMclient().setHost(main.settings().primaryHost);
            main.IMclient().setPort(main.settings().primaryPort);
            main.UserId = "alice";
            main.Password = "5f4dcc3b5aa765d61d8327deb882cf99";
            main.IMclient().Open();
            EXPECT_TRUE(testsupport::waitUntil([&] { return server->last().lines.size() >= SignInLines; }));
        }
    }

    // The lines of the sign-in: CHALLENGE, AUTH, AGENT, CONTACTC, QBIN and the status the
    // box shows.
    static constexpr std::size_t SignInLines = 6;
    // The lines sent after the sign-in (without the markers of sentSoFar).
    std::vector<std::string> sent() const
    {
        const auto& lines = server->last().lines;
        std::vector<std::string> after;
        for (std::size_t i = SignInLines; i < lines.size(); ++i)
            if (lines[i].rfind(Marker, 0) != 0)
                after.push_back(lines[i]);
        return after;
    }
    // Every line sent after the sign-in, proven complete by a round trip: once the event loop
    // has turned, the client writes a marker line on its own connection and the server waits
    // for it; the connection keeps order, so whatever the client wrote before is in.
    std::vector<std::string> sentSoFar()
    {
        QCoreApplication::processEvents();
        const std::string marker = Marker + std::to_string(++markers);
        main.IMclient().SendText(marker + "\r\n");
        const auto& lines = server->last().lines;
        EXPECT_TRUE(testsupport::waitUntil([&] { return std::find(lines.begin(), lines.end(), marker) != lines.end(); }))
            << "the round trip through the server";
        return sent();
    }
    // Waits until count lines have been sent after the sign-in.
    std::vector<std::string> waitSent(std::size_t count) const
    {
        testsupport::waitUntil([&] { return sent().size() >= count; });
        return sent();
    }

    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    core::TMainFrm main{folder.path()};
    testsupport::FakeImServer* server = nullptr;
    std::vector<std::string> calls;

private:
    static constexpr const char* Marker = "ROUNDTRIP ";
    int markers = 0;
};

// The entry of menu reached through the captions of path (sub-menus first), or null.
inline QAction* menuEntry(QMenu* menu, std::initializer_list<const char*> path)
{
    QAction* found = nullptr;
    for (const char* caption : path) {
        if (!menu)
            return nullptr;
        found = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QLatin1String(caption))
                found = action;
        if (!found)
            return nullptr;
        menu = found->menu();
    }
    return found;
}

// The captions of the menu's entries, separators as "-", sub-menus as "caption >".
inline std::vector<std::string> captions(const QMenu* menu)
{
    std::vector<std::string> out;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator())
            out.push_back("-");
        else
            out.push_back(action->text().toStdString() + (action->menu() ? " >" : ""));
    }
    return out;
}

} // namespace chrometest
