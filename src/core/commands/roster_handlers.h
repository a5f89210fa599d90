#pragma once
// The server's replies that load and keep up the contact list: the counts of contacts and
// groups, one group or contact per line, pending buddy requests, presence, the avatar
// server's address and the avatars to fetch.
//
// The roster loads in this order: "CONTACTC" (number of contacts) -> "GROUPC" (number of
// groups) -> one "QGROUPS" per group -> one "QCONTACTS" request per group, in one write ->
// one "QCONTACTS" reply per contact -> "PNDBUDDY" once every contact has arrived.

#include "core/protocol/quorvale_packet.h"

namespace core {

class AvatarRequests;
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
    // "QBIN": the avatar server's host (param 0) and port (data); then the own avatar is
    // fetched.
    void onQBin(const TQuorvalePacket& packet);
    // "DAVATAR": the avatar of the user in data is fetched.
    void onDAvatar(const TQuorvalePacket& packet);

    // The avatar manager that fetches avatars (null: none, nothing is fetched).
    void setAvatarRequests(AvatarRequests* requests) { m_avatars = requests; }

private:
    TChatProtocol& m_protocol;
    TContactDataList& m_contactData;
    TContactGroups& m_groups;
    ImCommandsHost& m_host;
    AvatarRequests* m_avatars = nullptr;
};

} // namespace core
