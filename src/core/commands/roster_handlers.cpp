#include "core/commands/roster_handlers.h"

#include <string>
#include <vector>

#include "core/commands/avatar_requests.h"
#include "core/commands/im_commands_host.h"
#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/command_handlers.h"
#include "core/protocol/escaping.h"
#include "core/util/string_helpers.h"
#include "platform/convert.h"
#include "platform/exception.h"
#include "platform/text.h"

namespace core {

namespace {
// A field of a roster line that carries a value: present, not empty and not a single blank.
bool hasValue(const std::vector<std::string>& fields, std::size_t index)
{
    return index < fields.size() && !fields[index].empty() && fields[index] != " ";
}
} // namespace

RosterHandlers::RosterHandlers(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
                               ImCommandsHost& host)
    : m_protocol(protocol), m_contactData(contactData), m_groups(groups), m_host(host)
{
}

namespace {
constexpr CommandHandlers::Entry<RosterHandlers> kHandlers[] = {
    {"CONTACTC", &RosterHandlers::onContactC},
    {"GROUPC", &RosterHandlers::onGroupC},
    {"QGROUPS", &RosterHandlers::onQGroups},
    {"QCONTACTS", &RosterHandlers::onQContacts},
    {"PNDBUDDY", &RosterHandlers::onPndBuddy},
    {"QSTATUS", &RosterHandlers::onQStatus},
    {"QBIN", &RosterHandlers::onQBin},
    {"DAVATAR", &RosterHandlers::onDAvatar},
};
} // namespace

void RosterHandlers::install(CommandHandlers& handlers)
{
    handlers.addTable(*this, kHandlers);
}

void RosterHandlers::uninstall(CommandHandlers& handlers)
{
    handlers.removeTable(kHandlers);
}

void RosterHandlers::onContactC(const TQuorvalePacket& packet)
{
    m_protocol.ContactsExpected = platform::StrToInt(packet.Data);
    m_protocol.ContactsReceived = 0;
    m_protocol.SendGroupC();
}

void RosterHandlers::onGroupC(const TQuorvalePacket& packet)
{
    m_protocol.GroupsExpected = platform::StrToInt(packet.Data);
    m_protocol.GroupsReceived = 0;
    if (m_protocol.GroupsExpected != 0) {
        m_protocol.SendQGroups();
        return;
    }
    m_host.ShowTab("contacts");
    m_host.ShowListHints();
    // The load ends here: pending requests are asked for as after the last contact.
    m_protocol.SendPndBuddy();
}

void RosterHandlers::onQGroups(const TQuorvalePacket& packet)
{
    // A name that cannot be decoded is left out; it still counts, so the load goes on.
    // The name keeps its bytes: the contacts of the group are asked for with them.
    try {
        m_groups.AddGroup(packet.DataBytes);
    } catch (const platform::EConvertError& e) {
        m_protocol.debugLog("*** Group " + packet.Data + " skipped: " + e.what());
    }
    ++m_protocol.GroupsReceived;
    if (m_protocol.GroupsReceived != m_protocol.GroupsExpected)
        return;
    if (m_protocol.ContactsExpected == 0) {
        m_host.ShowTab("contacts");
        m_protocol.SendPndBuddy();
        return;
    }
    std::vector<std::string> names;
    for (const auto& group : m_groups.Groups())
        names.push_back(group->Name);
    m_protocol.SendQContacts(names);
}

void RosterHandlers::onQContacts(const TQuorvalePacket& packet)
{
    // Each field is taken from the bytes that came and decoded on its own: a status set by an
    // older client (cp1252) never changes how the group's or the contact's names read.
    TContactGroup* group = m_groups.FindGroupByName(packet.ParamBytes.at(1));
    if (!group)
        return;
    const std::vector<std::string> fieldBytes = SplitToList(packet.DataBytes, "|");
    std::vector<std::string> fields;
    for (const std::string& field : fieldBytes)
        fields.push_back(platform::DecodeText(field));
    const std::string& user = fields.at(0);
    const std::string& online = packet.ParamList.at(2);
    // The status text is decoded before anything changes, so a bad escape leaves no half-made
    // entry behind.
    const bool hasStatus = packet.ParamBytes.size() > 3;
    const std::string status = hasStatus ? UnescapeReceivedText(packet.ParamBytes[3]) : std::string();

    // The record first: a new entry is built from it, with its name and status measured once.
    TContactRecord& record = m_contactData.FindOrAdd(user);
    if (online == "1")
        TContactDataList::SetValue(record, "online", "1");
    if (hasValue(fields, 1))
        TContactDataList::SetValue(record, "displayname", fields[1]);
    if (hasValue(fields, 2))
        TContactDataList::SetValue(record, "invisible", fields[2]);
    if (hasStatus)
        TContactDataList::SetValue(record, "status", status);
    // The user's own entry: when the group holds it already, that one is updated.
    TContactItem* entry = group->AddContact(user, fieldBytes.at(0));
    if (online == "1")
        entry->SetOnline(true);
    if (hasValue(fields, 1))
        entry->SetNameText(fields[1]);
    if (hasValue(fields, 2))
        entry->SetInvisible(fields[2] == "1");
    if (hasStatus)
        entry->SetStatusText(status);

    ++m_protocol.ContactsReceived;
    if (m_protocol.ContactsReceived == m_protocol.ContactsExpected) {
        m_host.ShowTab("Contacts");
        m_protocol.SendPndBuddy();
    }
}

void RosterHandlers::onPndBuddy(const TQuorvalePacket& packet)
{
    ForEachListedName(packet.DataBytes, [&](const std::string& user, const std::string& bytes) {
        // The answer names the requester in the bytes the server sent.
        m_protocol.rememberServerUser(user, bytes);
        m_host.ShowAddRequest(user);
        return true;
    });
}

void RosterHandlers::onQStatus(const TQuorvalePacket& packet)
{
    const std::string& user = packet.ParamList.at(0);
    const std::string& online = packet.ParamList.at(1);
    const std::string& status = packet.Data;

    if (online != "1")
        m_host.ChatPartnerStatus(user, ImCommandsHost::OfflineStatusText);
    else if (!status.empty())
        m_host.ChatPartnerStatus(user, status);
    if (TContactRecord* record = m_contactData.Find(user))
        TContactDataList::SetValue(*record, "status", status);

    TContactItem* entry = m_groups.FindContact(user);
    if (!entry)
        return;
    const std::string wasOnline = m_contactData.UserValue(user, "online");
    const bool offlineHidden = m_groups.ShowOfflineFlag == 0;
    if (online != "1") {
        if (wasOnline == "1")
            m_host.ShowPresenceNotice(user, false);
        m_contactData.SetUserValue(user, "online", "0");
        entry->SetOnline(false);
        // What a contact said while online is not what it says now.
        entry->SetStatusText("");
        if (offlineHidden && entry->Shown())
            entry->HideInGroup();
        return;
    }
    if (wasOnline.empty() || wasOnline == "0")
        m_host.ShowPresenceNotice(user, true);
    entry->SetOnline(true);
    entry->SetStatusText(status);
    if (offlineHidden && !entry->Shown())
        entry->ShowInGroup();
    m_contactData.SetUserValue(user, "online", "1");
}

void RosterHandlers::onQBin(const TQuorvalePacket& packet)
{
    const std::string& host = packet.ParamList.at(0);
    const int port = platform::StrToInt(packet.Data);
    m_host.SetAvatarServer(host, port);
    if (m_avatars)
        m_avatars->RequestOwnAvatar();
}

void RosterHandlers::onDAvatar(const TQuorvalePacket& packet)
{
    if (!m_avatars || packet.Data.empty())
        return;
    // The request names the user in the bytes the server sent.
    m_protocol.rememberServerUser(packet.Data, packet.DataBytes);
    m_avatars->RequestAvatar(packet.Data);
}

} // namespace core
