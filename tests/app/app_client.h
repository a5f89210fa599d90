#pragma once
// Whole clients for the tests: the start-up routine of a client with its own program folder,
// the settings it starts from, and what it asked of the desktop.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QStringList>
#include <QTimer>

#include "app/quorvale_app.h"
#include "core/forms/login_frm.h"
#include "core/main/main_frm.h"
#include "core/startup/load_frm.h"
#include "platform/ini_file.h"
#include "support/demo_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

namespace apptest {

inline constexpr const char* SecretDigest = "5ebe2294ecd0e0f08eab7690d2a6ee69"; // MD5 of "secret"

class Client {
public:
    explicit Client(const testsupport::TempProgramFolder& folder) : m_folder(folder) {}

    void set(const char* section, const char* key, const std::string& value) const
    {
        platform::IniFile(m_folder.file(QStringLiteral("Config.ini"))).writeString(section, key, value);
    }
    std::string get(const char* section, const char* key) const
    {
        return platform::IniFile(m_folder.file(QStringLiteral("Config.ini"))).readString(section, key, "<missing>");
    }
    void start(QStringList arguments = {}, bool listenForMessages = true)
    {
        app::StartupOptions options;
        options.programFolder = m_folder.path();
        options.arguments = std::move(arguments);
        options.terminate = [this] { ++terminated; };
        options.openUrl = [this](const std::string& url) { urls.push_back(url); };
        options.listenForMessages = listenForMessages;
        options.voice = voice;
        app = std::make_unique<app::QuorvaleApp>(std::move(options));
        app->Start();
    }
    // The splash timer's 2000 ms are up.
    void timerFires() const
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(app->loadFrm()->Timer, "timeout", Qt::DirectConnection));
    }
    core::TMainFrm& main() const { return *app->mainFrm(); }
    core::TLoginFrm& login() const { return *app->loginFrm(); }
    // Started without signing in (-silent), the splash over, the main window on screen.
    core::TMainFrm& startWithMainWindow()
    {
        start({QStringLiteral("-silent")});
        timerFires();
        main().show();
        return main();
    }

    std::unique_ptr<app::QuorvaleApp> app;
    // The sound devices and clock of the client's voice chat (unset: ALSA, the system clock).
    conversations::VoiceSetup voice;
    int terminated = 0;
    std::vector<std::string> urls;

private:
    const testsupport::TempProgramFolder& m_folder;
};

// A client of its own program folder (the defaults) that signs in at start-up to the IM server
// on host:port as user with the password "secret". prepare runs on the program folder first.
class SignedInClient {
public:
    SignedInClient(const std::string& host, int port, const std::string& user,
                   const std::function<void(SignedInClient&)>& prepare = {})
    {
        if (prepare)
            prepare(*this);
        client.set("ImServers", "PrimaryHost", host);
        client.set("ImServers", "PrimaryPort", std::to_string(port));
        client.set("AutoLogin", "Enabled", "1");
        client.set("AutoLogin", "Username", user);
        client.set("AutoLogin", "Password", SecretDigest);
        client.set("AutoLogin", "Invisible", "0");
        // Two clients of one user in one process: only one may listen for other programs.
        client.start({}, false);
        client.timerFires();
    }
    core::TMainFrm& main() const { return client.main(); }

    testsupport::TempProgramFolder folder{testsupport::TempProgramFolder::Seed::Defaults};
    Client client{folder};
};

// The lines user sent to the relay server of the given command, without their session tokens.
inline std::vector<std::string> sentBy(const testsupport::DemoServer& server, const std::string& user,
                                       const std::string& command)
{
    std::vector<std::string> out;
    for (const std::string& line : server.linesFrom(user)) {
        const auto packet = testsupport::DemoPacket::parse(line);
        if (packet.command != command)
            continue;
        std::string params;
        for (const std::string& p : packet.params)
            params += " " + p;
        out.push_back(command + params + ":" + packet.data);
    }
    return out;
}

} // namespace apptest
