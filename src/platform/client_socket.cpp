/*
 * Gives a Qt TCP socket a byte-oriented interface and drives one outgoing connection at a time.
 * SocketConnection reads and writes through the attached QTcpSocket and copies into m_held
 * whatever Qt would discard when it closes the socket. ClientSocket moves from Idle through
 * Opening to Connected: Open queues startAttempt, which starts the connect timer, emits OnLookup
 * and resolves the host; lookedUp then creates and wires the socket, and socketConnected marks the
 * connection up. Errors and disconnects found while connected are handled on a later event-loop
 * turn by wrapUp. m_attempt is bumped by every teardown, so queued callbacks from an earlier
 * attempt see a mismatch and do nothing. Because any emitted handler may close or reopen the
 * socket, the attempt is checked again after emits.
 */
#include "platform/client_socket.h"

#include <algorithm>
#include <utility>

#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>

#include "platform/exception.h"

namespace platform {

namespace {

// Names the kind for error messages; the return after the switch covers values that match no
// enumerator.
const char* kindName(SocketErrorKind kind)
{
    switch (kind) {
    case SocketErrorKind::General: return "general";
    case SocketErrorKind::Send: return "send";
    case SocketErrorKind::Receive: return "receive";
    case SocketErrorKind::Connect: return "connect";
    case SocketErrorKind::Disconnect: return "disconnect";
    case SocketErrorKind::Accept: return "accept";
    case SocketErrorKind::Lookup: return "lookup";
    }
    return "general";
}

// Qt errors without a listed counterpart all become socket_error::General.
int codeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return socket_error::ConnectionRefused;
    case QAbstractSocket::RemoteHostClosedError: return socket_error::ConnectionReset;
    case QAbstractSocket::HostNotFoundError: return socket_error::HostNotFound;
    case QAbstractSocket::SocketTimeoutError: return socket_error::TimedOut;
    case QAbstractSocket::NetworkError: return socket_error::NetworkUnreachable;
    case QAbstractSocket::AddressInUseError: return socket_error::AddressInUse;
    default: return socket_error::General;
    }
}

} // namespace

// E.g. kind Lookup with code n gives "Socket error n (lookup)".
std::string SocketErrorMessage(SocketErrorKind kind, int errorCode)
{
    return "Socket error " + std::to_string(errorCode) + " (" + kindName(kind) + ")";
}

// --- SocketConnection -------------------------------------------------------------------

void SocketConnection::attach(QTcpSocket* socket, QObject* context)
{
    m_socket = socket;
    // Bytes held from a previous socket are dropped so they never appear as input of the new one.
    m_held.clear();
    if (socket && context)
        QObject::connect(socket, &QIODevice::aboutToClose, context, [this] { holdUnread(); });
}

