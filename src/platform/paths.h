#pragma once
// The program folder and the one way to turn the program's relative paths into file names.

#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace platform {

// The program folder: $QUORVALE_HOME when set, else $XDG_DATA_HOME/quorvale (by default
// ~/.local/share/quorvale), which is seeded from the default program folder (share/quorvale)
// the first time it is used. An existing $QUORVALE_HOME folder is used as it stands; one that
// does not exist is created and seeded like the other. Never ends in a separator.
struct ProgramFolderChoice {
    QString path;
    bool created = false; // $QUORVALE_HOME did not exist and has been made from the defaults
    std::string problem;  // why the folder cannot be used (empty: it can)
};
ProgramFolderChoice ChooseProgramFolder();
// The path of ChooseProgramFolder.
QString ProgramFolder();

// The default program folder shipped with the program: share/quorvale of the prefix an
// installed program runs from, else the source tree's share/quorvale.
QString DefaultProgramFolder();

// Joins a relative path written with "\" or "/" to base. Each component that already exists
// is found without regard to case, so "Emoticons\default\smile.gif" opens
// emoticons/default/smile.gif; components that do not exist keep the spelling given.
// An absolute relative path is returned as it is (normalised to "/").
QString JoinPath(const QString& base, const QString& relative);
// The same for a relative path in UTF-8.
QString JoinPath(const QString& base, std::string_view relativeUtf8);

// The user's download folder (the desktop's "Downloads"), else the home folder when that
// folder does not exist.
QString DownloadFolder();

// A name from the network or a peer as a single path component. Refused (nullopt): empty,
// ".", "..", "/" or "\", ":", NUL and every control character.
std::optional<QString> SafeFileName(std::string_view name);

} // namespace platform
