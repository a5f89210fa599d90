#pragma once
// The configuration loader: reads "Config.ini" of the program folder into the main window's
// settings, checks the four values the program cannot run without, gives the main window its
// look (themed or plain), skins the main and login windows, loads the lists the settings name
// and (re)starts the peer-to-peer listener.

#include <functional>
#include <string>

#include <QString>

#include "core/config/settings.h"
#include "platform/string_list.h"

class QWidget;

namespace platform {
class IniFile;
class ServerSocket;
}

namespace core {

class TChatProtocol;
struct MainWindowSkin;

// What the loader fills and drives: the main window.
class ConfigurationHost {
public:
    virtual ~ConfigurationHost() = default;

    virtual QString programFolder() const = 0;
    virtual Settings& settings() = 0;
    // The skin pictures and stretch list the [MainFRM] script fills.
    virtual MainWindowSkin& mainWindowSkin() = 0;
    // The IM session: its appear-offline flag and capability flags are set from the file.
    virtual TChatProtocol& protocol() = 0;
    // The peer-to-peer listener (`P2Pserver`).
    virtual platform::ServerSocket& P2Pserver() = 0;
    // The main window itself (skinned with [MainFRM]).
    virtual QWidget* mainForm() = 0;
    // Themed: own title bar and frame, round regions. Plain: menu bar and a sizeable border.
    virtual void applyWindowLook(bool themed) = 0;
    // Makes the main window a stay-on-top window.
    virtual void makeStayOnTop() = 0;
    // The skin has been applied to the main window (it may have put its own pictures back).
    virtual void skinApplied() = 0;
    // A line for the debug console.
    virtual void debugLog(const std::string& text) = 0;
};

// The start-up side of a load.
struct ConfigurationCallbacks {
    // The login window, skinned with [LoginFRM]; when null the window named "LoginFRM" is
    // looked for among the application's windows.
    QWidget* loginForm = nullptr;
    // Errors of a skin script: each shown in a message box, then the application is asked to
    // end.
    std::function<void(const std::string& text)> messageBox;
    std::function<void()> terminate;
};

// Messages of the four checks.
inline constexpr const char* NoThemeMessage = "No theme selected. Please check your configuration file";
inline constexpr const char* NoEnvironmentMessage = "No default environment selected";
inline constexpr const char* NoPrimaryHostMessage = "You must specify a primary host";
inline constexpr const char* NoPrimaryPortMessage = "You must speciy a primary port";

// What the program says of a configuration with errors: "You have errors in your
// configuration file" in one message box, then the errors, one per line, in a second.
void ShowConfigurationErrors(const platform::StringList& errors, QWidget* parent = nullptr);

// The messages of the four checks of a configuration file, in the order theme, environment,
// primary host, primary port (none when all four are set).
platform::StringList CheckRequiredSettings(const platform::IniFile& config);
// Why the lists a configuration file names cannot be loaded from the program folder: the sound
// scheme's list, the emoticon pack's list, the default IRC server's entry (none when all load).
platform::StringList CheckOptionalLists(const platform::IniFile& config, const QString& programFolder);

// Loads "Config.ini" (see above) and returns the error messages of the four checks
// (CheckRequiredSettings); the load goes on after each. A list the settings name that cannot
// be loaded (the sound scheme's or the emoticon pack's list, the default IRC server's entry)
// is written to the debug console ("*** " + why) and left empty; the load goes on.
platform::StringList LoadConfiguration(ConfigurationHost& host, const ConfigurationCallbacks& callbacks);

// Closes the listener, then, when direct connections are accepted, opens it on the first
// port of the blank-separated list that opens (ports that are no number or that cannot be
// opened are skipped). Returns true when it listens.
bool StartPeerToPeerListener(platform::ServerSocket& server, const Settings& settings,
                             const std::function<void(const std::string& text)>& debugLog);

} // namespace core
