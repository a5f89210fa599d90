/*
 * Builds the contact list's pop-up menu and carries out its entries. The constructor adds each
 * entry to the given menu, connects its triggered signal to the matching Click method through
 * platform::guarded, and connects the menu's aboutToShow to ContactsMenuPopup, which sets what is
 * enabled and captioned for the control the menu will act on. Every command finds its target
 * through targetControl: normally the control the groups recorded as the pop-up control, but while
 * TriggerByKey runs, the control the handlers last saw the mouse over. Contact and group changes
 * go out only as requests through the protocol; apart from the show-offline toggle, the local list
 * is not edited here.
 */
#include "core/main/contact_commands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QScopedValueRollback>

#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/contacts/event_handlers.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/exception.h"

namespace core {

namespace {

// An entry of the menu: the key is shown beside it and works while the menu is open.
QAction* entry(QMenu& menu, const char* name, const char* caption, QKeySequence shortcut = {})
{
    QAction* action = menu.addAction(QString::fromLatin1(caption));
    action->setObjectName(QLatin1String(name));
    if (!shortcut.isEmpty()) {
        action->setShortcut(shortcut);
        // WidgetShortcut keeps the key from firing anywhere else in the window; outside the menu a
        // caller runs the entry with TriggerByKey.
        action->setShortcutContext(Qt::WidgetShortcut);
    }
    return action;
}

} // namespace

ContactCommands::ContactCommands(QMenu& menu, TChatProtocol& protocol, TContactGroups& groups,
                                 TContactDataList& contactData, const MainWindowLinks& links, QWidget* dialogParent)
    : m_protocol(protocol),
      m_groups(groups),
      m_contactData(contactData),
      m_links(links),
      m_dialogParent(dialogParent)
{
    setObjectName(QStringLiteral("ContactCommands"));
    // The menu lists entries in the order they are added here, with separators between the
    // contact, group and view sections.
    SendInstantMessage =
        entry(menu, "SendInstantMessage", "Send Instant Message", QKeySequence(Qt::CTRL | Qt::Key_M));
    AppearOffline = entry(menu, "AppearOffline", AppearOfflineCaption);
    ContactDetails = entry(menu, "ContactDetails", "Contact Details");
    DeleteContact = entry(menu, "DeleteContact", "Delete Contact", QKeySequence(Qt::SHIFT | Qt::Key_Delete));
    menu.addSeparator();
    NewContact = entry(menu, "NewContact", "New Contact");
    NewGroup = entry(menu, "NewGroup", "New Group...");
    RenameGroup = entry(menu, "RenameGroup", "Rename Group", QKeySequence(Qt::CTRL | Qt::Key_F2));
    DeleteGroup = entry(menu, "DeleteGroup", "Delete Group");
    menu.addSeparator();
    ShowOfflineContacts = entry(menu, "ShowOfflineContacts", "Show Offline Contacts", QKeySequence(Qt::CTRL | Qt::Key_O));
    ShowOfflineContacts->setCheckable(true);
    // Only the starting check mark; ContactsMenuPopup reads the flag again each time the menu
    // opens.
    ShowOfflineContacts->setChecked(m_groups.ShowOfflineFlag != 0);

    // Each entry runs its command through platform::guarded, as the aboutToShow handler does; the
    // member pointer lets one lambda shape serve all nine entries.
    const auto bind = [this](QAction* action, void (ContactCommands::*command)()) {
        connect(action, &QAction::triggered, this, [this, command] { platform::guarded([&] { (this->*command)(); }); });
    };
    bind(SendInstantMessage, &ContactCommands::SendInstantMessageClick);
    bind(AppearOffline, &ContactCommands::AppearOfflineClick);
    bind(ContactDetails, &ContactCommands::ContactDetailsClick);
    bind(DeleteContact, &ContactCommands::DeleteContactClick);
    bind(RenameGroup, &ContactCommands::RenameGroupClick);
    bind(NewGroup, &ContactCommands::NewGroupClick);
    bind(DeleteGroup, &ContactCommands::DeleteGroupClick);
    bind(NewContact, &ContactCommands::NewContactClick);
    bind(ShowOfflineContacts, &ContactCommands::ShowOfflineContactsClick);
    connect(&menu, &QMenu::aboutToShow, this, [this] { platform::guarded([this] { ContactsMenuPopup(); }); });
}

void ContactCommands::TriggerByKey(QAction* action)
{
    // The flag holds only for the duration of trigger(): the command runs synchronously inside it,
    // so it sees m_byKey true, and the old value comes back on return or on an exception.
    const QScopedValueRollback<bool> byKey(m_byKey, true);
    action->trigger();
}

const QWidget* ContactCommands::targetControl() const
{
    // The hovered contact counts only for key use, and only when there is one; otherwise, and
    // always for a menu opened by the mouse, the recorded pop-up control is used.
    if (m_byKey)
        if (const QWidget* hovered = m_groups.Handlers().LastControl())
            return hovered;
    return m_groups.PopupControl();
}

TContactItem* ContactCommands::popupContact() const
{
    const QWidget* control = targetControl();
    // No control gives no contact, so every contact command ends without acting.
    return control ? m_groups.ItemOfControl(control) : nullptr;
}

TContactGroup* ContactCommands::popupGroup() const
{
    const QWidget* control = targetControl();
    if (!control)
        return nullptr;
    // A group's own control wins; otherwise the control must be a contact's, and that contact's
    // group is taken, so Rename Group on a contact's line renames the group holding it.
    if (TContactGroup* group = m_groups.GroupOfControl(control))
        return group;
    const TContactItem* item = m_groups.ItemOfControl(control);
    return item ? item->Group : nullptr;
}

void ContactCommands::ContactsMenuPopup()
{
    ShowOfflineContacts->setChecked(m_groups.ShowOfflineFlag != 0);
    const TContactItem* contact = popupContact();
    // The four contact entries follow whether a contact was found; the group and view entries are
    // always enabled, and the group commands return early when no group is found.
    for (QAction* action : {SendInstantMessage, AppearOffline, ContactDetails, DeleteContact})
        action->setEnabled(contact != nullptr);
    if (contact) {
        // The entry says what choosing it does: without a stored flag the contact sees us.
        const TContactRecord* record = m_contactData.Find(contact->User);
        // The key must exist and hold exactly "1"; a missing key or any other value, such as "0",
        // gives the appear-offline caption.
        const bool invisible = TContactDataList::IndexOfKey(record, "invisible") >= 0 &&
                               TContactDataList::ValueOf(record, "invisible") == "1";
        AppearOffline->setText(QString::fromLatin1(invisible ? AppearOnlineCaption : AppearOfflineCaption));
    }
    for (QAction* action : {RenameGroup, NewGroup, DeleteGroup, NewContact, ShowOfflineContacts})
        action->setEnabled(true);
}

void ContactCommands::SendInstantMessageClick()
{
    const TContactItem* contact = popupContact();
    const TEventHandlers& handlers = m_groups.Handlers();
    if (contact && handlers.OnMakeChat)
        handlers.OnMakeChat(contact->User);
}

void ContactCommands::AppearOfflineClick()
{
    if (const TContactItem* contact = popupContact())
        m_protocol.SendStealth(contact->User, contact->Invisible == 0);
}

void ContactCommands::ContactDetailsClick()
{
    const TContactItem* contact = popupContact();
    if (contact && m_links.showContactDetails)
        m_links.showContactDetails(contact->User);
}

void ContactCommands::DeleteContactClick()
{
    const TContactItem* contact = popupContact();
    if (!contact)
        return;
    // The name is copied before the modal dialog, so the request after it does not read the item
    // again.
    const std::string user = contact->User;
    if (platform::MessageDlgYesNo("Are you sure you want to delete " + user + " from your contact list?",
                                  m_dialogParent))
        m_protocol.SendDelBuddy(user);
}

void ContactCommands::RenameGroupClick()
{
    const TContactGroup* group = popupGroup();
    if (!group)
        return;
    const std::string oldName = group->CaptionText();
    const std::string newName =
        platform::InputBox("Rename this group...", "Enter the new name of the group:", oldName, m_dialogParent);
    m_protocol.SendRnGroup(*group, newName);
}

void ContactCommands::NewGroupClick()
{
    const std::string name =
        platform::InputBox("Create new contact group...", "Enter the name of the group:", "", m_dialogParent);
    // Blank or whitespace-only names end the command silently, and a name already found among the
    // groups is refused with a message before any request is sent.
    if (platform::Trim(name).empty())
        return;
    if (m_groups.FindGroup(name)) {
        platform::ShowMessage("This group already exists", m_dialogParent);
        return;
    }
    m_protocol.SendAddGroup(name);
}

void ContactCommands::DeleteGroupClick()
{
    if (const TContactGroup* group = popupGroup())
        m_protocol.SendDelGroup(*group);
}

void ContactCommands::NewContactClick()
{
    // With at least one group the add-contact window opens when linked; with none, a yes leads
    // into NewGroupClick, which can still end without a group if the name given is blank.
    if (!m_groups.Groups().empty()) {
        if (m_links.showAddContact)
            m_links.showAddContact();
        return;
    }
    if (platform::MessageDlgYesNo("You need to have at least one user group in your list before adding any contacts. "
                                  "Do you wish to create one now?",
                                  m_dialogParent))
        NewGroupClick();
}

void ContactCommands::ShowOfflineContactsClick()
{
    // The flag flips between 0 and 1, and the check mark is set from it rather than left to the
    // action's own toggle, so the two cannot drift apart.
    m_groups.ShowOfflineFlag = m_groups.ShowOfflineFlag ? 0 : 1;
    ShowOfflineContacts->setChecked(m_groups.ShowOfflineFlag != 0);
    if (m_groups.ShowOfflineFlag)
        m_groups.ShowOffline();
    else
        m_groups.HideOffline();
}

} // namespace core
