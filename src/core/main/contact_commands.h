#pragma once
// The contact list's pop-up menu (the main window's ContactsMenu): its entries, which of them
// are enabled for the control the menu was opened on, and the commands, each acting on the
// contact or the group that owns that control.

#include <string>

#include <QObject>

class QAction;
class QMenu;
class QWidget;

namespace core {

class TChatProtocol;
class TContactDataList;
class TContactGroup;
class TContactGroups;
class TContactItem;
struct MainWindowLinks;

class ContactCommands final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* AppearOfflineCaption = "Appear offline";
    static constexpr const char* AppearOnlineCaption = "Appear online";

    // Fills menu with the entries. links: the main window's, read when a command runs.
    ContactCommands(QMenu& menu, TChatProtocol& protocol, TContactGroups& groups, TContactDataList& contactData,
                    const MainWindowLinks& links, QWidget* dialogParent);

    // Runs before the menu shows: the entries for a contact are enabled only when the menu
    // was opened on one of a contact's controls, the appear-offline entry names what it will
    // do, "Show Offline Contacts" carries the show-offline flag as its check mark.
    void ContactsMenuPopup();

    // The commands.
    void AppearOfflineClick();
    // Opens the conversation with the contact (the contact list's double-click command).
    void SendInstantMessageClick();
    void ContactDetailsClick();
    void DeleteContactClick();
    void RenameGroupClick();
    void NewGroupClick();
    void DeleteGroupClick();
    void NewContactClick();
    void ShowOfflineContactsClick();

    // Runs the entry as its key does outside the menu: for the contact the mouse last lit up
    // in the list, or, when there is none, for the control the menu was last opened on.
    void TriggerByKey(QAction* action);

    // The entries.
    QAction* AppearOffline;
    QAction* SendInstantMessage;
    QAction* ContactDetails;
    QAction* DeleteContact;
    QAction* RenameGroup;
    QAction* NewGroup;
    QAction* DeleteGroup;
    QAction* NewContact;
    QAction* ShowOfflineContacts;

private:
    // The control the commands act on (see TriggerByKey).
    const QWidget* targetControl() const;
    // The contact whose controls include the pop-up control (null: none).
    TContactItem* popupContact() const;
    // The group whose own controls, or whose contact's controls, include the pop-up control.
    TContactGroup* popupGroup() const;

    TChatProtocol& m_protocol;
    TContactGroups& m_groups;
    TContactDataList& m_contactData;
    const MainWindowLinks& m_links;
    QWidget* m_dialogParent;
    bool m_byKey = false;
};

} // namespace core
