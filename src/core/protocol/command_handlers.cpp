/*
 * Keeps one handler per command word in a map that is searched by string_view, and accepts only
 * words from the fixed Commands list; dispatch runs the handler stored for a packet's command
 * word.
 */
#include "core/protocol/command_handlers.h"

#include <algorithm>

namespace core {

bool CommandHandlers::inTable(std::string_view command)
{
    return std::find(Commands.begin(), Commands.end(), command) != Commands.end();
}

bool CommandHandlers::add(std::string_view command, Handler handler)
{
    // An empty handler is refused just like an unknown word, so dispatch never calls an empty
    // std::function.
    if (!inTable(command) || !handler)
        return false;
    m_handlers[std::string(command)] = std::move(handler);
    return true;
}

bool CommandHandlers::has(std::string_view command) const
{
    return m_handlers.find(command) != m_handlers.end();
}

void CommandHandlers::remove(std::string_view command)
{
    const auto it = m_handlers.find(command);
    if (it != m_handlers.end())
        m_handlers.erase(it);
}

bool CommandHandlers::dispatch(const TQuorvalePacket& packet) const
{
    const auto it = m_handlers.find(std::string_view(packet.Command));
    if (it == m_handlers.end())
        return false;
    // A copy: the handler may replace itself while it runs.
    const Handler handler = it->second;
    handler(packet);
    return true;
}

} // namespace core
