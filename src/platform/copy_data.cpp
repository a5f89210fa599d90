/*
 * Runs a local-socket server that takes one message per connection, and a blocking client that
 * sends one. listen claims the path only when it is free or holds a socket nobody answers on, then
 * limits it to the user. Each accepted connection gets a buffer in m_pending and an idle timer.
 * readFrom fills the buffer, finish emits it when the peer closes, and drop discards it on
 * overflow or time-out. Both finish and drop look the socket up first, so a late signal for a
 * socket already removed finds nothing and returns.
 */
#include "platform/copy_data.h"

#include "platform/exception.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <sys/stat.h>

#include <utility>

namespace platform {

namespace {

enum class PathKind { Missing, Socket, Other };

PathKind kindOf(const QString& path)
{
    struct stat st {};
    // lstat, not stat, so a symbolic link at the path counts as Other rather than as the file it
    // points to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return PathKind::Missing;
    return S_ISSOCK(st.st_mode) ? PathKind::Socket : PathKind::Other;
}

// Someone accepts connections on the socket now.
bool answers(const QString& path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    // A local connect is decided at once; the wait covers a full accept queue only.
    const bool up = probe.state() == QLocalSocket::ConnectedState || probe.waitForConnected(1000);
    probe.abort();
    return up;
}

} // namespace

QString copyDataSocketPath()
{
    QString dir = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).filePath(QStringLiteral("quorvale-copydata"));
}

CopyDataServer::CopyDataServer(QObject* parent) : QObject(parent) {}

CopyDataServer::~CopyDataServer()
{
    close();
}

bool CopyDataServer::listen(const QString& path)
{
    close();
    switch (kindOf(path)) {
    case PathKind::Missing: break;
    case PathKind::Other: return false;
    case PathKind::Socket:
        if (answers(path))
            return false;
        // The socket file is left over, so removeServer deletes it and listen can bind the path
        // again.
        QLocalServer::removeServer(path);
        break;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    // Made inside a private folder and moved into place; read and write for the user only.
    if (::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) != 0) {
        delete server;
        QLocalServer::removeServer(path);
        return false;
    }
    m_server = server;
    m_path = path;
    connect(m_server, &QLocalServer::newConnection, this,
            [this] { guarded([&] { acceptPending(); }); });
    return true;
}

void CopyDataServer::close()
{
    // std::exchange empties m_pending before any abort, so a finish or drop reached during the
    // abort finds no entry; disconnect(this) also cuts this object's handlers.
    for (auto& entry : std::exchange(m_pending, {})) {
        entry.first->disconnect(this);
        entry.first->abort();
        entry.first->deleteLater();
    }
    if (m_server) {
        m_server->close(); // removes the socket file
        delete m_server;
        m_server = nullptr;
    }
    m_path.clear();
}

bool CopyDataServer::isListening() const
{
    return m_server && m_server->isListening();
}

void CopyDataServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        // Over the limit, the connection is aborted at once and nothing is read from it.
        if (static_cast<int>(m_pending.size()) >= m_maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_pending.emplace(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket] { guarded([&] { readFrom(socket); }); });
        connect(socket, &QLocalSocket::disconnected, this,
                [this, socket] { guarded([&] { finish(socket); }); });
        // The timer is a child of the socket, so it is deleted along with it; on expiry, drop
        // discards the partial message.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, this, [this, socket] { guarded([&] { drop(socket); }); });
        idle->start(m_idleMs);
        // It may have sent and closed already.
        readFrom(socket);
        if (socket->state() == QLocalSocket::UnconnectedState)
            finish(socket);
    }
}

void CopyDataServer::readFrom(QLocalSocket* socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    QByteArray& message = it->second;
    // One byte past the bound tells a message that is too long.
    message += socket->read(MaxCopyDataBytes + 1 - message.size());
    if (message.size() > MaxCopyDataBytes)
        drop(socket);
}

void CopyDataServer::finish(QLocalSocket* socket)
{
    // Takes bytes still buffered first; a message dropped there as too long has no entry left, so
    // nothing is emitted.
    readFrom(socket);
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    const QByteArray message = std::move(it->second);
    m_pending.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (!message.isEmpty())
        emit received(message);
}

void CopyDataServer::drop(QLocalSocket* socket)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    m_pending.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool sendCopyData(const QByteArray& message, const QString& path, int timeoutMs)
{
    // A message over the bound is refused before connecting, since the server would drop it
    // anyway.
    if (message.size() > MaxCopyDataBytes)
        return false;
    QLocalSocket socket;
    socket.connectToServer(path, QIODevice::WriteOnly);
    if (socket.state() != QLocalSocket::ConnectedState && !socket.waitForConnected(timeoutMs))
        return false;
    if (socket.write(message) != message.size())
        return false;
    // Waits until every byte has left the socket before closing; each wait is bounded by
    // timeoutMs, so the total can exceed it.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    }
    socket.disconnectFromServer();
    // The result does not depend on this wait, because the bytes were already written.
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace platform
