#pragma once
// What the archive window lists: the contacts of a user's archive folder and the days of a
// contact's folder.

#include <optional>
#include <string>
#include <string_view>

#include <QDate>
#include <QString>

#include "platform/string_list.h"

namespace conversations {

// mode 1: the plain sub-folders of folder (no ".", "..", hidden folders or links); any other
// mode: the files with the extension "arch" that are not folders. Sorted without regard to
// case; a missing folder lists nothing.
platform::StringList ListFolder(const QString& folder, int mode);

// The date column of a day file: the name up to its first "." cut into its first four
// characters, "/", the next two, "/" and the next two ("20261212.arch" -> "2026/12/12"). A
// shorter name gives whatever characters are there ("2026.arch" -> "2026//").
std::string ArchiveDateText(std::string_view fileName);

// A date text of that form ("yyyy/mm/dd") as a date; nothing when it is no valid date.
std::optional<QDate> ArchiveDateFromText(std::string_view dateText);

} // namespace conversations
