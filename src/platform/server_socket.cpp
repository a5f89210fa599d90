/*
 * Wraps QTcpServer. accepted() turns each pending socket into a ServerClientSocket kept in
 * m_connections and forwards its Qt signals, inside guarded(), as the listener's OnClient...
 * signals. The end of a connection is never handled in place: clientError and clientDisconnected
 * only record it, and scheduleWrapUp queues one wrapUp per event-loop turn. wrapUp drains
 * remaining input, reports a pending error, then calls clientGone. clientGone clears m_connected,
 * drops the entry, cuts the socket's signals, emits OnClientDisconnect and defers deletion, which
 * is why handlers recheck m_connected after each emit.
 */
#include "platform/server_socket.h"

#include <algorithm>
#include <utility>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace platform {

ServerClientSocket::ServerClientSocket(ServerSocket* owner, QTcpSocket* socket)
    : QObject(owner), m_owner(owner)
{
    // The client owns the socket, so the client's later deletion frees the socket too.
    socket->setParent(this);
    attach(socket, owner);
}

void ServerClientSocket::Close()
{
    if (!m_connected)
        return;
    // A client already ended returns early, so repeated Close() calls do nothing.
    m_owner->clientGone(this);
}

ServerSocket::ServerSocket(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { guarded([this] { accepted(); }); });
    // An accept failure has no connection, so it is reported with a null client.
    connect(m_server, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        guarded([this] { reportError(nullptr, SocketErrorKind::Accept, socket_error::General); });
    });
}

ServerSocket::~ServerSocket()
{
    // Only the sockets' links to this listener are cut. The clients are its QObject children and
    // go with it, with no OnClientDisconnect.
    for (ServerClientSocket* c : m_connections) {
        if (QTcpSocket* s = c->socket())
            s->disconnect(this);
    }
}

int ServerSocket::Port() const
{
    if (m_server->isListening())
        return m_server->serverPort();
    // While not listening, the configured value is returned, so a port of 0 stays 0 until Open().
    return m_port;
}

void ServerSocket::Open()
{
    if (m_server->isListening())
        return;
    QHostAddress address(QHostAddress::AnyIPv4);
    // An empty address listens on every IPv4 interface. An address that fails to parse raises
    // rather than falling back.
    if (!m_bindAddress.empty() && !address.setAddress(QString::fromStdString(m_bindAddress)))
        throw ESocketError("Invalid address " + m_bindAddress);
    // The range check comes first because the quint16 cast would wrap, e.g. 70000 to 4464.
    if (m_port < 0 || m_port > 65535 || !m_server->listen(address, static_cast<quint16>(m_port)))
        throw ESocketError("Cannot listen on port " + std::to_string(m_port) + ": "
            + m_server->errorString().toStdString());
}

void ServerSocket::Close()
{
    m_server->close();
    // clientGone erases the front entry each time, so the loop ends and every client gets its
    // OnClientDisconnect.
    while (!m_connections.empty())
        clientGone(m_connections.front());
}

bool ServerSocket::Active() const
{
    return m_server->isListening();
}

void ServerSocket::accepted()
{
    // One newConnection signal can stand for several pending connections, so the queue is emptied.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        auto* client = new ServerClientSocket(this, s);
        m_connections.push_back(client);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // The raw client pointer stays valid here because clientGone disconnects these links
        // before deleting the client later.
        connect(s, &QTcpSocket::readyRead, this, [this, client] {
            guarded([&] {
                if (client->m_connected)
                    emit OnClientRead(client);
            });
        });
        connect(s, &QTcpSocket::bytesWritten, this, [this, client] {
            guarded([&] {
                if (client->m_connected)
                    emit OnClientWrite(client);
            });
        });
        connect(s, &QTcpSocket::errorOccurred, this, [this, client](QAbstractSocket::SocketError e) {
            guarded([&] { clientError(client, static_cast<int>(e)); });
        });
        connect(s, &QTcpSocket::disconnected, this, [this, client] { guarded([&] { clientDisconnected(client); }); });
        // An OnClientConnect handler may close the client, in which case OnAccept is skipped.
        emit OnClientConnect(client);
        if (client->m_connected)
            emit OnAccept(client);
    }
}

void ServerSocket::clientError(ServerClientSocket* client, int qtError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(qtError);
    if (!client->m_connected)
        return;
    // A peer close arrives as the disconnect event; other errors are reported before it.
    if (error != QAbstractSocket::RemoteHostClosedError && client->m_pendingError == 0)
        client->m_pendingError = error == QAbstractSocket::ConnectionRefusedError ? socket_error::ConnectionRefused
                                                                                 : socket_error::ConnectionReset;
    // Only the first error other than the peer's close is kept: refused maps to ConnectionRefused,
    // and any other error to ConnectionReset.
    scheduleWrapUp(client);
}

void ServerSocket::clientDisconnected(ServerClientSocket* client)
{
    if (!client->m_connected)
        return;
    // Only marked here, because Qt may report this from inside another handler.
    client->m_peerGone = true;
    scheduleWrapUp(client);
}

// Qt reports the end of a connection from wherever it notices it, a write inside a read
// handler included; the handlers hear of it on the next event-loop turn.
void ServerSocket::scheduleWrapUp(ServerClientSocket* client)
{
    if (client->m_wrapUpScheduled)
        return;
    client->m_wrapUpScheduled = true;
    // The client is the timer's context, so a client deleted before the turn never runs its
    // wrap-up.
    QTimer::singleShot(0, client, [this, client] { guarded([&] { wrapUp(client); }); });
}

void ServerSocket::wrapUp(ServerClientSocket* client)
{
    // Cleared first, so an end reported during this wrap-up can schedule another.
    client->m_wrapUpScheduled = false;
    if (!client->m_connected)
        return; // closed since
    QTcpSocket* s = client->socket();
    // A socket already unconnected without a disconnected signal, as after an error, also counts
    // as gone.
    const bool gone = client->m_peerGone || s->state() == QAbstractSocket::UnconnectedState;
    if (gone) {
        // What arrived before the close is read first, as long as the handler takes some.
        for (int left = client->ReceiveLength(); left > 0;) {
            // The loop stops once a read takes nothing: with 100 bytes left and still 100 after
            // OnClientRead, it breaks instead of spinning.
            emit OnClientRead(client);
            if (!client->m_connected)
                return;
            const int now = client->ReceiveLength();
            if (now >= left)
                break;
            left = now;
        }
    }
    // The code is cleared as it is read, so it is reported only once.
    if (const int code = std::exchange(client->m_pendingError, 0); code != 0) {
        reportError(client, SocketErrorKind::General, code);
        if (!client->m_connected)
            return;
    }
    if (gone)
        clientGone(client);
}

void ServerSocket::reportError(ServerClientSocket* client, SocketErrorKind kind, int code)
{
    emit OnClientError(client, kind, code);
    // A handler can zero code through the signal's int& argument, which suppresses the message.
    if (code != 0)
        ReportError(SocketErrorMessage(kind, code));
}

// Ends one connection: out of the list, disconnect event, freed on a later event-loop turn.
void ServerSocket::clientGone(ServerClientSocket* client)
{
    if (!client->m_connected)
        return;
    client->m_connected = false;
    m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), client), m_connections.end());
    QTcpSocket* s = client->socket();
    s->disconnect(this);
    emit OnClientDisconnect(client);
    // abort() drops unsent data at once instead of a graceful close.
    if (s->state() != QAbstractSocket::UnconnectedState)
        s->abort();
    // Deletion is deferred because the caller may be running inside one of this client's own
    // handlers.
    client->deleteLater();
}

} // namespace platform
