#pragma once
// The client side of one IM server connection: the receive buffer and line cutting, the
// dispatch of each received line, the request queues, the writers of single packets and
// batches, the sign-in (challenge, AUTH, AGENT, roster request) and the senders of every
// request the client makes of the IM server.
//
// One instance lives as long as the main window (its owner, a ChatProtocolHost). The owner
// calls SetSocket and ClearReceiveBuffer on every connect, then SendChallenge, and ReadLines
// from the socket's read event while it holds the socket's lock.

#include <cstdint>
#include <initializer_list>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/protocol/capabilities.h"
#include "core/protocol/command_handlers.h"
#include "core/protocol/quorvale_packet.h"

namespace platform {
class Clock;
class SocketConnection;
}

namespace core {

class ChatProtocolHost;
class ImCommandsHost;
class TContactGroup;
class TContactGroups;
class TContactItem;

// Request lines sent one per reply of the command Name ("PROFILE", "BUDDY").
struct TRequestQueue {
    std::string Name;
    std::vector<std::string> Lines; // complete request lines without CR LF
};

class TChatProtocol {
public:
    // A received line longer than this closes the connection.
    static constexpr std::size_t MaxLineLength = 1024 * 1024;
    // Bytes written that the server has not taken yet, at most: a server that stops reading
    // gets its connection closed (with a console line) instead of the client holding ever more.
    static constexpr std::int64_t MaxUnsentBytes = 8 * 1024 * 1024;
    // One ReadLines handles at most this many lines, or works at most this many milliseconds,
    // before it yields to the event loop; the rest waits for the next call.
    static constexpr int MaxLinesPerRead = 1000;
    static constexpr std::uint64_t MaxReadMs = 8;
    // Bytes taken from the socket at a time, once the lines read before are handled: the
    // receive buffer holds at most a partial line and this much.
    static constexpr std::size_t ReadAhead = 64 * 1024;
    // The client identification sent with "AGENT".
    static constexpr std::string_view AgentText = "WinXP.Quorvale Messenger0x09";

    explicit TChatProtocol(ChatProtocolHost& host);
    TChatProtocol(const TChatProtocol&) = delete;
    TChatProtocol& operator=(const TChatProtocol&) = delete;

    // The connected IM socket (stored on every connect); the sign-in line and queued requests
    // go to it.
    // Called on every connect: the request queues and the groups of pending "ADDBUDDY"
    // requests of an earlier connection are dropped.
    void setSocket(platform::SocketConnection* socket);
    platform::SocketConnection* socket() const { return m_socket; }
    void clearReceiveBuffer();
    const std::string& receiveBuffer() const { return m_buffer; }

    // Reads from the socket and handles complete lines in order, as long as its budget lasts
    // (MaxLinesPerRead lines, MaxReadMs milliseconds). True when lines or unread bytes are left
    // for another call; the caller yields to the event loop and calls again on the next turn.
    bool ReadLines();
    // The line being handled took a good part of a turn (it opened a window): the read ends
    // after it and the lines behind it wait for the next call.
    void EndReadAfterThisLine() { m_endRead = true; }
    // The clock the read budget is measured by (null: the system clock).
    void setClock(const platform::Clock* clock) { m_clock = clock; }
    // Handles one line (without CR LF) as received: echo, parse, next queued request of its
    // command, dispatch. A line whose handling fails is logged ("*** " + message) and the
    // session goes on.
    void ParseLine(std::string_view line);

    // Writes one packet as a line when IMclient is connected; dropped silently otherwise. A
    // packet that would not make exactly one line (a CR or LF in any field, a blank or colon in
    // the command or session, a colon in the params) is refused and logged ("*** ...").
    // True when the line was handed to the connection.
    bool SendPacket(const TQuorvalePacket& packet);
    // Writes a batch in one socket write when IMclient is connected; packets that would not
    // make one line each are left out (logged).
    void SendPackets(const TQuorvalePacketCollection& packets);

    // Removes an existing queue of that name, then appends and returns a new empty one.
    TRequestQueue& AddQueue(std::string_view name);
    // The queue of that name (exact comparison), or null.
    TRequestQueue* FindQueue(std::string_view name);
    void RemoveQueue(std::string_view name);
    // Sends and removes the first line of that queue, with the session token current now;
    // removes a queue that has no lines. Nothing is written while IMclient is not connected.
    void SendNextQueued(std::string_view name);

