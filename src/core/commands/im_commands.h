#pragma once
// The IM command handlers of one session, installed in its dispatch table for as long as this
// object lives. The main window makes one after its session, contact data store and contact
// list, and gives itself as the host.

#include "core/commands/contact_handlers.h"
#include "core/commands/roster_handlers.h"

namespace core {

class AvatarRequests;
class ImCommandsHost;
class TChatProtocol;
class TContactDataList;
class TContactGroups;

class ImCommands {
public:
    // Registers the handlers with protocol and gives it host and groups for the senders that
    // consult them (deleting a group, notices). All four must outlive this object.
    ImCommands(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
               ImCommandsHost& host);
    // Removes the handlers and the senders' context again.
    ~ImCommands();
    ImCommands(const ImCommands&) = delete;
    ImCommands& operator=(const ImCommands&) = delete;

    // The avatar manager that fetches the avatars "QBIN" and "DAVATAR" ask for (null: none).
    void setAvatarRequests(AvatarRequests* requests) { m_roster.setAvatarRequests(requests); }

    // The contact details window the "BUDDY" replies fill (null: none).
    void setEditContactWindow(TEditContactFRM* window) { m_contacts.setEditContactWindow(window); }

    RosterHandlers& roster() { return m_roster; }
    ContactHandlers& contacts() { return m_contacts; }

private:
    TChatProtocol& m_protocol;
    RosterHandlers m_roster;
    ContactHandlers m_contacts;
};

} // namespace core
