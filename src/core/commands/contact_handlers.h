#pragma once
// The server's answers to the user's changes of the contact list and of profiles: adding,
// deleting and moving contacts, adding, deleting and renaming groups, appearing offline to a
// contact, contact details and own profile fields; and messages from blocked senders.

#include <QPointer>

#include "core/forms/edit_contact_frm.h"
#include "core/protocol/quorvale_packet.h"

namespace core {

class ImCommandsHost;
class TChatProtocol;
class TContactDataList;
class TContactGroups;
class CommandHandlers;

class ContactHandlers {
public:
    ContactHandlers(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
                    ImCommandsHost& host);
    ContactHandlers(const ContactHandlers&) = delete;
    ContactHandlers& operator=(const ContactHandlers&) = delete;

    // Registers the handlers below under their command words.
    void install(CommandHandlers& handlers);
    static void uninstall(CommandHandlers& handlers);

    // "STEALTH": the contact param 0 is (data "1") or is not shown as invisible.
    void onStealth(const TQuorvalePacket& packet);
    // "ADDBUDDY": param 0 "1" added, "0" refused, else already listed; data the user.
    void onAddBuddy(const TQuorvalePacket& packet);
    // "DELBUDDY": param 0 "1": the contact data is removed from the list.
    void onDelBuddy(const TQuorvalePacket& packet);
    // "CHGROUP": param 0 "1": the contact param 1 moves to the group whose caption is data.
    void onChGroup(const TQuorvalePacket& packet);
    // "ADDGROUP": param 0 "1": a group named data (the name as sent, not escaped).
    void onAddGroup(const TQuorvalePacket& packet);
    // "DELGROUP": param 0 "1": the group whose caption is data is hidden (it stays listed).
    void onDelGroup(const TQuorvalePacket& packet);
    // "RNGROUP": param 0 "1": the group whose caption is param 1 (escaped) shows data.
    void onRnGroup(const TQuorvalePacket& packet);
    // "SETBUDDY": param 0 user, param 1 key, param 2 "1" when stored, data the escaped value.
    void onSetBuddy(const TQuorvalePacket& packet);
    // "SETPROFILE": param 0 key, param 1 "1" when stored, data the escaped value.
    void onSetProfile(const TQuorvalePacket& packet);
    // "BUDDY": one detail of another user: param 0 the user, param 1 the key, data the value
    // (escaped). Stored, and shown in the contact details window while it shows that user.
    void onBuddy(const TQuorvalePacket& packet);

    // The contact details window the "BUDDY" replies fill (null: none).
    void setEditContactWindow(TEditContactFRM* window) { m_editContact = window; }

private:
    TChatProtocol& m_protocol;
    TContactDataList& m_contactData;
    TContactGroups& m_groups;
    ImCommandsHost& m_host;
    QPointer<TEditContactFRM> m_editContact;
};

} // namespace core
