/*
 * Shows the archive switch of the signed-in profile, opens the archive viewer through a callback
 * and clears the archive files on disk. fill records which user the switch belongs to, and both
 * write and the clear button act only for that user, so the page must be filled before either is
 * used.
 */
#include "core/preferences/archive_page.h"

#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "core/config/data_folders.h"
#include "core/preferences/folder_listing.h"
#include "core/preferences/page_controls.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace core {

using namespace prefs;

ArchivePage::ArchivePage(QWidget* page, QString programFolder) : m_programFolder(std::move(programFolder))
{
    QGroupBox* group = makeGroup(page, nullptr, QStringLiteral("Conversations"), Margin, Margin, ColumnWidth, 84);
    CheckSaveConv = makeRadio(group, "CheckSaveConv", QStringLiteral("Save my private conversations in the archive"), 12,
                              24, ColumnWidth - 24);
    UncheckSaveConv = makeRadio(group, "UncheckSaveConv", QStringLiteral("Do not save my conversations"), 12,
                                24 + RowHeight, ColumnWidth - 24);
    int y = Margin + 96;
    Button1 = makeButton(page, "Button1", QStringLiteral("View archive..."), Margin, y, 120);
    Button2 = makeButton(page, "Button2", QStringLiteral("Clear archive"), Margin + 130, y, 120);
    y += ButtonHeight + 12;
    makeNote(page,
             QStringLiteral("Each contact's messages are kept in one file per day. Clearing the archive deletes the "
                            "files of every contact."),
             Margin, y, ColumnWidth, 36);
    SignInNote = makeLabel(page, "SignInNote", QStringLiteral("Sign in to change the archive settings."), Margin, y + 44,
                           ColumnWidth);
    // View stays off until setShowArchive supplies a callback.
    Button1->setEnabled(false);
    QObject::connect(Button1, &QPushButton::clicked, Button1, [this] { platform::guarded([this] { Button1Click(); }); });
    QObject::connect(Button2, &QPushButton::clicked, Button2, [this] { platform::guarded([this] { Button2Click(); }); });
}

void ArchivePage::setShowArchive(std::function<void()> showArchive)
{
    m_showArchive = std::move(showArchive);
    // An empty function turns View off again.
    Button1->setEnabled(bool(m_showArchive));
}

void ArchivePage::fill(const TProfileSettings& profile)
{
    // Without a profile file nobody is signed in: the user is forgotten, the switch shows off and
    // is disabled, and the sign-in note is shown.
    const bool signedIn = profile.file != nullptr;
    m_user = signedIn ? profile.user : std::string();
    const bool on = signedIn && profile.file->readBool("MessageArchive", "Enabled", false);
    CheckSaveConv->setChecked(on);
    UncheckSaveConv->setChecked(!on);
    // View is left out of this list because its state follows the callback alone.
    for (QWidget* control : {static_cast<QWidget*>(CheckSaveConv), static_cast<QWidget*>(UncheckSaveConv),
                             static_cast<QWidget*>(Button2)})
        control->setEnabled(signedIn);
    SignInNote->setVisible(!signedIn);
}

void ArchivePage::write(TProfileSettings& profile) const
{
    // Only the user whose switch was shown: someone signing in while the window was open
    // keeps the setting of their own file.
    if (profile.file && !m_user.empty() && profile.user == m_user)
        profile.file->writeString("MessageArchive", "Enabled", CheckSaveConv->isChecked() ? "1" : "0");
}

void ArchivePage::Button1Click()
{
    if (m_showArchive)
        m_showArchive();
}

void ArchivePage::Button2Click()
{
    // Nothing is deleted when the user name gives no folder name.
    const std::optional<QString> userFolder = platform::SafeFileName(m_user);
    if (!userFolder)
        return;
    // The question is asked only after the folder name has been worked out.
    if (!platform::MessageDlgYesNo(ClearQuestion, CheckSaveConv->window()))
        return;
    // For user "u1" this is <program folder>/profiles/u1/archive, where each subfolder belongs to
    // one contact.
    const QString archive =
        platform::JoinPath(platform::JoinPath(m_programFolder, QStringLiteral("profiles")), *userFolder + "/archive");
    for (const std::string& contact : ListSubfolders(archive, FolderEntries::Directories)) {
        const QString folder = platform::JoinPath(archive, platform::FromUtf8(contact));
        // Only the files the archive listing returns are removed.
        for (const std::string& file : ListSubfolders(folder, FolderEntries::ArchiveFiles))
            QFile::remove(platform::JoinPath(folder, platform::FromUtf8(file)));
        // rmdir removes only an empty folder, so a contact folder that still holds other files
        // stays, and the archive folder itself is never removed.
        QDir().rmdir(folder);
    }
}

} // namespace core
