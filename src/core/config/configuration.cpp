#include "core/config/configuration.h"

#include <string_view>

#include <QFileInfo>

#include "core/forms/login_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/skin/skin_applier.h"
#include "core/util/string_helpers.h"
#include "platform/convert.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/server_socket.h"

namespace core {

namespace {

// The conversation window's initial font and the message formatter's starting font.
constexpr platform::TColor DefaultFontColor = 8404992; // blue 128, green 64, red 0

void checkRequired(platform::StringList& errors, bool missing, const char* message)
{
    if (missing)
        errors.add(message);
}

void readLook(const platform::IniFile& config, const QString& programFolder, Settings& s,
              platform::StringList& errors)
{
    s.themed = config.readBool("Appearence", "Themed", false);
    s.themeName = config.readString("Appearence", "Theme", "");
    s.environmentName = config.readString("Appearence", "Environment", "");
    checkRequired(errors, s.themeName.empty(), NoThemeMessage);
    checkRequired(errors, s.environmentName.empty(), NoEnvironmentMessage);
    s.skinFolder = platform::JoinPath(programFolder, "Skins\\" + s.themeName + "\\");
}

// [MainFRM] and [LoginFRM] of "Skin.ini": each script that exists is applied to its window.
void applySkins(ConfigurationHost& host, const ConfigurationCallbacks& callbacks)
{
    Settings& s = host.settings();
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
    const Target targets[] = {{"MainFRM", "MainFrm", host.mainForm()}, {"LoginFRM", "LoginFRM", callbacks.loginForm}};
    for (const Target& t : targets) {
        // The plain look keeps the login window plain: its own pictures and the system's frame.
        if (!s.themed && std::string_view(t.section) == "LoginFRM")
            continue;
        const std::string source = s.skinIni->readString(t.section, "Source", "");
        if (source.empty())
            continue;
        const QString script = platform::JoinPath(s.skinFolder, std::string_view(source));
        if (QFileInfo(script).isFile())
            ApplySkin(t.formName, script, t.form, context);
    }
}

void readServers(const platform::IniFile& config, Settings& s, platform::StringList& errors)
{
    s.primaryHost = config.readString("ImServers", "PrimaryHost", "");
    checkRequired(errors, s.primaryHost.empty(), NoPrimaryHostMessage);
    s.primaryPort = config.readInteger("ImServers", "PrimaryPort", 0);
    checkRequired(errors, s.primaryPort == 0, NoPrimaryPortMessage);
    s.secondaryHost = config.readString("ImServers", "SecondaryHost", "");
    s.secondaryPort = config.readInteger("ImServers", "SecondaryPort", 5024);
}

void readIrc(const platform::IniFile& config, const QString& programFolder, Settings& s)
{
    s.ircColorScheme = LoadOptionalLines(programFolder, config.readString("IrcSettings", "ColorScheme", ""));
    s.ircAliases = LoadOptionalLines(programFolder, config.readString("IrcSettings", "Aliases", ""));
    s.ircFontFace = config.readString("IrcSettings", "Font", "");
    s.ircFontSize = static_cast<std::uint8_t>(config.readInteger("IrcSettings", "FontSize", 0) & 0xFF);
    s.ircNickname1 = config.readString("IrcSettings", "Nickname1", "");
    s.ircNickname2 = config.readString("IrcSettings", "Nickname2", "");
    s.ircFullName = config.readString("IrcSettings", "RealName", "");
    s.ircEmail = config.readString("IrcSettings", "EmailAddress", "");
    s.ircDefaultServer = config.readString("IrcSettings", "DefaultServer", "");

    // The default server's entry: address|port|password| (the last bar may be left out). An
    // entry without a bar leaves the previous values.
    const std::string entry = config.readString("IRCservers", s.ircDefaultServer, "");
    if (!entry.empty() && entry.find('|') != std::string::npos) {
        const platform::StringList fields(SplitToList(entry, "|"));
        s.ircServerAddress = fields.at(0);
        s.ircServerPort = platform::StrToInt(fields.at(1));
        s.ircServerPassword = fields.at(2);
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

platform::StringList LoadConfiguration(ConfigurationHost& host, const ConfigurationCallbacks& callbacks)
{
    platform::StringList errors;
    const QString folder = host.programFolder();
    const platform::IniFile config(platform::JoinPath(folder, QStringLiteral("Config.ini")),
                                   platform::IniFile::Access::OwnerOnly);
    Settings& s = host.settings();

    readLook(config, folder, s, errors);
    host.applyWindowLook(s.themed);
    if (auto* login = qobject_cast<TLoginFrm*>(callbacks.loginForm))
        login->applyWindowLook(s.themed);
    host.mainWindowSkin().stretchList.clear();
    applySkins(host, callbacks);

    s.stayOnTop = config.readBool("General", "StayOnTop", false);
    if (s.stayOnTop)
        host.makeStayOnTop();

    readServers(config, s, errors);

    s.soundsEnabled = config.readBool("Sounds", "Enabled", false);
    s.soundScheme = config.readString("Sounds", "Scheme", "Default");
    s.soundEvents = LoadSoundScheme(folder, s.soundScheme);

    readIrc(config, folder, s);

    s.autoLogin = config.readBool("AutoLogin", "Enabled", false);
    s.autoLoginUser = config.readString("AutoLogin", "Username", "");
    s.autoLoginPassword = config.readString("AutoLogin", "Password", "");
    TChatProtocol& protocol = host.protocol();
    protocol.AppearOffline = config.readBool("AutoLogin", "Invisible", false) ? 1 : 0;

    s.p2pPorts = config.readString("PearToPear", "Ports", "60423 60424");
    s.p2pAccept = config.readBool("PearToPear", "Accept", false);
    s.p2pConnect = config.readBool("PearToPear", "Connect", true);
    protocol.Capabilities.f1 = s.p2pAccept ? 1 : 0;
    protocol.Capabilities.f2 = s.p2pConnect ? 1 : 0;

    readChatting(config, s);

    s.emoticons = LoadEmoticonList(folder, s.emoticonPack);
    LoadGlobalEnvironment(folder, config.readString("Appearence", "Environment", ""), s.chatEnvironment);

    s.chatFont = FontChoice{"Verdana", 10, DefaultFontColor};
    s.formatterFont = FontChoice{"Verdana", 12, DefaultFontColor};

    StartPeerToPeerListener(host.P2Pserver(), s, [&host](const std::string& text) { host.debugLog(text); });
    return errors;
}

bool StartPeerToPeerListener(platform::ServerSocket& server, const Settings& settings,
                             const std::function<void(const std::string& text)>& debugLog)
{
    if (server.Active())
        server.Close();
    if (!settings.p2pAccept)
        return false;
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
        if (server.Active())
            break;
    }
    if (!server.Active())
        return false;
    if (debugLog)
        debugLog("*** Pear-To-Pear server started and listening on port " + std::to_string(server.Port()));
    return true;
}

} // namespace core
