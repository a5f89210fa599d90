/*
 * Shows and edits the signed-in user's list of blocked ids in a fixed-size dialog. Every show runs
 * FormShow, which takes the user id from the host into m_user and fills the list box from that
 * user's saved file, or from the host's list when there is no file. Add and Delete change only the
 * list box. Every close runs FormClose, which writes the box's ids to the file of m_user, so the
 * list is read and saved for the same user even if the sign-in changes while the window is open.
 */
#include "core/forms/blocked_frm.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>

#include "core/forms/close_on_escape.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/string_list.h"

namespace core {

TBlockedFrm::TBlockedFrm(BlockedHost& host, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_host(host)
{
    setObjectName(QStringLiteral("BlockedFrm"));
    CloseOnEscape(this);
    // A placeholder; FormShow sets the title again with the shown name of the user.
    setWindowTitle(QStringLiteral("Blocked Contacts - "));
    setFixedSize(300, 260);

    BlockedContacts = new QListWidget(this);
    BlockedContacts->setObjectName(QStringLiteral("BlockedContacts"));
    // With single selection, Delete removes at most one id per click.
    BlockedContacts->setSelectionMode(QAbstractItemView::SingleSelection);
    BlockedContacts->setGeometry(8, 8, 200, 244);

    Button1 = new QPushButton(QStringLiteral("Add"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(216, 8, 76, 25);
    Button2 = new QPushButton(QStringLiteral("Delete"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(216, 40, 76, 25);

    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button2Click(); }); });
}

// With programFolder P, the result is P/profiles/<the name SafeFileName returns for
// user>/blocked_users.dat; callers take the empty QString as "no file for this user".
QString TBlockedFrm::BlockFileName(const QString& programFolder, const std::string& user)
{
    const std::optional<QString> folder = platform::SafeFileName(user);
    if (!folder)
        return {};
    return platform::JoinPath(platform::JoinPath(platform::JoinPath(programFolder, QStringLiteral("profiles")), *folder),
                              QStringLiteral("blocked_users.dat"));
}

std::vector<std::string> TBlockedFrm::ids() const
{
    std::vector<std::string> out;
    for (int i = 0; i < BlockedContacts->count(); ++i)
        out.push_back(platform::ToUtf8(BlockedContacts->item(i)->text()));
    return out;
}

void TBlockedFrm::showEvent(QShowEvent* event)
{
    // The base handler runs first; FormShow runs on each show, so a reopened window reloads the
    // list from disk.
    QWidget::showEvent(event);
    platform::guarded([this] { FormShow(); });
}

void TBlockedFrm::closeEvent(QCloseEvent* event)
{
    // FormClose has no way to cancel the close; the event is accepted after it.
    platform::guarded([this] { FormClose(); });
    event->accept();
}

void TBlockedFrm::FormShow()
{
    m_user = m_host.userId();
    setWindowTitle(platform::FromUtf8("Blocked Contacts - " + platform::ShownName(m_user)));
    BlockedContacts->clear();
    // What this window saved last is what the user edited, also before the main window reads
    // it again at the next sign-in; without a saved list, the main window's. Before the first
    // sign-in there is neither: the window shows an empty list.
    const QString saved = BlockFileName(m_host.programFolder(), m_user);
    platform::StringList fromFile;
    const platform::StringList* list = m_host.blockList();
    // The file wins whenever it exists, even when it is empty: a saved empty list shows as empty
    // rather than as the host's list.
    if (!m_user.empty() && !saved.isEmpty() && QFileInfo(saved).isFile()) {
        fromFile.loadFromFile(saved);
        list = &fromFile;
    }
    if (list)
        for (const std::string& id : *list)
            BlockedContacts->addItem(platform::FromUtf8(id));
}

void TBlockedFrm::Button1Click()
{
    const std::string id = platform::InputBox("Block Contact", "Enter the ID of the person:", "", this);
    // A cancelled or blank input adds nothing.
    if (id.empty())
        return;
    // Each id already in the box is compared with SameText; a match shows a message and leaves the
    // box unchanged.
    for (const std::string& existing : ids())
        if (platform::SameText(existing, id)) {
            platform::ShowMessage(id + " is already being blocked", this);
            return;
        }
    BlockedContacts->addItem(platform::FromUtf8(id));
}

void TBlockedFrm::Button2Click()
{
    // Deleting a QListWidgetItem takes it out of its list widget.
    for (QListWidgetItem* item : BlockedContacts->selectedItems())
        delete item;
}

void TBlockedFrm::FormClose()
{
    // Without a signed-in user (or with one whose id cannot be a folder name) nothing is saved.
    const QString path = BlockFileName(m_host.programFolder(), m_user);
    if (m_user.empty() || path.isEmpty())
        return;
    // Creates the profiles folder and the user's folder when they do not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    platform::StringList lines(ids());
    const std::string bytes = lines.text();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous list on disk. Opening, setting owner-only permissions, a short
    // write or the commit: any of these failing throws with the path and Qt's error text.
    QSaveFile file(path);
    // The per-user files are the user's own.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()) || !file.commit())
        throw platform::EFCreateError("Cannot create file \"" + platform::ToUtf8(path) + "\". "
                                      + platform::ToUtf8(file.errorString()));
}

} // namespace core
