/*
 * Builds the invite dialog of one conference window and refills its three lists from the binding
 * each time it is shown. The chat's members and invited users are struck from the contact names
 * without regard to case, so the contacts list holds only names in neither. Each row shows a cut
 * name and keeps the full name in Qt::UserRole, which reselection and invitation read back.
 * Inviting calls the binding's invite and at once moves the row from the contacts list to the
 * invited list.
 */
#include "conversations/conference/conf_invitation.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "core/forms/close_on_escape.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/conference/dialog_controls.h"
#include "platform/exception.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "platform/widgets/make.h"

namespace conversations {

using platform::make;

namespace {

// Shared by the three lists and the two middle buttons, which are placed relative to it.
constexpr int ListTop = 62;
constexpr int ListHeight = 186;


// Sorting is on, so rows are ordered by their shown text rather than by the order they were added;
// anything that looks for a row has to search by its stored name.
QListWidget* nameList(QWidget* parent, const char* name, int left, int width)
{
    auto* list = make<QListWidget>(parent, name, {left, ListTop, width, ListHeight});
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(true);
    return list;
}

QListWidgetItem* nameItem(const std::string& name)
{
    // The shown text is cut, while the data keeps the whole name, so two names cut to the same
    // text stay distinct when compared or sent.
    auto* item = new QListWidgetItem(platform::FromUtf8(platform::ShownName(name)));
    item->setData(Qt::UserRole, platform::FromUtf8(name));
    return item;
}

// Removes name from names (compared without regard to case); true when it was there.
bool take(platform::StringList& names, const std::string& name)
{
    bool found = false;
    // Walks backwards so that removing index i does not skip the element after it. Every match is
    // removed: for member "BOB", both "Bob" and "bob" are taken out.
    for (int i = names.count() - 1; i >= 0; --i) {
        if (platform::SameText(names.at(i), name)) {
            names.remove(i);
            found = true;
        }
    }
    return found;
}

// Each name shown cut and neutral; the item keeps the name itself.
void fill(QListWidget* list, const platform::StringList& names)
{
    for (const std::string& name : names)
        list->addItem(nameItem(name));
}

QString nameOf(const QListWidgetItem* item)
{
    return item->data(Qt::UserRole).toString();
}

} // namespace

TConfInvitation::TConfInvitation(QWidget* parent) : QWidget(parent, Qt::Dialog)
{
    setObjectName(QStringLiteral("ConfInvitation"));
    core::CloseOnEscape(this);
    setWindowTitle(QString::fromLatin1(CaptionText));
    setFixedSize(FormWidth, FormHeight);

    Label1 = textLabel(this, "Label1", {12, 12, FormWidth - 24, 20}, "Invite your contacts to a conference.");
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    ActiveContactsLabel = textLabel(this, "ActiveContactsLabel", {12, 42, 120, 18}, "Already in chat:");
    ActiveContacts = nameList(this, "ActiveContacts", 12, 120);
    // Nothing to choose among the members.
    ActiveContacts->setSelectionMode(QAbstractItemView::NoSelection);
    AvailableContactsLabel = textLabel(this, "AvailableContactsLabel", {144, 42, 130, 18}, "Your contacts:");
    AvailableContacts = nameList(this, "AvailableContacts", 144, 130);
    PendingChattersLabel = textLabel(this, "PendingChattersLabel", {428, 42, 120, 18}, "Already Invited:");
    PendingChatters = nameList(this, "PendingChatters", 428, 120);
    PendingChatters->setSelectionMode(QAbstractItemView::NoSelection);

    Button1 = make<QPushButton>(this, "Button1", {286, ListTop + 50, 130, 26});
    Button1->setText(QStringLiteral("Invite >>"));
    Button1->setEnabled(false);
    Button2 = make<QPushButton>(this, "Button2", {286, ListTop + 84, 130, 26});
    Button2->setText(QStringLiteral("<< Cancel Invitation"));
    // The server has no way to take an invitation back.
    Button2->setEnabled(false);
    Button3 = make<QPushButton>(this, "Button3", {FormWidth - 12 - 90, FormHeight - 40, 90, 26});
    Button3->setText(QStringLiteral("OK"));
    Button3->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { platform::guarded([this] { Button3Click(); }); });
    connect(AvailableContacts, &QListWidget::itemSelectionChanged, this,
            [this] { platform::guarded([this] { AvailableContactsClick(); }); });
    connect(AvailableContacts, &QListWidget::itemDoubleClicked, this, [this] { platform::guarded([this] { Button1Click(); }); });
}

void TConfInvitation::bind(Binding binding)
{
    m_binding = std::move(binding);
}

TChat* TConfInvitation::chat() const
{
    return m_binding.chat;
}

void TConfInvitation::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show, so a dialog that is reopened lists the conference as it stands now and
    // not as it stood when it was built.
    platform::guarded([this] { FormShow(); });
}

void TConfInvitation::FormShow()
{
    // Filled afresh (the conference's lists changed): the contact chosen stays chosen.
    const QList<QListWidgetItem*> chosen = AvailableContacts->selectedItems();
    // The selection is saved by name because clear() deletes the items that selectedItems() points
    // to.
    const QString selected = chosen.isEmpty() ? QString() : nameOf(chosen.first());
    ActiveContacts->clear();
    AvailableContacts->clear();
    PendingChatters->clear();
    TChat* conference = m_binding.chat;
    // chat is a QPointer, so it is null once the window is destroyed; the lists are then left
    // empty and nothing can be invited.
    if (!conference)
        return;
    // Without a contacts source there are no candidates, and only members and invited users are
    // listed.
    platform::StringList candidates = m_binding.contacts ? m_binding.contacts() : platform::StringList();
    platform::StringList members;
    for (const std::string& member : conference->Members) {
        take(candidates, member);
        members.add(member);
    }
    platform::StringList invited;
    for (const std::string& user : conference->Invited) {
        take(candidates, user);
        invited.add(user);
    }
    fill(ActiveContacts, members);
    fill(PendingChatters, invited);
    fill(AvailableContacts, candidates);
    // The saved name is matched against the full names kept in the data. If that contact has since
    // joined or been invited, it is no longer listed and nothing is selected.
    for (int i = 0; !selected.isEmpty() && i < AvailableContacts->count(); ++i)
        if (nameOf(AvailableContacts->item(i)) == selected)
            AvailableContacts->item(i)->setSelected(true);
    // Brings Button1 in line with whatever was reselected; it stays disabled when nothing was.
    AvailableContactsClick();
}

void TConfInvitation::AvailableContactsClick()
{
    Button1->setEnabled(!AvailableContacts->selectedItems().isEmpty());
}

void TConfInvitation::Button1Click()
{
    const QList<QListWidgetItem*> selected = AvailableContacts->selectedItems();
    TChat* conference = m_binding.chat;
    // A double-click with no selection, an unbound dialog or a closed window sends nothing.
    if (selected.isEmpty() || !conference || !m_binding.invite)
        return;
    QListWidgetItem* item = selected.first();
    const std::string user = platform::ToUtf8(nameOf(item));
    // The invitation is sent first and the row moves right after, without waiting for an answer. A
    // later "INVITECONF" refusal refills the dialog through FormShow.
    m_binding.invite(*conference, user);
    PendingChatters->addItem(nameItem(user));
    // takeItem only detaches the row from the list, so it is deleted here; item must not be used
    // after this line.
    delete AvailableContacts->takeItem(AvailableContacts->row(item));
    // The next invitation is chosen afresh.
    AvailableContacts->clearSelection();
    AvailableContactsClick();
}

void TConfInvitation::Button3Click()
{
    close();
}

} // namespace conversations
