/*
 * Binds the roster and contact handlers to one protocol's dispatch table for the life of this
 * object. The constructor installs both tables and gives the protocol its host and groups, and the
 * destructor clears that context and then removes both tables.
 */
#include "core/commands/im_commands.h"

#include "core/protocol/chat_protocol.h"

namespace core {

ImCommands::ImCommands(TChatProtocol& protocol, TContactDataList& contactData, TContactGroups& groups,
                       ImCommandsHost& host)
    : m_protocol(protocol), m_roster(protocol, contactData, groups, host),
      m_contacts(protocol, contactData, groups, host)
{
    m_roster.install(protocol.handlers());
    m_contacts.install(protocol.handlers());
    protocol.setCommandContext(&host, &groups);
}

ImCommands::~ImCommands()
{
    m_protocol.setCommandContext(nullptr, nullptr);
    RosterHandlers::uninstall(m_protocol.handlers());
    ContactHandlers::uninstall(m_protocol.handlers());
}

} // namespace core
