#pragma once
// One connection accepted by the peer-to-peer listener. It starts in line mode, reading the
// peer's hand-shake lines (the IM line format) and handing each to the verb the features
// registered with the connection table for its command. A verb that accepts the hand-shake
// hands the connection to a session of its own (PeerSession): the connection then carries raw
// bytes one way (a served file, a pushed file) or voice, and knows only its state.
//
// States: line mode -> awaiting offset (a served file waits for the receiver's start
// offset) -> serving; line mode -> receiving; line mode -> linked (a voice hand-shake was
// accepted) -> voice; any -> closed. setState is the one place that changes it; the change is
// logged.
//
// Line mode is bounded: at most ReadSlice bytes are taken per turn of the event loop (the rest
// waits in the system, the socket holding at most LineModeReceiveLimit), lines are cut in time
// linear in the bytes, a line longer than MaxLineBuffer without its CR LF closes the
// connection, and so does a hand-shake that has not finished within the table's time limit
// (for a served file, finished means its start offset has come).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>

#include "conversations/p2p/peer_session.h"
#include "core/protocol/quorvale_packet.h"
#include "platform/named_state.h"

class QTimer;

namespace platform {
class ServerClientSocket;
} // namespace platform

namespace conversations {

class P2PConnections;

enum class PeerLinkState { LineMode, AwaitingOffset, Serving, Receiving, Linked, Voice, Closed };
const char* PeerLinkStateName(PeerLinkState state);

// A peer line (without its CR LF) cut into a packet by the IM line rule.
core::TQuorvalePacket ParseP2PLine(std::string_view line);
// The line of a packet as it goes to a peer, CR LF included.
std::string P2PLine(const core::TQuorvalePacket& packet);

class TP2PProtocol final : public QObject {
    Q_OBJECT
public:
    // Bytes of an unfinished line kept at most.
    static constexpr std::size_t MaxLineBuffer = 4096;
    // Bytes taken from the socket per read in line mode.
    static constexpr std::size_t ReadSlice = 2048;
    // Received bytes the socket holds at most in line mode.
    static constexpr std::int64_t LineModeReceiveLimit = 64 * 1024;
    // The upload window's status when the receiver of a served file never sent its start offset.
    static constexpr const char* TimedOutText = "Connection timed out.";

    TP2PProtocol(P2PConnections& table, platform::ServerClientSocket* socket, int handshakeTimeoutMs);
    ~TP2PProtocol() override;

    // The socket's events (the table forwards them).
    void OnRead();
    void OnWrite();
    // Handles one hand-shake line: the verb registered for its command, if any.
    void ParseLine(std::string_view line);
    // Writes the packet as one line.
    void SendPacket(const core::TQuorvalePacket& packet);
    // Answers the command with code ("<command> 0 <code>:").
    void reply(const std::string& command, const std::string& code);
    // Answers and closes.
    void refuse(const std::string& command, const std::string& code);
    // A verb accepted the hand-shake of user: session handles the connection from now on, in
    // state (awaiting offset, receiving or linked).
    void handOver(PeerLinkState state, std::unique_ptr<PeerSession> session, const std::string& user);
    // The session's next step (awaiting offset -> serving, linked -> voice).
    void advance(PeerLinkState state);
    // The connection closes when target goes; forget() runs first (the session lets go of its
    // pointer to target, which is no longer one while target is destroyed).
    void closeWhenGone(QObject* target, std::function<void()> forget);
    // Closes the connection; the table's disconnect handling follows.
    void Close();
    // The connection has ended: its session learns it.
    void Closed();

    PeerLinkState state() const { return m_state.get(); }
    bool closed() const { return m_state.is(PeerLinkState::Closed); }
    // The hand-shake has finished (a file flows or voice runs).
    bool handshaken() const;
    PeerSession* session() const { return m_session.get(); }
    // When the connection was accepted (milliseconds of the table's clock).
    std::uint64_t acceptedAt() const { return m_acceptedAt; }
    P2PConnections& table() { return m_table; }

    platform::ServerClientSocket* Socket;
    std::string LineBuffer;
    // The packet of the line being handled.
    core::TQuorvalePacket LastPacket;

private:
    void setState(PeerLinkState state);
    void readLines();
    // Cuts and handles the lines in the line buffer; false when the connection left line mode
    // or closed.
    bool handleLines();
    bool inLineMode() const { return m_state.is(PeerLinkState::LineMode) || m_state.is(PeerLinkState::Linked); }
    // Milliseconds on the table's clock since the connection was accepted.
    std::uint64_t sinceAccepted() const;
    bool deadlinePassed() const;
    // The hand-shake did not finish in time: the connection closes.
    void handshakeExpired();

    P2PConnections& m_table;
    platform::NamedState<PeerLinkState> m_state;
    // The state the connection was in when it closed.
    PeerLinkState m_closedIn = PeerLinkState::LineMode;
    std::unique_ptr<PeerSession> m_session;
    QTimer* m_handshakeTimer;
    // Reads on after a slice, on a later turn of the event loop (a timer: fair to other timers).
    QTimer* m_readAgain;
    int m_handshakeTimeoutMs;
    std::uint64_t m_acceptedAt;
};

} // namespace conversations
