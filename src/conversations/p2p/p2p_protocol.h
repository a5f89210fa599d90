#pragma once
// One connection accepted by the peer-to-peer listener. It starts in line mode, reading the
// peer's hand-shake line (GETFILE, PUTFILE, GETVOICE, READYVOICE; the IM line format), and
// after an accepted hand-shake carries raw bytes one way: the file this side serves
// (GETFILE), the file the peer pushes (PUTFILE), or voice.
//
// Line mode is bounded: at most ReadSlice bytes are taken per turn of the event loop (the rest
// waits in the system, the socket holding at most LineModeReceiveLimit), lines are cut in time
// linear in the bytes, a line longer than MaxLineBuffer without its CR LF closes the
// connection, and so does a hand-shake that has not finished within the table's time limit
// (for a served file, finished means its start offset has come).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <QObject>
#include <QPointer>

#include "core/protocol/quorvale_packet.h"

class QTimer;

namespace platform {
class ServerClientSocket;
} // namespace platform

namespace conversations {

class P2PConnections;
class PeerCloseWatch;
class SendFilePump;
class TChat;
class TDownloadRecord;
class TUploadFRM;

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
    // Handles one hand-shake line.
    void ParseLine(std::string_view line);
    // Writes the packet as one line.
    void SendPacket(const core::TQuorvalePacket& packet);
    void OnGetFile();
    void OnPutFile();
    void OnGetVoice();
    void OnReadyVoice();
    // Closes the connection; the table's disconnect handling follows.
    void Close();
    // The connection has ended: the upload window or the download list shows how it ended.
    void Closed();
    bool closed() const { return m_closed; }
    // The hand-shake has finished (a file flows or voice runs).
    bool handshaken() const { return m_handshaken; }
    // When the connection was accepted (milliseconds of the table's clock).
    std::uint64_t acceptedAt() const { return m_acceptedAt; }

    platform::ServerClientSocket* Socket;
    // 1: the connection carries voice.
    std::uint8_t VoiceMode = 0;
    std::string LineBuffer;
    std::string FilePath;
    std::string Signature;
    std::string PeerUser;
    core::TQuorvalePacket LastPacket;
    // 1 while this side serves a file, or receives one.
    std::uint8_t Sending = 0;
    std::uint8_t Receiving = 0;
    std::string LocalPath;
    std::int64_t Size = 0;
    // The file being served (sending), from the window that offered it.
    QPointer<TUploadFRM> UploadWindow;
    std::unique_ptr<SendFilePump> Stream;
    // The record the pushed file is written into (receiving).
    QPointer<TDownloadRecord> DownloadRecord;
    // The conversation window whose voice this connection carries (after an accepted GETVOICE).
    QPointer<TChat> LinkedChat;

    // Bytes sent (sending) or received (receiving).
    std::int64_t Position() const;
    // Takes the bytes of the pushed file that wait on the connection.
    void receive();

private:
    void reply(const std::string& command, const std::string& code);
    void refuse(const std::string& command, const std::string& code);
    void handshakeDone();
    // Cuts and handles the lines in the line buffer; false when the connection left line mode
    // or closed.
    bool handleLines();
    // Milliseconds on the table's clock since the connection was accepted.
    std::uint64_t sinceAccepted() const;
    bool deadlinePassed() const;
    // The hand-shake did not finish in time: the connection closes.
    void handshakeExpired();
    // The hand-shake's key against the transfer's; false (after answering "0" and closing)
    // when they differ.
    bool keyMatches(const std::string& key);
    // The hand-shake of user is accepted.
    void accepted(const std::string& user);
    // Keeps target in link; the connection closes when target goes.
    template <typename T>
    void linkTo(T* target, QPointer<T>& link);
    void takeOffset(std::string text);
    // The three fields of a file hand-shake: user, signature and the decoded name. False
    // (after answering "-1" and closing) when fields are missing or the name is badly escaped.
    bool fileFields(std::string& user, std::string& signature, std::string& name);

    // The file could not be sent to its end (it shrank): the reason, kept for the window.
    void sendingFailed();

    P2PConnections& m_table;
    QTimer* m_handshakeTimer;
    // Reads on after a slice, on a later turn of the event loop (a timer: fair to other timers).
    QTimer* m_readAgain;
    // While a file is served: tells the receiver's orderly close from a reset.
    std::unique_ptr<PeerCloseWatch> m_closeWatch;
    std::string m_failure;
    bool m_closed = false;
    bool m_offsetTaken = false;
    bool m_handshaken = false;
    int m_handshakeTimeoutMs;
    std::uint64_t m_acceptedAt;
};

} // namespace conversations
