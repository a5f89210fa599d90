#pragma once
// The peer connection table: every connection the main window's peer-to-peer listener
// (P2Pserver) accepts gets one TP2PProtocol here, until it disconnects. The table reads the
// listener's events, hands each connection's bytes to its protocol, and finds the connection
// that serves an upload or carries a partner's voice.
//
// Bounded: at most MaxConnections at once (a further one takes the place of the oldest that
// has not finished its hand-shake, or is closed at once when every one has), a hand-shake
// within the time limit, and errors on accepted connections (a reset) are console lines,
// never boxes.

#include <cstdint>
#include <functional>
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

class TChat;
class TDownloadFrm;
class TP2PProtocol;
class TransferWindows;

// What a voice hand-shake asks of the conversation windows (unset: no voice invitation is
// ever outstanding, so GETVOICE is refused).
struct P2PVoiceLinks {
    // The private conversation window with user, or null.
    std::function<TChat*(const std::string& user)> findChat;
};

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

    // Where served files and pushed files are found (the upload registry, the download list).
    void setTransfers(TransferWindows* uploads, TDownloadFrm* downloads)
    {
        m_uploads = uploads;
        m_downloads = downloads;
    }
    TransferWindows* uploads() const { return m_uploads; }
    TDownloadFrm* downloads() const { return m_downloads; }
    void setVoiceLinks(P2PVoiceLinks links) { m_voice = std::move(links); }
    const P2PVoiceLinks& voiceLinks() const { return m_voice; }
    void setHandshakeTimeoutMs(int ms) { m_handshakeTimeoutMs = ms; }
    // The clock that hand-shake deadlines are counted on (null: the system's).
    void setClock(const platform::Clock* clock) { m_clock = clock; }
    const platform::Clock* clock() const { return m_clock; }
    core::TMainFrm& main() { return m_main; }

    TP2PLink* AddP2PConnection(platform::ServerClientSocket* socket);
    TP2PLink* FindP2PConnection(const platform::ServerClientSocket* socket) const;
    // The connection that serves the upload of path to user with that signature, or null.
    TP2PProtocol* FindP2PTransfer(const std::string& user, const std::string& path, const std::string& signature) const;
    // The connection that carries the voice of the conversation window, or null.
    TP2PProtocol* FindVoiceLink(const TChat& chat) const;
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
    TransferWindows* m_uploads = nullptr;
    TDownloadFrm* m_downloads = nullptr;
    P2PVoiceLinks m_voice;
    int m_handshakeTimeoutMs = HandshakeTimeoutMs;
    const platform::Clock* m_clock = nullptr;
    std::vector<std::unique_ptr<TP2PLink>> m_links;
};

} // namespace conversations
