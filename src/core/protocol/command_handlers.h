#pragma once
// The dispatch table of the IM session: the command words the client handles, and the
// handler registered for each. A received line goes to the handler of its command word
// (compared exactly); a word outside the table, or one without a handler yet, is ignored.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "core/protocol/quorvale_packet.h"

namespace core {

class CommandHandlers {
public:
    using Handler = std::function<void(const TQuorvalePacket& packet)>;

    // The words of the table, in the order they are tested.
    static constexpr std::array<std::string_view, 38> Commands = {
        "AUTH", "SENDIM", "NOTIFY", "QSTATUS", "QGROUPS", "GROUPC", "QCONTACTS", "QBIN", "ADDBUDDY",
        "DELBUDDY", "PROFILE", "CHGROUP", "PNDBUDDY", "CONTACTC", "CHALLENGE", "ADDGROUP", "BUDDY",
        "SETBUDDY", "SETPROFILE", "DAVATAR", "INITCONF", "INVITECONF", "INVF", "CONFCHATTERS",
        "JOINCONF", "DELGROUP", "RNGROUP", "SENDFILE", "GETFILE", "ACCEPTFILE", "DENYFILE",
        "P2PFERROR", "GETVOICE", "SENDVOICE", "STEALTH", "ACCEPTVOICE", "DENYVOICE", "P2PVERROR"};

    static bool inTable(std::string_view command);

    // Installs (or replaces) the handler of a table word. Returns false, and installs nothing,
    // for a word outside the table.
    bool add(std::string_view command, Handler handler);
    bool has(std::string_view command) const;
    // Removes the handler of a word (none: nothing happens).
    void remove(std::string_view command);

    // One table of command words and the member functions of Owner that handle them, so the
    // words a handler class registers and later removes are listed once.
    template <typename Owner>
    struct Entry {
        std::string_view command;
        void (Owner::*handler)(const TQuorvalePacket& packet);
    };
    template <typename Owner, std::size_t N>
    void addTable(Owner& owner, const Entry<Owner> (&table)[N])
    {
        for (const Entry<Owner>& e : table)
            add(e.command, [&owner, h = e.handler](const TQuorvalePacket& p) { (owner.*h)(p); });
    }
    template <typename Owner, std::size_t N>
    void removeTable(const Entry<Owner> (&table)[N])
    {
        for (const Entry<Owner>& e : table)
            remove(e.command);
    }

    // Runs the handler of packet.Command; false when there is none.
    bool dispatch(const TQuorvalePacket& packet) const;

private:
    std::map<std::string, Handler, std::less<>> m_handlers;
};

} // namespace core
