#pragma once
// The listings the preferences window fills its boxes from: the sub-folders of a data folder
// (themes, sound schemes, emoticon packs, archive folders) and the archive files of a folder,
// and the fields of an IRC server entry.

#include <string>
#include <string_view>

#include <QString>

#include "platform/string_list.h"

namespace core {

enum class FolderEntries { Directories, ArchiveFiles };

// The names in folder, sorted without regard to case: its plain sub-folders (no hidden ones,
// no links), or the files with the extension "arch". A missing folder lists nothing.
platform::StringList ListSubfolders(const QString& folder, FolderEntries wanted);

// The fields between delimiters; a trailing delimiter adds no empty field.
platform::StringList SplitFields(std::string_view text, std::string_view delimiter);

} // namespace core
