#pragma once
// The peer connection table: every connection the main window's peer-to-peer listener
// (P2Pserver) accepts gets one TP2PProtocol here, until it disconnects. The table reads the
// listener's events and hands each connection's bytes to its protocol. It knows no feature:
// the features register the verbs of the hand-shakes they serve (registerVerb), and a
// connection's hand-shake line goes to the verb of its command.
//
// Bounded: at most MaxConnections at once (a further one takes the place of the oldest that
// has not finished its hand-shake, or is closed at once when every one has), a hand-shake
// within the time limit, and errors on accepted connections (a reset) are console lines,
// never boxes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "conversations/p2p/p2p_link.h"
#include "platform/client_socket.h"

namespace core {
class TMainFrm;
} // namespace core

namespace platform {
class Clock;
class ServerClientSocket;
} // namespace platform

namespace conversations {

class TP2PProtocol;

// Handles a hand-shake line (the connection's LastPacket): answers it, and hands the
// connection to a session of the feature when it accepts.
using PeerVerb = std::function<void(TP2PProtocol& link)>;

class P2PConnections final : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxConnections = 32;
    static constexpr int HandshakeTimeoutMs = 10000;

    // main must outlive the table. Reads main's P2Pserver events from now on.
    explicit P2PConnections(core::TMainFrm& main, QObject* parent = nullptr);
    ~P2PConnections() override;
    P2PConnections(const P2PConnections&) = delete;
    P2PConnections& operator=(const P2PConnections&) = delete;

    // The feature that serves command's hand-shakes (one per command; a later one replaces
    // it). Lines whose command has no verb are ignored.
    void registerVerb(const std::string& command, PeerVerb verb);
    void unregisterVerb(const std::string& command);
    const PeerVerb* verb(const std::string& command) const;
    void setHandshakeTimeoutMs(int ms) { m_handshakeTimeoutMs = ms; }
    // The clock that hand-shake deadlines are counted on (null: the system's).
    void setClock(const platform::Clock* clock) { m_clock = clock; }
    const platform::Clock* clock() const { return m_clock; }
    core::TMainFrm& main() { return m_main; }

    TP2PLink* AddP2PConnection(platform::ServerClientSocket* socket);
    TP2PLink* FindP2PConnection(const platform::ServerClientSocket* socket) const;
    void CloseP2PConnection(platform::ServerClientSocket* socket);

    // P2Pserver's events.
    void P2PserverClientRead(platform::ServerClientSocket* socket);
    void P2PserverClientWrite(platform::ServerClientSocket* socket);
    void P2PserverClientError(platform::ServerClientSocket* socket, platform::SocketErrorKind kind, int& errorCode);

    // Names the connection's user once a hand-shake has named one.
    void setLinkUser(const TP2PProtocol& protocol, const std::string& user);
    int count() const { return static_cast<int>(m_links.size()); }
    const std::vector<std::unique_ptr<TP2PLink>>& links() const { return m_links; }
    // A line on the debug console.
    void log(const std::string& text);

private:
    core::TMainFrm& m_main;
    std::map<std::string, PeerVerb> m_verbs;
    int m_handshakeTimeoutMs = HandshakeTimeoutMs;
    const platform::Clock* m_clock = nullptr;
    std::vector<std::unique_ptr<TP2PLink>> m_links;
};

} // namespace conversations