// Qt empties a socket's read buffer when it closes it; a failed write does so in the middle
// of a read handler. What was received stays ours to read.
void SocketConnection::holdUnread()
{
    if (!m_socket || !m_socket->isReadable())
        return;
    const QByteArray bytes = m_socket->readAll();
    m_held.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

int SocketConnection::ReceiveLength() const
{
    qint64 n = static_cast<qint64>(m_held.size());
    if (m_socket)
        n += m_socket->bytesAvailable();
    // Clamped so the sum of held and pending bytes fits an int.
    return static_cast<int>(std::min<qint64>(n, 0x7FFFFFFF));
}

int SocketConnection::ReceiveBuf(char* buffer, int count)
{
    if (count <= 0)
        return 0;
    int taken = 0;
    // Held bytes are served first, so the order of received data is kept.
    if (!m_held.empty()) {
        taken = static_cast<int>(std::min<std::size_t>(m_held.size(), static_cast<std::size_t>(count)));
        m_held.copy(buffer, static_cast<std::size_t>(taken));
        m_held.erase(0, static_cast<std::size_t>(taken));
    }
    // The socket is read only for the part of count still unfilled.
    if (taken < count && m_socket && m_socket->isReadable()) {
        const qint64 n = m_socket->read(buffer + taken, count - taken);
        if (n > 0)
            taken += static_cast<int>(n);
    }
    return taken;
}

std::string SocketConnection::ReceiveText()
{
    std::string text = std::move(m_held);
    // Cleared explicitly, because a moved-from string is only in a valid but unspecified state.
    m_held.clear();
    if (m_socket && m_socket->isReadable()) {
        const QByteArray bytes = m_socket->readAll();
        text.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return text;
}

int SocketConnection::SendText(std::string_view text)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return -1;
    const qint64 n = m_socket->write(text.data(), static_cast<qint64>(text.size()));
    // Returns -1 when not connected or when Qt rejects the write; m_writeCount counts only
    // accepted writes.
    if (n < 0)
        return -1;
    ++m_writeCount;
    // Hand the bytes to the system now, so one call is one write on the wire.
    m_socket->flush();
    return static_cast<int>(n);
}

std::int64_t SocketConnection::PendingWriteBytes() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

std::intptr_t SocketConnection::Descriptor() const
{
    return m_socket ? static_cast<std::intptr_t>(m_socket->socketDescriptor()) : -1;
}

void SocketConnection::SetReceiveLimit(std::int64_t bytes)
{
    // In Qt a read buffer size of 0 means no limit.
    if (m_socket)
        m_socket->setReadBufferSize(bytes);
}

std::string SocketConnection::RemoteAddress() const
{
    return m_socket ? m_socket->peerAddress().toString().toStdString() : std::string();
}

int SocketConnection::RemotePort() const
{
    return m_socket ? m_socket->peerPort() : 0;
}

// --- ClientSocket -----------------------------------------------------------------------

ClientSocket::ClientSocket(QObject* parent)
    : QObject(parent), m_connectTimer(new QTimer(this))
{
    // Single-shot, so a timeout fires once per attempt; connectTimedOut ignores it unless still
    // Opening.
    m_connectTimer->setSingleShot(true);
    connect(m_connectTimer, &QTimer::timeout, this, [this] { guarded([this] { connectTimedOut(); }); });
}

ClientSocket::~ClientSocket()
{
    // Disconnects from the socket's signals before aborting, so abort cannot call back into this
    // object while it is being destroyed. The socket is deleted at once rather than later.
    ++m_attempt;
    if (QTcpSocket* s = socket()) {
        s->disconnect(this);
        s->abort();
        delete s;
        attach(nullptr);
    }
}

void ClientSocket::Open()
{
    // Only an idle socket opens; calls while Opening or Connected are ignored.
    if (m_state != State::Idle)
        return;
    m_state = State::Opening;
    const std::uint64_t attempt = ++m_attempt;
    // The attempt starts on the next event-loop turn, so OnLookup is never emitted from inside
    // Open.
    QTimer::singleShot(0, this, [this, attempt] { guarded([this, attempt] { startAttempt(attempt); }); });
}

void ClientSocket::Close()
{
    ++m_attempt;
    m_connectTimer->stop();
    const bool wasConnected = m_state == State::Connected;
    m_state = State::Idle;
    dropSocket(true);
    if (wasConnected)
        emit OnDisconnect();
}

void ClientSocket::startAttempt(std::uint64_t attempt)
{
    if (attempt != m_attempt || m_state != State::Opening)
        return;
    // One timer covers both lookup and connect; a negative timeout counts as 0.
    m_connectTimer->start(std::max(m_connectTimeoutMs, 0));
    emit OnLookup();
    if (attempt != m_attempt)
        return; // the handler closed or reopened the socket
    // An empty host fails as a lookup error without asking the resolver.
    if (m_host.empty()) {
        fail(SocketErrorKind::Lookup, socket_error::HostNotFound);
        return;
    }
    QHostInfo::lookupHost(QString::fromLatin1(m_host.data(), static_cast<qsizetype>(m_host.size())), this,
        [this, attempt](const QHostInfo& info) { guarded([&] { lookedUp(attempt, info); }); });
}

void ClientSocket::lookedUp(std::uint64_t attempt, const QHostInfo& info)
{
    if (attempt != m_attempt || m_state != State::Opening)
        return;
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        fail(SocketErrorKind::Lookup, socket_error::HostNotFound);
        return;
    }
    // The protocol peers speak IPv4; prefer such an address.
    QHostAddress address = addresses.front();
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a;
            break;
        }
    }
    emit OnConnecting();
    if (attempt != m_attempt)
        return;
    auto* s = new QTcpSocket(this);
    s->setReadBufferSize(ReadBufferSize);
    attach(s, this);
    // Per-connection flags are reset so nothing carries over from an earlier connection.
    m_peerGone = false;
    m_pendingError = 0;
    m_readAgain = false;
    connect(s, &QTcpSocket::connected, this, [this] { guarded([this] { socketConnected(); }); });
    connect(s, &QTcpSocket::readyRead, this, [this] {
        guarded([this] {
            // While a call asked for by ReadAgain is queued, that call reads what came: one
            // handler call per turn of the event loop.
            if (m_state == State::Connected && !(m_readAgain && m_readAgainFor == m_attempt))
                emit OnRead();
        });
    });
    connect(s, &QTcpSocket::bytesWritten, this, [this] {
        guarded([this] {
            if (m_state == State::Connected)
                emit OnWrite();
        });
    });
    connect(s, &QTcpSocket::errorOccurred, this,
        [this](QAbstractSocket::SocketError e) { guarded([&] { socketError(static_cast<int>(e)); }); });
    connect(s, &QTcpSocket::disconnected, this, [this] { guarded([this] { socketDisconnected(); }); });
    // The connected, errorOccurred and disconnected signals continue the attempt from here.
    s->connectToHost(address, static_cast<quint16>(m_port));
}

void ClientSocket::socketConnected()
{
    // A connected signal that arrives after the attempt failed or closed is ignored.
    if (m_state != State::Opening)
        return;
    m_connectTimer->stop();
    m_state = State::Connected;
    // Turns off Nagle's algorithm, so small writes go out without delay.
    socket()->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit OnConnect();
}

