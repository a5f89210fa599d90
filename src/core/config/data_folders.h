#pragma once
// The plain-text data read from the program folder: chat environments, the sound scheme's
// event list, the emoticon pack's list, the IRC colour-scheme and alias files, and the
// signed-in user's settings and block list. Every reader takes the program folder, so two
// clients in one process keep their own folders.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "core/config/chat_environment.h"
#include "platform/ini_file.h"
#include "platform/string_list.h"

namespace core {

// True and the file's text when the file exists (as its lines, each followed by CR LF);
// false and an empty text when it does not.
bool LoadTextFile(const QString& path, std::string& text);

// True when the text in upper case is "TRUE".
bool IsTrueString(std::string_view text);

// The environment of that name: the nine templates of program folder + "Environments\" +
// name + "\" (a missing file gives an empty template) and the name.
TChatEnvironment LoadChatEnvironment(const QString& programFolder, const std::string& name);
// Replaces the global environment with the one of that name.
void LoadGlobalEnvironment(const QString& programFolder, const std::string& name, TChatEnvironment& global);

// The lines of "sounds\" + scheme + "\sounds.txt": event name, wave file, event name, ...
// A missing file raises platform::EFOpenError.
platform::StringList LoadSoundScheme(const QString& programFolder, const std::string& scheme);

// The lines of "Emoticons\" + pack + "\emoticons.txt" (code, file name, hint), sorted so that
// longer codes come first. A missing file raises platform::EFOpenError.
platform::StringList LoadEmoticonList(const QString& programFolder, const std::string& pack);

// One emoticon of a pack's list: its code, its picture (the GIF file in the pack's folder) and
// its hint (may be empty).
struct EmoticonEntry {
    std::string code;
    QString picture;
    std::string hint;
};
// The emoticons of a pack's list, in list order: each line's blank-separated code, file name
// and hint; lines without a code or a file name are left out.
std::vector<EmoticonEntry> EmoticonEntries(const platform::StringList& list, const QString& programFolder,
                                           const std::string& pack);

// The lines of a file named relative to the program folder (the IRC colour scheme and alias
// files); no lines when the name is empty or names no file.
platform::StringList LoadOptionalLines(const QString& programFolder, const std::string& relativeName);

// What is kept of the signed-in user.
struct TProfileSettings {
    std::string user;                              // the current profile user
    std::unique_ptr<platform::IniFile> file;       // the per-user "config.ini"; null for a user
                                                   // name that cannot be a folder name
    bool archiveOn = false;                        // [MessageArchive] Enabled
    std::unique_ptr<platform::StringList> blockList; // null until a user has signed in
};

// Opens program folder + "profiles\" + user + "\config.ini" (owner-only), reads the archive
// switch, stores the user and loads "blocked_users.dat" of the same folder into a new block
// list (empty when the file does not exist). A user name that is no safe folder name ("..",
// separators, control characters) gets no settings file, archive off and an empty block list.
// A block list that cannot be read gives an empty list and a line for log ("*** " + why).
void LoadProfileSettings(const QString& programFolder, const std::string& user, TProfileSettings& profile,
                         const std::function<void(const std::string& text)>& log = {});

} // namespace core
