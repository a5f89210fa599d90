#pragma once
// The settings of "Config.ini" as the main window holds them. LoadConfiguration fills them
// as a whole at start-up and whenever the preferences are applied; every other part of the
// program reads them from the main window.

#include <cstdint>
#include <memory>
#include <string>

#include <QString>

#include "core/config/chat_environment.h"
#include "core/config/data_folders.h"
#include "platform/canvas.h"
#include "platform/ini_file.h"
#include "platform/string_list.h"

namespace core {

// A font choice: face, point size and colour.
struct FontChoice {
    std::string face;
    int size = 0;
    platform::TColor color = 0;

    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

struct Settings {
    // Look: [Appearence].
    bool themed = false;
    std::string themeName;
    std::string environmentName;
    QString skinFolder;                  // program folder + "Skins\" + theme + "\"
    std::unique_ptr<platform::IniFile> skinIni; // the skin folder's "Skin.ini" ([ChatFRM] is
                                                // read from it when a conversation opens)
    // [General].
    bool stayOnTop = false;

    // IM servers: [ImServers].
    std::string primaryHost;
    std::string secondaryHost;
    int primaryPort = 0;
    int secondaryPort = 5024;

    // Sounds: [Sounds] and the scheme's event list (event name, file name, ...).
    std::string soundScheme = "Default";
    bool soundsEnabled = false;
    platform::StringList soundEvents;

    // Peer-to-peer: [PearToPear].
    bool p2pAccept = false;
    bool p2pConnect = true;
    std::string p2pPorts = "60423 60424";

    // IRC: [IrcSettings] and [IRCservers].
    std::string ircNickname1;
    std::string ircNickname2;
    std::string ircFullName;
    std::string ircDefaultServer;        // the default server's name
    std::string ircEmail;
    std::string ircFontFace;
    std::string ircServerAddress;        // the default server's entry: address,
    std::string ircServerPassword;       // password
    int ircServerPort = 0;               // and port
    std::uint8_t ircFontSize = 0;
    platform::StringList ircServerNames; // key names of [IRCservers], in file order
    platform::StringList ircServers;     // the lines of [IRCservers]: name=value
    platform::StringList ircColorScheme; // lines of the file named by ColorScheme
    platform::StringList ircAliases;     // lines of the file named by Aliases

    // [AutoLogin] (Invisible goes to the session's appear-offline flag).
    bool autoLogin = false;
    std::string autoLoginUser;
    std::string autoLoginPassword;       // lower-case MD5 text of the password

    // [Chatting].
    std::string emoticonPack = "default";
    bool allowEmoticons = true;
    bool highlightUrl = true;
    bool notifyMessage = true;
    bool notifyClose = true;
    bool blockNotInList = false;
    bool blockFromList = true;

    // The emoticon pack's list (longer codes first) and the global chat templates.
    platform::StringList emoticons;
    TChatEnvironment chatEnvironment;

    // Default fonts, set on every load: the conversation window's initial font and the
    // message formatter's starting font.
    FontChoice chatFont;
    FontChoice formatterFont;

    // The signed-in user's settings and block list (loaded after sign-in and on Apply).
    TProfileSettings profile;
};

} // namespace core
