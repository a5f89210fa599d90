#pragma once
// The non-blocking client socket component over QTcpSocket, and the connected-socket
// operations it shares with the connections of a listening socket (server_socket.h).
//
// Events arrive as Qt signals on the owning (user-interface) thread: OnLookup, OnConnecting,
// OnConnect, OnRead, OnError, OnDisconnect. Active() means connected. A connection attempt
// (look-up and connect) that has not completed within the connect time-out (20 s unless set
// otherwise) fails: a look-up error while the host is being looked up, else a connect error.
//
// Open() never connects from inside the caller: the attempt starts on the next turn of the
// event loop. So an OnError handler may change Host and Port and call Open() again (the
// switch to a secondary server) without re-entering Qt's own error signal.
//
// The end of a connection the peer closed (or broke) is delivered on a later event-loop turn,
// never inside another handler (a write from an OnRead handler can be what finds the
// connection closed): first OnRead, again as long as the handler takes bytes, until every
// byte received before the close is read; then OnError for an error other than the peer's
// close; then OnDisconnect. Active() stays true until then. A Close() or Open() in between
// cancels that delivery: nothing of the old connection reaches a new one.
//
// The socket holds at most ReadBufferSize received bytes that no handler has read; the rest
// waits in the system (and the peer's writes wait for room). A read handler that stopped
// before it took everything (it yields to the event loop) calls ReadAgain: OnRead comes again
// on the next turn, and before OnDisconnect when the peer has closed. Bytes that arrive while
// that call is queued bring no OnRead of their own: the queued call reads them.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <QObject>

class QHostInfo;
class QTcpSocket;
class QTimer;

namespace platform {

// What a socket error is about. Handlers of connection failures look at Lookup, Connect and
// Accept; the others report trouble on an established connection.
enum class SocketErrorKind { General, Send, Receive, Connect, Disconnect, Accept, Lookup };

// Error codes in the numbering the component has always used (Winsock's).
namespace socket_error {
constexpr int AddressInUse = 10048;
constexpr int NetworkUnreachable = 10051;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
constexpr int General = 10004;
} // namespace socket_error

// The text reported for an error that no handler suppressed.
std::string SocketErrorMessage(SocketErrorKind kind, int errorCode);

// Byte traffic over one connected QTcpSocket. Not a QObject; the owner forwards the events.
class SocketConnection {
public:
    SocketConnection() = default;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Bytes that can be read now without waiting.
    int ReceiveLength() const;
    // Reads up to count bytes into buffer; returns the number read (0 when none or closed).
    int ReceiveBuf(char* buffer, int count);
    // Everything that can be read now.
    std::string ReceiveText();
    // Hands the bytes to the connection in one write; returns their number, or -1 when not
    // connected.
    int SendText(std::string_view text);
    // Number of SendText calls that reached the connection (one write each).
    std::uint64_t writeCount() const { return m_writeCount; }
    // Bytes handed to the connection that the system has not taken yet.
    std::int64_t PendingWriteBytes() const;
    // Received bytes held for reading at most (0: no limit, the default). Past it, the
    // connection takes nothing more from the system until some are read, so a sender that
    // outruns the reader waits instead of filling memory.
    void SetReceiveLimit(std::int64_t bytes);

    // The system's handle of the connection (-1 when there is none).
    std::intptr_t Descriptor() const;

    std::string RemoteAddress() const;
    int RemotePort() const;

    // The socket object's lock (held by the read path and single-packet writes).
    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }

protected:
    // Makes socket the connection (null: none). With a context object, bytes still unread
    // when Qt closes the socket under us (a failed write aborts it) stay readable here.
    void attach(QTcpSocket* socket, QObject* context = nullptr);
    QTcpSocket* socket() const { return m_socket; }

private:
    void holdUnread();

    QTcpSocket* m_socket = nullptr;
    // Bytes kept from a socket Qt closed with them unread; read before the socket's own.
    std::string m_held;
    std::uint64_t m_writeCount = 0;
    std::recursive_mutex m_lock;
};

class ClientSocket : public QObject, public SocketConnection {
    Q_OBJECT
public:
    static constexpr int DefaultConnectTimeoutMs = 20000;
    static constexpr int ReadBufferSize = 256 * 1024;

    explicit ClientSocket(QObject* parent = nullptr);
    ~ClientSocket() override;

    // The server: a host name or dotted address, and a port.
    const std::string& Host() const { return m_host; }
    void setHost(std::string host) { m_host = std::move(host); }
    int Port() const { return m_port; }
    void setPort(int port) { m_port = port; }

    int connectTimeoutMs() const { return m_connectTimeoutMs; }
    void setConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }

    // Starts a connection attempt on the next event-loop turn (nothing when one is already
    // running or the socket is connected).
    void Open();
    // Cancels an attempt, or closes the connection (OnDisconnect fires when it was connected).
    void Close();
    // Connected.
    bool Active() const { return m_state == State::Connected; }
    // A connection attempt is pending or running.
    bool opening() const { return m_state == State::Opening; }
    // OnRead once more on the next event-loop turn (once however often it is asked), while
    // the connection lasts: the read handler left something for later.
    void ReadAgain();

signals:
    void OnLookup();
    void OnConnecting();
    void OnConnect();
    void OnRead();
    // The system took bytes that were waiting to be sent (PendingWriteBytes went down).
    void OnWrite();
    // A handler sets errorCode to 0 to suppress the error; otherwise it is reported.
    void OnError(platform::SocketErrorKind kind, int& errorCode);
    void OnDisconnect();

private:
    enum class State { Idle, Opening, Connected };

    void startAttempt(std::uint64_t attempt);
    void lookedUp(std::uint64_t attempt, const QHostInfo& info);
    void socketConnected();
    void socketError(int qtError);
    void socketDisconnected();
    void connectTimedOut();
    void scheduleWrapUp();
    void wrapUp(std::uint64_t attempt);
    void fail(SocketErrorKind kind, int errorCode);
    void dropSocket(bool abortNow = false);

    std::string m_host;
    int m_port = 0;
    int m_connectTimeoutMs = DefaultConnectTimeoutMs;
    State m_state = State::Idle;
    std::uint64_t m_attempt = 0;
    // The connection's end as Qt reported it, waiting for wrapUp.
    bool m_peerGone = false;
    int m_pendingError = 0;
    std::uint64_t m_wrapUpFor = 0; // the attempt whose wrapUp is scheduled (0: none)
    bool m_readAgain = false;         // the read handler asked for another OnRead
    std::uint64_t m_readAgainFor = 0; // the attempt whose next OnRead is scheduled (0: none)
    QTimer* m_connectTimer;
};

} // namespace platform
