/*
 * Lists the names in a folder, either its plain sub-folders or its files ending in ".arch", and
 * splits a delimited string into fields; both return a platform::StringList.
 */
#include "core/preferences/folder_listing.h"

#include <QDir>
#include <QFileInfo>

#include "core/util/string_helpers.h"
#include "platform/text.h"

namespace core {

platform::StringList ListSubfolders(const QString& folder, FolderEntries wanted)
{
    platform::StringList names;
    const QDir dir(folder);
    if (!dir.exists())
        return names;
    // Files are listed with hidden and system ones included, then kept only when the text after
    // the last dot is "arch" in any case: "a.ARCH" stays, "a.arch.bak" goes.
    const QFileInfoList entries = wanted == FolderEntries::Directories
                                      ? dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)
                                      : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (wanted == FolderEntries::ArchiveFiles && entry.suffix().compare("arch", Qt::CaseInsensitive) != 0)
            continue;
        names.add(platform::ToUtf8(entry.fileName()));
    }
    names.sort();
    return names;
}

platform::StringList SplitFields(std::string_view text, std::string_view delimiter)
{
    return platform::StringList(SplitToList(text, delimiter));
}

} // namespace core
