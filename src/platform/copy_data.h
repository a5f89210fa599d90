#pragma once
// Messages from other programs of the same user to the running client (for instance a second
// instance asking for a status change): a local socket that only its user can open, in the
// user's runtime folder. Every connection carries one message, ended by closing the connection
// and bounded in size; a longer one is dropped.

#include <map>

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

constexpr qint64 MaxCopyDataBytes = 4096;

// The user's socket: $XDG_RUNTIME_DIR (or Qt's private runtime folder) + "/quorvale-copydata".
QString copyDataSocketPath();

class CopyDataServer : public QObject {
    Q_OBJECT
public:
    explicit CopyDataServer(QObject* parent = nullptr);
    ~CopyDataServer() override;

    // Listens on the socket at the path, mode 0600. A socket file nobody answers on (left by a
    // program that ended) is replaced. False when another program listens there, the path is
    // something other than a socket, or the socket cannot be made.
    bool listen(const QString& path = copyDataSocketPath());
    // Stops listening, drops open connections and removes the socket file.
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }
    // Connections accepted and not yet ended.
    int openConnections() const { return static_cast<int>(m_pending.size()); }

    // A connection that is still open after this many milliseconds is dropped (default 5000).
    void setIdleTimeout(int ms) { m_idleMs = ms; }
    // Connections beyond this many at once are refused (default 8).
    void setMaxConnections(int count) { m_maxConnections = count; }

signals:
    // The bytes one connection sent before closing (1 to MaxCopyDataBytes of them, taken as
    // they are: NULs and control characters included).
    void received(const QByteArray& message);

private:
    void acceptPending();
    void readFrom(QLocalSocket* socket);
    void finish(QLocalSocket* socket);
    void drop(QLocalSocket* socket);

    QLocalServer* m_server = nullptr;
    QString m_path;
    int m_idleMs = 5000;
    int m_maxConnections = 8;
    // What each open connection has sent so far.
    std::map<QLocalSocket*, QByteArray> m_pending;
};

// Sends one message to the program listening at the path: connects, writes, closes. Blocks for
// at most about timeoutMs, so it is for start-up and tools, not for event handlers. False when
// nobody listens there, the message is longer than MaxCopyDataBytes, or it could not be sent.
bool sendCopyData(const QByteArray& message, const QString& path = copyDataSocketPath(),
                  int timeoutMs = 2000);

} // namespace platform