    // The sign-in line. Mode "b" (avatar transfers, on their own socket) when socket is given,
    // else mode "0" on the IM socket.
    void SendAuth(const std::string& user, const std::string& passwordDigest,
                  platform::SocketConnection* socket = nullptr);
    void SendChallenge();
    void SendAgent();
    // Dotted IPv4 address of this host as peers should reach it (empty when it has none).
    std::string GetLocalIP() const;

    // Requests and answers to the IM server. Each builds one packet with the current session
    // token and writes it with SendPacket (dropped when IMclient is not connected). Texts that
    // may hold blanks or colons travel escaped where noted (a colon in an escaped params field
    // goes as "%3A"); any other params field holding a blank, colon or line break refuses the
    // packet (logged "*** ...").
    // The server compares names as bytes: a user named to it goes in the bytes it sent for
    // that user (a contact of the list, a requester it named; see ServerUser), a group in the
    // bytes it holds for the group (TContactGroup::ServerBytes). What the user types for a new
    // name goes in UTF-8.
    void SendAcceptBuddy(const std::string& user);
    void SendRejectBuddy(const std::string& user);
    void SendPndBuddy();
    // recipient: a user, or "#" + the conference's identifier in the server's bytes (sent as
    // given); text: the marked-up message. True when the line was handed to the connection.
    bool SendIM(const std::string& recipient, const std::string& text);
    void SendQStatus(const std::string& user);
    void SendAddGroup(const std::string& name);
    void SendQGroups();
    // Remembers group (a caption; what goes is the bytes of the group of that caption) for the
    // reply about user.
    void SendAddBuddy(const std::string& user, const std::string& group);
    // The group recorded when "ADDBUDDY" was sent for user (compared without regard to case),
    // as the bytes sent, forgotten once taken; none when no request for user is pending.
    std::optional<std::string> takeAddBuddyGroup(const std::string& user);
    void SendDelBuddy(const std::string& user);
    // group: the target group's caption.
    void SendChGroup(const std::string& user, const std::string& group);
    void SendChGroup(const TContactItem& contact, const TContactGroup& target);
    // The value goes escaped.
    void SendSetBuddy(const std::string& user, const std::string& key, const std::string& value);
    void SendSetProfile(const std::string& key, const std::string& value);
    void SendInitConf(const std::string& partner);
    // conference: "#" + the conference's identifier in the server's bytes; the identifier goes
    // without the "#". The invited user who refuses sends it too: the invitation goes back.
    void SendLeaveConf(const std::string& conference);
    void SendInviteConf(const std::string& conference, const std::string& user);
    // The old name goes escaped, the new one as given. oldName: a group's caption.
    void SendRnGroup(const std::string& oldName, const std::string& newName);
    // The group's bytes escaped; the new name as typed, or the group's bytes again when it is
    // the caption unchanged (a cancelled box), so the server's name stays what it was.
    void SendRnGroup(const TContactGroup& group, const std::string& newName);
    // Deletes the group of that caption: nothing is sent for a caption no group has, nor for a
    // group that still holds contacts (the user is told to move them first).
    void SendDelGroup(const std::string& name);
    void SendDelGroup(const TContactGroup& group);
    // conference: the identifier in the server's bytes.
    void SendConfChatters(const std::string& conference);
    // escapedName: the file name escaped already; signature: the MD5 text of the file.
    void SendSendFile(const std::string& user, const std::string& escapedName, const std::string& signature,
                      std::int64_t size, std::int32_t blockSize);
    // The file name goes escaped; flag "1" or "0"; signature as received with the offer.
    void SendDenyFile(const std::string& user, const std::string& name, bool flag, const std::string& signature);
    void SendAcceptFile(const std::string& user, const std::string& name, bool flag, const std::string& signature);
    void SendP2PFError(const std::string& user, const std::string& name, const std::string& signature);
    // partner, the recorder's buffer count and buffer length (ms), the sound format text.
    void SendSendVoice(const std::string& partner, std::int32_t bufferCount, std::int32_t bufferLength,
                       const std::string& format);
    void SendAcceptVoice(const std::string& user, bool flag);
    void SendDenyVoice(const std::string& user);
    void SendP2PVError(const std::string& user);
    // Joining a conference from an invitation: b (the inviter) goes in the params, a (the
    // identifier) in the data, both in the bytes the server sent for them.
    void SendJoinConf(const std::string& a, const std::string& b);
    // A notice to a partner (or "#" + a conference's identifier, as for SendIM): 0 stopped typing, 1 typing, 3 window closed, 5 buzz, 10/11/12
    // voice. Codes 0 and 1 go only while the NotifyMessage setting is on, code 3 only while
    // NotifyClose is on (neither without an ImCommandsHost); other codes always.
    void SendNotify(const std::string& user, int code);
    void SendGroupC();
    // visible: "1", or "0" when appearing offline.
    void SendStatus(bool visible, const std::string& text);
    // flag: appear offline to this contact.
    void SendStealth(const std::string& user, bool flag);
    // One "QCONTACTS" request per group name (as received, still escaped), in one write.
    void SendQContacts(const std::vector<std::string>& groupNames);
    // Request lines for the "PROFILE" and "BUDDY" queues (without CR LF), with the current
    // session token: an own profile field, and a detail field of another user.
    std::string ProfileRequestLine(const std::string& key) const;
    std::string BuddyRequestLine(const std::string& user, const std::string& key) const;