void ClientSocket::socketError(int qtError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(qtError);
    // While Opening, an error ends the attempt at once through fail; once Connected, it is only
    // recorded and reported by wrapUp.
    if (m_state == State::Opening) {
        fail(SocketErrorKind::Connect, codeOf(error));
        return;
    }
    if (m_state != State::Connected)
        return;
    // A peer close arrives as the disconnect event; other errors are reported before it.
    if (error != QAbstractSocket::RemoteHostClosedError && m_pendingError == 0)
        m_pendingError = codeOf(error);
    scheduleWrapUp();
}

void ClientSocket::socketDisconnected()
{
    if (m_state != State::Connected)
        return;
    m_peerGone = true;
    scheduleWrapUp();
}

// Qt reports the end of a connection from wherever it notices it, a write inside a read
// handler included; the handlers hear of it on the next event-loop turn.
void ClientSocket::scheduleWrapUp()
{
    // At most one wrap-up is queued per attempt.
    if (m_wrapUpFor == m_attempt)
        return;
    const std::uint64_t attempt = m_attempt;
    m_wrapUpFor = attempt;
    QTimer::singleShot(0, this, [this, attempt] { guarded([this, attempt] { wrapUp(attempt); }); });
}

void ClientSocket::wrapUp(std::uint64_t attempt)
{
    if (attempt != m_attempt || m_state != State::Connected)
        return; // closed or reopened since
    // Cleared so a later error on the same live connection can queue another wrap-up.
    m_wrapUpFor = 0;
    QTcpSocket* s = socket();
    // The connection counts as gone when the peer disconnected, or when the socket is missing or
    // unconnected.
    const bool gone = m_peerGone || !s || s->state() == QAbstractSocket::UnconnectedState;
    if (gone) {
        // What arrived before the close is read first, as long as the handler takes some or
        // asks to be called again.
        for (;;) {
            // Example: 100 bytes left and the handler takes 40, so 60 < 100 and it is called
            // again. If a call takes nothing and asks for no further read, the loop stops with
            // bytes still unread.
            const int left = ReceiveLength();
            if (left == 0 && !m_readAgain)
                break;
            m_readAgain = false;
            emit OnRead();
            if (attempt != m_attempt)
                return;
            if (!m_readAgain && ReceiveLength() >= left)
                break;
        }
    }
    // exchange clears the error before OnError runs, so it is reported once. A handler that sets
    // the code to 0 suppresses ReportError.
    if (int code = std::exchange(m_pendingError, 0); code != 0) {
        emit OnError(SocketErrorKind::General, code);
        if (code != 0)
            ReportError(SocketErrorMessage(SocketErrorKind::General, code));
        if (attempt != m_attempt)
            return;
    }
    // An error without a close leaves the connection in the Connected state.
    if (!gone)
        return;
    // State and attempt are updated before OnDisconnect, so its handler may call Open again.
    m_state = State::Idle;
    ++m_attempt;
    dropSocket();
    emit OnDisconnect();
}

void ClientSocket::ReadAgain()
{
    if (m_state != State::Connected)
        return;
    // The flag is always set, but at most one call is queued per attempt.
    m_readAgain = true;
    if (m_readAgainFor == m_attempt)
        return;
    const std::uint64_t attempt = m_attempt;
    m_readAgainFor = attempt;
    QTimer::singleShot(0, this, [this, attempt] {
        guarded([this, attempt] {
            // Clears the marker so that a later ReadAgain can queue a new call.
            if (m_readAgainFor == attempt)
                m_readAgainFor = 0;
            if (attempt != m_attempt || m_state != State::Connected || !m_readAgain)
                return;
            m_readAgain = false;
            emit OnRead();
        });
    });
}

void ClientSocket::connectTimedOut()
{
    if (m_state != State::Opening)
        return;
    // Without a Qt socket yet, the time ran out while the host was being looked up.
    fail(socket() ? SocketErrorKind::Connect : SocketErrorKind::Lookup, socket_error::TimedOut);
}

void ClientSocket::fail(SocketErrorKind kind, int errorCode)
{
    // The attempt ends and the socket is dropped before OnError is emitted, so its handler sees an
    // Idle socket and may Open again; setting code to 0 suppresses ReportError.
    m_connectTimer->stop();
    ++m_attempt;
    m_state = State::Idle;
    dropSocket();
    int code = errorCode;
    emit OnError(kind, code);
    if (code != 0)
        ReportError(SocketErrorMessage(kind, code));
}

// Detaches the Qt socket; it is deleted on a later event-loop turn, since this may run inside
// one of its own signals. Outside its signals (abortNow) the connection is cut at once.
void ClientSocket::dropSocket(bool abortNow)
{
    QTcpSocket* s = socket();
    if (!s)
        return;
    attach(nullptr);
    s->disconnect(this);
    // Only a Close aborts at once, and only while Qt still counts the socket as connected or
    // connecting.
    if (abortNow && s->state() != QAbstractSocket::UnconnectedState)
        s->abort();
    s->deleteLater();
}

} // namespace platform
