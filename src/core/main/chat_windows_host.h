#pragma once
// What the main window asks of the conversation windows, which live above the core: opening a
// private conversation (a double click on a contact, the contact menu, "Chat with...") and
// showing a contact's status text in its open conversation. The composition root wires the
// conversation windows' registry in.

#include <cstdint>
#include <string>

namespace core {

class ChatWindowsHost {
public:
    virtual ~ChatWindowsHost() = default;

    // Opens, or shows again, the private conversation with contact. offline 1: the window
    // shows offline messages.
    virtual void MakeChat(const std::string& contact, std::uint8_t offline) = 0;
    // The status text of user as the server sent it: its open conversation shows it.
    virtual void ChatPartnerStatus(const std::string& user, const std::string& status) = 0;
    // The connection to the IM server has ended: no conversation can tell its partner's
    // presence any longer.
    virtual void ConnectionLost() = 0;
};

} // namespace core
