#pragma once
// The server's replies that load and keep up the contact list: the counts of contacts and
// groups, one group or contact per line, pending buddy requests, presence and the avatar
// server's address.
//
// The roster loads in this order: "CONTACTC" (number of contacts) -> "GROUPC" (number of
// groups) -> one "QGROUPS" per group -> one "QCONTACTS" request per group, in one write ->
// one "QCONTACTS" reply per contact -> "PNDBUDDY" once every contact has arrived.

#include "core/protocol/quorvale_packet.h"

namespace core {

class ImCommandsHost;
class TChatProtocol;
class TContactDataList;
class TContactGroups;
class CommandHandlers;

class RosterHandlers {
public:
    RosterHandlers(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
                   ImCommandsHost& host);
    RosterHandlers(const RosterHandlers&) = delete;
    RosterHandlers& operator=(const RosterHandlers&) = delete;

    // Registers the handlers below under their command words.
    void install(CommandHandlers& handlers);
    static void uninstall(CommandHandlers& handlers);

    // "CONTACTC": contacts expected := data; asks for the group count.
    void onContactC(const TQuorvalePacket& packet);
    // "GROUPC": groups expected := data; asks for the groups, or, with none, shows the empty
    // list with its hint.
    void onGroupC(const TQuorvalePacket& packet);
    // "QGROUPS": one group (data: its name, escaped); after the last, the contacts of every
    // group are requested.
    void onQGroups(const TQuorvalePacket& packet);
    // "QCONTACTS": one contact of the group param 1; param 2 "1" when online, param 3 the
    // escaped status text; data user|display name|invisible flag.
    void onQContacts(const TQuorvalePacket& packet);
    // "PNDBUDDY": data holds the users, separated by blanks, who asked to add the user.
    void onPndBuddy(const TQuorvalePacket& packet);
    // "QSTATUS": presence of param 0 (param 1 "1" when online), data the status text.
    void onQStatus(const TQuorvalePacket& packet);
    // "QBIN": the avatar server's host (param 0) and port (data).
    void onQBin(const TQuorvalePacket& packet);

private:
    TChatProtocol& m_protocol;
    TContactDataList& m_contactData;
    TContactGroups& m_groups;
    ImCommandsHost& m_host;
};

} // namespace core
