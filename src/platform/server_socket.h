#pragma once
// The non-blocking listening socket component over QTcpServer. Each accepted connection is a
// ServerClientSocket owned by the listener; its events arrive as the listener's OnClient...
// signals on the owning (user-interface) thread.

#include <string>
#include <vector>

#include <QObject>

#include "platform/client_socket.h"
#include "platform/exception.h"

class QTcpServer;
class QTcpSocket;

namespace platform {

// Raised when a listening socket cannot be opened (port in use, no permission).
class ESocketError : public Exception {
public:
    using Exception::Exception;
};

class ServerSocket;

// One accepted connection. Lives until its disconnect event has run (or the listener closes).
//
// As with the client socket, the end of a connection the peer closed or broke is delivered on
// a later event-loop turn, never inside another handler: OnClientRead until every byte
// received before the close is read (as long as the handler takes some), then OnClientError
// for an error other than the peer's close, then OnClientDisconnect. Close() in between
// cancels it.
class ServerClientSocket : public QObject, public SocketConnection {
    Q_OBJECT
public:
    // Closes the connection; the listener's OnClientDisconnect runs.
    void Close();
    bool Connected() const { return m_connected; }

private:
    friend class ServerSocket;
    ServerClientSocket(ServerSocket* owner, QTcpSocket* socket);

    ServerSocket* m_owner;
    bool m_connected = true;
    // The connection's end as Qt reported it, waiting for the listener's wrapUp.
    bool m_peerGone = false;
    int m_pendingError = 0;
    bool m_wrapUpScheduled = false;
};

class ServerSocket : public QObject {
    Q_OBJECT
public:
    explicit ServerSocket(QObject* parent = nullptr);
    ~ServerSocket() override;

    // The port to listen on; 0 picks a free one, which Port() then returns while active.
    int Port() const;
    void setPort(int port) { m_port = port; }
    // The address to listen on: empty for every interface (the default), else a dotted
    // address such as "127.0.0.1".
    void setBindAddress(std::string address) { m_bindAddress = std::move(address); }

    // Starts listening. Raises ESocketError when the port cannot be opened.
    void Open();
    // Stops listening and closes every connection (each gets its disconnect event).
    void Close();
    bool Active() const;

    int ActiveConnections() const { return static_cast<int>(m_connections.size()); }
    ServerClientSocket* Connections(int index) const { return m_connections.at(static_cast<std::size_t>(index)); }

signals:
    void OnClientConnect(platform::ServerClientSocket* socket);
    void OnAccept(platform::ServerClientSocket* socket);
    void OnClientRead(platform::ServerClientSocket* socket);
    // The system took bytes that were waiting to be sent on socket.
    void OnClientWrite(platform::ServerClientSocket* socket);
    // socket is null for an accept error. A handler sets errorCode to 0 to suppress it.
    void OnClientError(platform::ServerClientSocket* socket, platform::SocketErrorKind kind, int& errorCode);
    void OnClientDisconnect(platform::ServerClientSocket* socket);

private:
    friend class ServerClientSocket;

    void accepted();
    void clientError(ServerClientSocket* client, int qtError);
    void clientDisconnected(ServerClientSocket* client);
    void scheduleWrapUp(ServerClientSocket* client);
    void wrapUp(ServerClientSocket* client);
    void clientGone(ServerClientSocket* client);
    void reportError(ServerClientSocket* client, SocketErrorKind kind, int code);

    QTcpServer* m_server;
    int m_port = 0;
    std::string m_bindAddress;
    std::vector<ServerClientSocket*> m_connections;
};

} // namespace platform
