/*
 * Handles the server's answers to the user's contact-list and profile edits, plus the "BUDDY"
 * detail replies. Each command word in kHandlers maps to a member handler, which updates up to
 * three places: the contact data store (TContactDataList records), the shown list (TContactGroups
 * entries) and the main window through ImCommandsHost. Groups are found by the bytes the server
 * echoes back, while detail values are unescaped before they are stored. The details window is
 * held through a QPointer, which reads null once that window is destroyed, so "BUDDY" replies
 * arriving after it closes store nothing.
 */
#include "core/commands/contact_handlers.h"

#include <string>

#include "core/commands/im_commands_host.h"
#include "core/contacts/contact_data_list.h"
#include "core/contacts/contact_groups.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/command_handlers.h"
#include "core/protocol/escaping.h"
#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/widgets/align.h"

namespace core {

ContactHandlers::ContactHandlers(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
                                 ImCommandsHost& host)
    : m_protocol(protocol), m_contactData(contactData), m_groups(groups), m_host(host)
{
}

namespace {
// The same array is given to addTable and removeTable, so removing the handlers needs only the
// table and no instance, which is why uninstall is static.
constexpr CommandHandlers::Entry<ContactHandlers> kHandlers[] = {
    {"STEALTH", &ContactHandlers::onStealth},
    {"ADDBUDDY", &ContactHandlers::onAddBuddy},
    {"DELBUDDY", &ContactHandlers::onDelBuddy},
    {"CHGROUP", &ContactHandlers::onChGroup},
    {"ADDGROUP", &ContactHandlers::onAddGroup},
    {"DELGROUP", &ContactHandlers::onDelGroup},
    {"RNGROUP", &ContactHandlers::onRnGroup},
    {"SETBUDDY", &ContactHandlers::onSetBuddy},
    {"SETPROFILE", &ContactHandlers::onSetProfile},
    {"BUDDY", &ContactHandlers::onBuddy},
};
} // namespace

void ContactHandlers::install(CommandHandlers& handlers)
{
    handlers.addTable(*this, kHandlers);
}

void ContactHandlers::uninstall(CommandHandlers& handlers)
{
    handlers.removeTable(kHandlers);
}

void ContactHandlers::onStealth(const TQuorvalePacket& packet)
{
    TContactItem* entry = m_groups.FindContact(packet.ParamList.at(0));
    // The contact must be both in the list and in the data store; a reply about anyone else
    // changes nothing.
    if (!entry)
        return;
    TContactRecord* record = m_contactData.Find(entry->User);
    if (!record)
        return;
    TContactDataList::SetValue(*record, "invisible", packet.Data);
    // Only the exact text "1" shows the contact as invisible; "0" or any other data shows it
    // visible.
    entry->SetInvisible(packet.Data == "1");
}

void ContactHandlers::onAddBuddy(const TQuorvalePacket& packet)
{
    const std::string& result = packet.ParamList.at(0);
    const std::string& user = packet.Data;
    if (result == "1") {
        // The group of the request, not what the add-contact window shows by now.
        const std::string group = m_protocol.takeAddBuddyGroup(user).value_or(m_host.AddContactGroupText());
        // When no server group has that name, the contact is not put in the list, but the answer
        // below still reports it as added.
        if (TContactGroup* target = m_groups.FindServerGroup(group))
            target->AddContact(user, packet.DataBytes);
        m_host.HideListHints();
        m_host.AddContactAnswered(user + " was added as your buddy. ", true);
    } else if (result == "0") {
        // The pending group is taken away on every outcome, so a later answer for the same user
        // cannot pick up this request's group.
        m_protocol.takeAddBuddyGroup(user);
        m_host.AddContactAnswered(user + " could not be added to your list.", false);
    } else {
        m_protocol.takeAddBuddyGroup(user);
        m_host.AddContactAnswered(user + " is already in your list.", false);
    }
}

void ContactHandlers::onDelBuddy(const TQuorvalePacket& packet)
{
    // Any result other than "1" is ignored without a message.
    if (packet.ParamList.at(0) == "1")
        m_groups.DeleteContact(packet.Data);
}

void ContactHandlers::onChGroup(const TQuorvalePacket& packet)
{
    const std::string& result = packet.ParamList.at(0);
    const std::string& user = packet.ParamList.at(1);
    // Both a success result and a contact already in the list are needed before any group is
    // looked up.
    if (result != "1" || !m_groups.FindContact(user))
        return;
    // The server names the group in the bytes it holds for it (those we sent).
    if (TContactGroup* target = m_groups.FindServerGroup(packet.DataBytes))
        m_groups.MoveContact(user, *target);
}

void ContactHandlers::onAddGroup(const TQuorvalePacket& packet)
{
    // The name comes back as it was sent: as the user typed it, not escaped.
    if (packet.ParamList.at(0) == "1")
        m_host.ShowGroup(*m_groups.AddGroupCaption(packet.DataBytes));
}

void ContactHandlers::onDelGroup(const TQuorvalePacket& packet)
{
    if (packet.ParamList.at(0) != "1")
        return;
    // The group leaves the list altogether, so no look-up, list or later move finds it.
    if (TContactGroup* group = m_groups.FindServerGroup(packet.DataBytes))
        m_groups.DeleteGroup(group);
}

void ContactHandlers::onRnGroup(const TQuorvalePacket& packet)
{
    // A failed rename changes nothing, so the group keeps the caption it had.
    if (packet.ParamList.at(0) != "1")
        return;
    // The old name in the bytes we sent for it; the new one becomes the name the server holds.
    if (TContactGroup* group = m_groups.FindServerGroup(UnescapeText(packet.ParamBytes.at(1))))
        group->Renamed(packet.DataBytes);
}

void ContactHandlers::onSetBuddy(const TQuorvalePacket& packet)
{
    const std::string& user = packet.ParamList.at(0);
    const std::string& key = packet.ParamList.at(1);
    const std::string& result = packet.ParamList.at(2);
    // Unescaped once here; both the record and the list entry below get this same value.
    const std::string value = UnescapeReceivedText(packet.DataBytes);
    // FindOrAdd creates the record even when param 2 is not "1"; then the record exists but
    // nothing is stored in it.
    TContactRecord& record = m_contactData.FindOrAdd(user);
    if (result == "1")
        TContactDataList::SetValue(record, key, value);
    // The shown name follows value for "displayname" whatever param 2 says.
    if (key == "displayname") {
        if (TContactItem* entry = m_groups.FindContact(user))
            entry->SetNameText(value);
    }
}

void ContactHandlers::onSetProfile(const TQuorvalePacket& packet)
{
    if (packet.ParamList.at(1) != "1")
        return;
    // SetKeyLine writes the key:value line into the user's own profile lines.
    SetKeyLine(m_host.ownProfile(), packet.ParamList.at(0), UnescapeReceivedText(packet.DataBytes));
}

void ContactHandlers::onBuddy(const TQuorvalePacket& packet)
{
    const std::string& user = packet.ParamList.at(0);
    const std::string& key = packet.ParamList.at(1);
    const std::string value = UnescapeReceivedText(packet.DataBytes);
    // The record is created before the window test, so a reply that arrives with no window, or for
    // a key the window has no control for, still leaves a record for user, though one with no
    // value stored.
    TContactRecord& record = m_contactData.FindOrAdd(user);
    TEditContactFRM* window = m_editContact.data();
    if (!window || !window->detailControl(key))
        return;
    // Stored as "SETBUDDY" stores it: unescaped.
    TContactDataList::SetValue(record, key, value);
    // A late answer about the contact shown before must not fill in another contact's details.
    if (platform::SameText(user, window->ContactId))
        window->detailReceived(key, value);
}

} // namespace core
