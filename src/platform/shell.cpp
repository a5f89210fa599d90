/*
 * Sends every opening request through open(). open() refuses invalid or empty addresses and local
 * files with any execute bit, then hands the address to the desktop or, while a ShellRecorder
 * lives, to the newest recorder. Recorders stack through m_previous, so destroying them in reverse
 * order restores the earlier one. ShellUrl decides whether a text is an address or a local path.
 */
#include "platform/shell.h"

#include <utility>

#include <QDesktopServices>
#include <QFileInfo>

#include "platform/dialogs.h"
#include "platform/text.h"

namespace platform {

namespace {

// The installed recorder (tests only); the newest one wins.
ShellRecorder* g_recorder = nullptr;

bool hasScheme(const std::string& text)
{
    // scheme = letter *( letter / digit / "+" / "-" / "." ) ":" ; one letter is a drive.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2)
        return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0]))
        return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool executable(const QUrl& url)
{
    if (!url.isLocalFile())
        return false;
    const QFileInfo info(url.toLocalFile());
    // An execute bit for owner, group or other refuses the file. Folders pass, because only files
    // are checked.
    return info.isFile() &&
           (info.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
}

bool open(std::string verb, const QUrl& url)
{
    if (!url.isValid() || url.isEmpty() || executable(url))
        return false;
    // A recorder's answer also drives the warning below, so setResult(false) exercises it.
    const bool opened =
        g_recorder ? g_recorder->record(ShellCall{std::move(verb), url}) : QDesktopServices::openUrl(url);
    // A desktop without an opener (no xdg-open, no handler for the address) would otherwise
    // leave the user's click without any answer.
    if (!opened)
        ShowWarningLater(NoOpenerText + ToUtf8(url.toDisplayString(QUrl::PreferLocalFile)));
    return opened;
}

} // namespace

ShellRecorder::ShellRecorder() : m_previous(g_recorder)
{
    g_recorder = this;
}

ShellRecorder::~ShellRecorder()
{
    g_recorder = m_previous;
}

bool ShellRecorder::record(ShellCall call)
{
    m_calls.push_back(std::move(call));
    return m_result;
}

QUrl ShellUrl(const std::string& file)
{
    if (file.empty())
        return {};
    if (hasScheme(file))
        return QUrl(FromUtf8(file), QUrl::TolerantMode);
    QString path = FromUtf8(file);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QUrl::fromLocalFile(path);
}

bool ShellExecute(const std::string& verb, const std::string& file)
{
    // Any verb other than "" or "open" is refused before an address is built.
    if (!verb.empty() && verb != "open")
        return false;
    return open("open", ShellUrl(file));
}

bool ShellOpenUrl(const QUrl& url)
{
    return open("open", url);
}

bool ShowFileInFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // The containing folder is opened: "/home/u/f.zip" opens "/home/u".
    return open("open", QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace platform
