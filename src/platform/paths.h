#pragma once
// The program folder and the one way to turn the program's relative paths into file names.

#include <optional>
#include <string_view>

#include <QString>

namespace platform {

// The program folder: $QUORVALE_HOME when set, else $XDG_DATA_HOME/quorvale (by default
// ~/.local/share/quorvale), which is seeded from the default program folder (share/quorvale)
// the first time it is used. Never ends in a separator.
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

// A name from the network or a peer as a single path component. Refused (nullopt): empty,
// ".", "..", "/" or "\", ":", NUL and every control character.
std::optional<QString> SafeFileName(std::string_view name);

} // namespace platform
