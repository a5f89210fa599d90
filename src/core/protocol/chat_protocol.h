#pragma once
// The client side of one IM server connection: the receive buffer and line cutting, the
// dispatch of each received line, the request queues, the writers of single packets and
// batches, and the sign-in (challenge, AUTH, AGENT, roster request).
//
// One instance lives as long as the main window (its owner, a ChatProtocolHost). The owner
// calls SetSocket and ClearReceiveBuffer on every connect, then SendChallenge, and ReadLines
// from the socket's read event while it holds the socket's lock.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/capabilities.h"
#include "core/protocol/command_handlers.h"
#include "core/protocol/quorvale_packet.h"

namespace platform {
class SocketConnection;
}

namespace core {

class ChatProtocolHost;

// Request lines sent one per reply of the command Name ("PROFILE", "BUDDY").
struct TRequestQueue {
    std::string Name;
    std::vector<std::string> Lines; // complete request lines without CR LF
};

class TChatProtocol {
public:
    // A received line longer than this without its CR LF is dropped.
    static constexpr std::size_t MaxLineLength = 1024 * 1024;
    // The client identification sent with "AGENT".
    static constexpr std::string_view AgentText = "WinXP.Quorvale Messenger0x09";

    explicit TChatProtocol(ChatProtocolHost& host);
    TChatProtocol(const TChatProtocol&) = delete;
    TChatProtocol& operator=(const TChatProtocol&) = delete;

    // The connected IM socket (stored on every connect); the sign-in line and queued requests
    // go to it.
    void setSocket(platform::SocketConnection* socket) { m_socket = socket; }
    platform::SocketConnection* socket() const { return m_socket; }
    void clearReceiveBuffer();
    const std::string& receiveBuffer() const { return m_buffer; }

    // Reads what the socket holds and handles every complete line.
    void ReadLines();
    // Handles one line (without CR LF) as received: echo, parse, next queued request of its
    // command, dispatch. A line whose handling fails is logged ("*** " + message) and the
    // session goes on.
    void ParseLine(std::string_view line);

    // Writes one packet as a line when IMclient is connected; dropped silently otherwise.
    void SendPacket(const TQuorvalePacket& packet);
    // Writes a batch in one socket write.
    void SendPackets(const TQuorvalePacketCollection& packets);

    // Removes an existing queue of that name, then appends and returns a new empty one.
    TRequestQueue& AddQueue(std::string_view name);
    // The queue of that name (exact comparison), or null.
    TRequestQueue* FindQueue(std::string_view name);
    void RemoveQueue(std::string_view name);
    // Sends and removes the first line of that queue; removes a queue that has no lines.
    void SendNextQueued(std::string_view name);

    // The sign-in line. Mode "b" (avatar transfers, on their own socket) when socket is given,
    // else mode "0" on the IM socket.
    void SendAuth(const std::string& user, const std::string& passwordDigest,
                  platform::SocketConnection* socket = nullptr);
    void SendChallenge();
    void SendAgent();
    // Dotted IPv4 address of this host as peers should reach it (empty when it has none).
    std::string GetLocalIP() const;

    // The packet of the line being handled (empty before the first line).
    const TQuorvalePacket& currentPacket() const { return m_packet; }
    // The session token outgoing packets carry: that of the last received line.
    const std::string& currentSession() const { return m_packet.Session; }
    const std::string& challenge() const { return m_challenge; }

    // The dispatch table's handlers ("CHALLENGE" and "AUTH" are installed here; the IM
    // command handlers are installed by the owner).
    CommandHandlers& handlers() { return m_handlers; }

    TCapabilityNumber Capabilities;
    // 1 when the user signs in invisible.
    std::uint8_t AppearOffline = 0;
    // Roster load counters.
    std::int32_t ContactsExpected = 0;
    std::int32_t ContactsReceived = 0;
    std::int32_t GroupsExpected = 0;
    std::int32_t GroupsReceived = 0;

private:
    void cutLines();
    void handleChallenge(const TQuorvalePacket& packet);
    void handleAuth(const TQuorvalePacket& packet);
    void createProfileFolders(const std::string& user);

    ChatProtocolHost& m_host;
    platform::SocketConnection* m_socket = nullptr;
    std::string m_challenge;
    TQuorvalePacket m_packet;
    std::string m_buffer;
    std::size_t m_scanned = 0; // bytes of m_buffer already searched for CR LF
    bool m_skippingLongLine = false;
    std::list<TRequestQueue> m_queues;
    CommandHandlers m_handlers;
};

} // namespace core