    // What the senders of deletions and notices consult: the main window's chatting settings
    // and its contact list. Set by the IM commands while they are installed; null otherwise.
    void setCommandContext(ImCommandsHost* host, TContactGroups* groups)
    {
        m_commandsHost = host;
        m_groups = host ? groups : nullptr;
    }

    // Appends a line to the debug console's log as given.
    void debugLog(const std::string& text);

    // The bytes the server sent for a user it named outside the contact list (a requester, a
    // sender, a member of a conference), when they are not the user as text (an older client's
    // cp1252 id). The last MaxServerUsers are kept, until the next connection; a name of more
    // than MaxServerUserBytes is no user's id and is not kept.
    void rememberServerUser(const std::string& user, const std::string& bytes);
    // Remembers the sender of a line that comes from a user (a message, an offer, an invitation).
    void rememberSender(const TQuorvalePacket& packet);
    // user as the server knows it: the bytes of the user's contact entry, else those
    // remembered, else user itself.
    std::string ServerUser(const std::string& user) const;
    static constexpr std::size_t MaxServerUsers = 1024;
    static constexpr std::size_t MaxServerUserBytes = 1024;

    // The packet of the line being handled (empty before the first line).
    const TQuorvalePacket& currentPacket() const { return m_packet; }
    // The session token outgoing packets carry: that of the last received line.
    const std::string& currentSession() const { return m_packet.Session; }
    const std::string& challenge() const { return m_challenge; }

    // The dispatch table's handlers ("CHALLENGE" and "AUTH" are installed here; the IM
    // command handlers by ImCommands, core/commands/im_commands.h).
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
    // Pending "ADDBUDDY" requests remembered at most.
    static constexpr std::size_t MaxPendingAdds = 64;

    // Handles the complete lines of the buffer while the budget lasts; false when it ran out
    // (or a handler ended the session) with lines left.
    bool cutLines(int& handled, std::uint64_t started);
    bool budgetLeft(int handled, std::uint64_t started) const;
    void closeForLongLine();
    bool sendable(const TQuorvalePacket& packet);
    // The recipient of a message or notice as the server knows it: a conference ("#" + its
    // identifier's bytes) as given, a user as ServerUser names them.
    std::string recipientBytes(const std::string& recipient) const;
    void handleChallenge(const TQuorvalePacket& packet);
    void handleAuth(const TQuorvalePacket& packet);
    void createProfileFolders(const std::string& user);
    // params: the fields of the params, each without blanks or colons.
    bool send(std::string command, std::initializer_list<std::string> params, std::string data);
    // Writes text to socket unless that would hold more than MaxUnsentBytes unsent: then the
    // connection is closed. True when written.
    bool writeBounded(platform::SocketConnection& socket, std::string_view text);

    ChatProtocolHost& m_host;
    platform::SocketConnection* m_socket = nullptr;
    const platform::Clock* m_clock = nullptr;
    std::string m_challenge;
    TQuorvalePacket m_packet;
    std::string m_buffer;
    std::size_t m_scanned = 0; // bytes of m_buffer already searched for CR LF
    // Counts the emptyings of the buffer, so a scan notices one made by a handler.
    std::uint64_t m_bufferGeneration = 0;
    bool m_endRead = false; // EndReadAfterThisLine was called in the running read
    std::vector<std::pair<std::string, std::string>> m_addBuddyGroups; // user, group bytes sent
    std::vector<std::pair<std::string, std::string>> m_serverUsers;    // user, bytes that came
    std::list<TRequestQueue> m_queues;
    CommandHandlers m_handlers;
    ImCommandsHost* m_commandsHost = nullptr;
    TContactGroups* m_groups = nullptr;
};

} // namespace core
