/*
 * Reads the program folder's text data into the caller's structures: each reader joins the program
 * folder with a fixed sub-path and loads lines through platform::StringList. A chat environment is
 * nine HTML templates, each read with LoadTextFile, so a missing one stays empty. The sound and
 * emoticon lists are loaded without checking that the file exists, while LoadOptionalLines and the
 * profile's block list check first. LoadProfileSettings resets the profile before it reads, so it
 * can run again at each sign-in.
 */
#include "core/config/data_folders.h"

#include <QFileInfo>

#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace core {

bool LoadTextFile(const QString& path, std::string& text)
{
    // Cleared first, so a false return leaves an empty text.
    text.clear();
    if (!QFileInfo(path).isFile())
        return false;
    platform::StringList lines;
    lines.loadFromFile(path);
    text = lines.text();
    return true;
}

bool IsTrueString(std::string_view text)
{
    return platform::UpperCase(text) == "TRUE";
}

TChatEnvironment LoadChatEnvironment(const QString& programFolder, const std::string& name)
{
    const QString folder = platform::JoinPath(programFolder, "Environments\\" + name + "\\");
    TChatEnvironment env;
    // LoadTextFile's result is dropped, so a missing template simply stays empty.
    auto load = [&](const char* file, std::string& field) { LoadTextFile(platform::JoinPath(folder, QLatin1String(file)), field); };
    load("chatheader.html", env.header);
    load("chatfooter.html", env.footer);
    load("sentmessage.html", env.sent);
    load("receivedmessage.html", env.received);
    load("notice.html", env.notice);
    load("confirmation.html", env.confirmation);
    load("smallnotice.html", env.smallnotice);
    load("rawline.html", env.rawline);
    load("lastline.html", env.lastline);
    env.name = name;
    return env;
}

void LoadGlobalEnvironment(const QString& programFolder, const std::string& name, TChatEnvironment& global)
{
    // The whole environment, its name included, is replaced rather than merged.
    global = LoadChatEnvironment(programFolder, name);
}

platform::StringList LoadSoundScheme(const QString& programFolder, const std::string& scheme)
{
    platform::StringList events;
    // Nothing checks that the file exists, so a missing list's error reaches the caller.
    events.loadFromFile(platform::JoinPath(programFolder, "sounds\\" + scheme + "\\sounds.txt"));
    return events;
}

platform::StringList LoadEmoticonList(const QString& programFolder, const std::string& pack)
{
    platform::StringList list;
    list.loadFromFile(platform::JoinPath(programFolder, "Emoticons\\" + pack + "\\emoticons.txt"));
    // The lines are copied out, sorted, then rebuilt into a new list.
    std::vector<std::string> lines = list.lines();
    SortByFirstWordLength(lines);
    return platform::StringList(std::move(lines));
}

std::vector<EmoticonEntry> EmoticonEntries(const platform::StringList& list, const QString& programFolder,
                                           const std::string& pack)
{
    std::vector<EmoticonEntry> entries;
    for (const std::string& line : list) {
        const std::vector<std::string> fields = ExplodeString(line, " ");
        // Example: "[smile] smile.gif Smile" in pack "default" gives code "[smile]", picture
        // program folder + "Emoticons\default\smile.gif" and hint "Smile". A line holding only a
        // code is skipped.
        if (fields.size() < 2 || fields[0].empty() || fields[1].empty())
            continue;
        entries.push_back({fields[0], platform::JoinPath(programFolder, "Emoticons\\" + pack + "\\" + fields[1]),
                           fields.size() > 2 ? fields[2] : std::string()});
    }
    return entries;
}

platform::StringList LoadOptionalLines(const QString& programFolder, const std::string& relativeName)
{
    platform::StringList lines;
    // An empty name gives no lines before any path is built.
    if (relativeName.empty())
        return lines;
    const QString path = platform::JoinPath(programFolder, relativeName);
    if (QFileInfo(path).isFile())
        lines.loadFromFile(path);
    return lines;
}

void LoadProfileSettings(const QString& programFolder, const std::string& user, TProfileSettings& profile,
                         const std::function<void(const std::string& text)>& log)
{
    // Every field is reset first, so an unsafe name leaves nothing of the previous user, and from
    // here on blockList is never null.
    profile.user = user;
    profile.file.reset();
    profile.archiveOn = false;
    profile.blockList = std::make_unique<platform::StringList>();
    const std::optional<QString> folderName = platform::SafeFileName(user);
    if (!folderName)
        return;
    const QString folder = platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("profiles")), *folderName);
    profile.file = std::make_unique<platform::IniFile>(platform::JoinPath(folder, QStringLiteral("config.ini")),
                                                       platform::IniFile::Access::OwnerOnly);
    profile.archiveOn = profile.file->readBool("MessageArchive", "Enabled", false);
    const QString blocked = platform::JoinPath(folder, QStringLiteral("blocked_users.dat"));
    if (!QFileInfo(blocked).isFile())
        return;
    // Only the block list's read is caught here; an error raised while opening config.ini is not.
    try {
        profile.blockList->loadFromFile(blocked);
    } catch (const platform::Exception& e) {
        // An unreadable list blocks nobody; the sign-in goes on.
        profile.blockList->clear();
        if (log)
            log(std::string("*** ") + e.what());
    }
}

} // namespace core
