/*
 * Reads Config.ini in the program folder into the host's Settings and applies it step by step:
 * window look and skins, stay-on-top, IM servers, sounds, IRC, auto-login, peer-to-peer flags,
 * chatting options, emoticons, chat environment and fonts. At the end it restarts the peer-to-peer
 * listener. Missing required settings are gathered as messages and returned, but the load goes on
 * with whatever values are present. An optional list that fails is logged and left empty.
 * CheckOptionalLists runs the same loads only to gather their errors, and ShowConfigurationErrors
 * shows a list of messages in two message boxes.
 */
#include "core/config/configuration.h"

#include <string_view>

#include <QFileInfo>

#include "core/forms/login_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/skin/skin_applier.h"
#include "core/util/string_helpers.h"
#include "platform/convert.h"
#include "platform/dialogs.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/server_socket.h"

namespace core {

namespace {

// The conversation window's initial font and the message formatter's starting font.
constexpr platform::TColor DefaultFontColor = 8404992; // blue 128, green 64, red 0

void readLook(const platform::IniFile& config, const QString& programFolder, Settings& s)
{
    s.themed = config.readBool("Appearence", "Themed", false);
    s.themeName = config.readString("Appearence", "Theme", "");
    s.environmentName = config.readString("Appearence", "Environment", "");
    // For the theme "Blue" this is the program folder joined with "Skins\Blue\"; applySkins then
    // reads Skin.ini from there.
    s.skinFolder = platform::JoinPath(programFolder, "Skins\\" + s.themeName + "\\");
}

// [MainFRM] and [LoginFRM] of "Skin.ini": each script that exists is applied to its window, in
// the plain look too (which only gives the windows the system's frame).
void applySkins(ConfigurationHost& host, const ConfigurationCallbacks& callbacks)
{
    Settings& s = host.settings();
    // Replaces any Skin.ini object kept from an earlier load; the settings own it.
    s.skinIni = std::make_unique<platform::IniFile>(platform::JoinPath(s.skinFolder, std::string_view("Skin.ini")));
    SkinContext context;
    context.skinFolder = s.skinFolder;
    context.mainWindow = &host.mainWindowSkin();
    context.mode = SkinContext::Mode::StartUp;
    context.messageBox = callbacks.messageBox;
    context.terminate = callbacks.terminate;
    struct Target {
        const char* section;
        const char* formName;
        QWidget* form;
    };
    // Each entry pairs a Skin.ini section with the form name given to ApplySkin and the widget the
    // script is applied to.
    const Target targets[] = {{"MainFRM", "MainFrm", host.mainForm()}, {"LoginFRM", "LoginFRM", callbacks.loginForm}};
    for (const Target& t : targets) {
        const std::string source = s.skinIni->readString(t.section, "Source", "");
        // A window with no Source, or whose script path is not a file, keeps its look, and no
        // error is reported.
        if (source.empty())
            continue;
        const QString script = platform::JoinPath(s.skinFolder, std::string_view(source));
        if (QFileInfo(script).isFile())
            ApplySkin(t.formName, script, t.form, context);
    }
}

void readServers(const platform::IniFile& config, Settings& s)
{
    s.primaryHost = config.readString("ImServers", "PrimaryHost", "");
    s.primaryPort = config.readInteger("ImServers", "PrimaryPort", 0);
    s.secondaryHost = config.readString("ImServers", "SecondaryHost", "");
    // The secondary port defaults to 5024, but the primary port defaults to 0, which
    // CheckRequiredSettings reports as missing.
    s.secondaryPort = config.readInteger("ImServers", "SecondaryPort", 5024);
}

// The default IRC server's entry: address|port|password| (the last bar may be left out). An
// entry without a bar leaves the previous values. An entry with fewer than three fields
// (platform::EListError) or a port that is no number (platform::EConvertError) raises and
// changes nothing.
void readDefaultIrcServer(const platform::IniFile& config, const std::string& name, Settings& s)
{
    const std::string entry = config.readString("IRCservers", name, "");
    if (entry.empty() || entry.find('|') == std::string::npos)
        return;
    const platform::StringList fields(SplitToList(entry, "|"));
    const std::string address = fields.at(0);
    // All three fields are read before s is written, so a throw here leaves the earlier values.
    // For "a|6667|pw" the result is address a, port 6667 and password pw.
    const int port = platform::StrToInt(fields.at(1));
    s.ircServerPassword = fields.at(2);
    s.ircServerAddress = address;
    s.ircServerPort = port;
}

// Loads an optional list with load; one that cannot be read gives a console line and an
// empty list, and the program goes on without it.
template <typename Load>
platform::StringList optionalList(ConfigurationHost& host, Load load)
{
    try {
        return load();
    } catch (const platform::Exception& e) {
        host.debugLog(std::string("*** ") + e.what());
        return {};
    }
}

void readIrc(ConfigurationHost& host, const platform::IniFile& config, const QString& programFolder, Settings& s)
{
    s.ircColorScheme = LoadOptionalLines(programFolder, config.readString("IrcSettings", "ColorScheme", ""));
    s.ircAliases = LoadOptionalLines(programFolder, config.readString("IrcSettings", "Aliases", ""));
    s.ircFontFace = config.readString("IrcSettings", "Font", "");
    // Only the low byte is kept: 266 becomes 10.
    s.ircFontSize = static_cast<std::uint8_t>(config.readInteger("IrcSettings", "FontSize", 0) & 0xFF);
    s.ircNickname1 = config.readString("IrcSettings", "Nickname1", "");
    s.ircNickname2 = config.readString("IrcSettings", "Nickname2", "");
    s.ircFullName = config.readString("IrcSettings", "RealName", "");
    s.ircEmail = config.readString("IrcSettings", "EmailAddress", "");
    s.ircDefaultServer = config.readString("IrcSettings", "DefaultServer", "");

    try {
        readDefaultIrcServer(config, s.ircDefaultServer, s);
    } catch (const platform::Exception& e) {
        // The program runs without a default IRC server.
        host.debugLog("*** IRC server " + s.ircDefaultServer + ": " + e.what());
        // The earlier server's values are cleared too, so a bad entry leaves no server from a
        // previous load behind.
        s.ircServerAddress.clear();
        s.ircServerPort = 0;
        s.ircServerPassword.clear();
    }
    s.ircServerNames = platform::StringList(config.readSection("IRCservers"));
    s.ircServers = platform::StringList(config.readSectionValues("IRCservers"));
}

void readChatting(const platform::IniFile& config, Settings& s)
{
    s.highlightUrl = config.readBool("Chatting", "HighlightURL", true);
    s.emoticonPack = config.readString("Chatting", "EmScheme", "default");
    s.allowEmoticons = config.readBool("Chatting", "AllowEmoticons", true);
    s.notifyMessage = config.readBool("Chatting", "NotifyMessage", true);
    s.notifyClose = config.readBool("Chatting", "NotifyClose", true);
    s.blockNotInList = config.readBool("Chatting", "BlockNotInList", false);
    s.blockFromList = config.readBool("Chatting", "BlockFromList", true);
}

} // namespace

void ShowConfigurationErrors(const platform::StringList& errors, QWidget* parent)
{
    platform::ShowMessage("You have errors in your configuration file", parent);
    std::string text;
    // Messages are joined by newlines, so two errors become "first\nsecond" in the second box.
    for (int i = 0; i < errors.count(); ++i)
        text += (i ? "\n" : "") + errors.at(i);
    platform::ShowMessage(text, parent);
}

platform::StringList CheckRequiredSettings(const platform::IniFile& config)
{
    platform::StringList errors;
    const auto check = [&errors](bool missing, const char* message) {
        if (missing)
            errors.add(message);
    };
    check(config.readString("Appearence", "Theme", "").empty(), NoThemeMessage);
    check(config.readString("Appearence", "Environment", "").empty(), NoEnvironmentMessage);
    check(config.readString("ImServers", "PrimaryHost", "").empty(), NoPrimaryHostMessage);
    // A port of 0 counts as missing, as does a key that is absent.
    check(config.readInteger("ImServers", "PrimaryPort", 0) == 0, NoPrimaryPortMessage);
    return errors;
}

platform::StringList CheckOptionalLists(const platform::IniFile& config, const QString& programFolder)
{
    platform::StringList errors;
    // Each load runs in its own try, so one failing list does not stop the others from being
    // checked; each failure adds its exception text.
    const auto check = [&errors](const std::function<void()>& load) {
        try {
            load();
        } catch (const platform::Exception& e) {
            errors.add(e.what());
        }
    };
    check([&] { LoadSoundScheme(programFolder, config.readString("Sounds", "Scheme", "Default")); });
    check([&] { LoadEmoticonList(programFolder, config.readString("Chatting", "EmScheme", "default")); });
    check([&] {
        // A scratch Settings keeps the check from changing the host's settings.
        Settings scratch;
        readDefaultIrcServer(config, config.readString("IrcSettings", "DefaultServer", ""), scratch);
    });
    return errors;
}

platform::StringList LoadConfiguration(ConfigurationHost& host, const ConfigurationCallbacks& callbacks)
{
    const QString folder = host.programFolder();
    const platform::IniFile config(platform::JoinPath(folder, QStringLiteral("Config.ini")),
                                   platform::IniFile::Access::OwnerOnly);
    // The errors are returned to the caller; nothing below stops because of them.
    platform::StringList errors = CheckRequiredSettings(config);
    Settings& s = host.settings();

    readLook(config, folder, s);
    host.applyWindowLook(s.themed);
    // qobject_cast gives null for a login form that is not a TLoginFrm, or for no form, and then
    // only the main window gets the look.
    if (auto* login = qobject_cast<TLoginFrm*>(callbacks.loginForm))
        login->applyWindowLook(s.themed);
    host.mainWindowSkin().stretchList.clear();
    applySkins(host, callbacks);
    host.skinApplied();

    s.stayOnTop = config.readBool("General", "StayOnTop", false);
    // Only ever turned on here; false does not undo an earlier stay-on-top.
    if (s.stayOnTop)
        host.makeStayOnTop();

    readServers(config, s);

    s.soundsEnabled = config.readBool("Sounds", "Enabled", false);
    s.soundScheme = config.readString("Sounds", "Scheme", "Default");
    s.soundEvents = optionalList(host, [&] { return LoadSoundScheme(folder, s.soundScheme); });

    readIrc(host, config, folder, s);

    s.autoLogin = config.readBool("AutoLogin", "Enabled", false);
    s.autoLoginUser = config.readString("AutoLogin", "Username", "");
    s.autoLoginPassword = config.readString("AutoLogin", "Password", "");
    TChatProtocol& protocol = host.protocol();
    // The invisible flag becomes 1 or 0 on the protocol before any sign-in.
    protocol.AppearOffline = config.readBool("AutoLogin", "Invisible", false) ? 1 : 0;

    s.p2pPorts = config.readString("PearToPear", "Ports", "60423 60424");
    s.p2pAccept = config.readBool("PearToPear", "Accept", false);
    s.p2pConnect = config.readBool("PearToPear", "Connect", true);
    // The peer-to-peer flags are sent to the protocol as 1 or 0 capability values.
    protocol.Capabilities.f1 = s.p2pAccept ? 1 : 0;
    protocol.Capabilities.f2 = s.p2pConnect ? 1 : 0;

    readChatting(config, s);

    s.emoticons = optionalList(host, [&] { return LoadEmoticonList(folder, s.emoticonPack); });
    // Not wrapped like the lists above, so an exception from this load leaves LoadConfiguration.
    LoadGlobalEnvironment(folder, config.readString("Appearence", "Environment", ""), s.chatEnvironment);

    s.chatFont = FontChoice{"Verdana", 10, DefaultFontColor};
    s.formatterFont = FontChoice{"Verdana", 12, DefaultFontColor};

    // Restarted with the settings just read; its result is not used, and its message goes to the
    // debug log.
    StartPeerToPeerListener(host.P2Pserver(), s, [&host](const std::string& text) { host.debugLog(text); });
    return errors;
}

bool StartPeerToPeerListener(platform::ServerSocket& server, const Settings& settings,
                             const std::function<void(const std::string& text)>& debugLog)
{
    // Closed first, so with Accept off the listener ends up closed rather than left on an old
    // port.
    if (server.Active())
        server.Close();
    if (!settings.p2pAccept)
        return false;
    // Ports are tried in order and the first that opens wins: with "60423 60424", 60424 is tried
    // only when 60423 cannot be opened.
    for (const std::string& word : ExplodeString(settings.p2pPorts, " ")) {
        int port = 0;
        try {
            port = platform::StrToInt(word);
        } catch (const platform::EConvertError&) {
            continue;
        }
        // Port 0 would listen on a port nobody configured.
        if (port <= 0 || port > 65535)
            continue;
        server.setPort(port);
        try {
            server.Open();
        } catch (const platform::ESocketError&) {
            continue;
        }
        // An Open that raises nothing but leaves the socket inactive also moves on to the next
        // port.
        if (server.Active())
            break;
    }
    // When no port opened, false is returned and nothing is logged.
    if (!server.Active())
        return false;
    if (debugLog)
        debugLog("*** Pear-To-Pear server started and listening on port " + std::to_string(server.Port()));
    return true;
}

} // namespace core
