/*
 * Serves avatar transfers as one small state machine per connection. Each accepted socket gets a
 * Connection. readFrom cuts its bytes into CR LF lines, and line() dispatches them by state
 * (SigningIn, Ready, Sending); in the Receiving state the bytes skip line splitting and go
 * straight to received(). Replies go out through reply(), which also reports them on traffic.
 * finish() marks a connection Done and closes it, and the queued disconnected signal then lets
 * closed() drop the Connection. An upload that completes with a matching MD5 is stored through
 * setAvatar, in the same map that downloads read from.
 */
#include "support/demo_avatar_server.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

namespace {

// Folds only ASCII A to Z, by adding 32, so "Alice" and "ALICE" share the key "alice"; every other
// byte, UTF-8 included, stays as it is.
std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// Lower-case hex of the MD5, 32 characters; the digests in GETAV and PUTAV are compared with it
// exactly.
std::string md5Hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
}

// A decimal number of at most nine digits, or -1.
long long number(const std::string& text)
{
    // At most nine digits keeps std::stoll far from overflow: "4096" gives 4096, while "", "12a"
    // and "1000000000" all give -1.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return std::stoll(text);
}

// "WORD <token> <head>:<tail>" -> head and tail (false when the shape differs).
bool headAndTail(const std::string& text, const std::string& word, std::string& head, std::string& tail)
{
    // Example with word "GETAV": "GETAV 0 bob:abc" finds the token's end at 7 and the colon at 11,
    // giving head "bob" and tail "abc". Only the first colon splits, so the tail may hold more
    // colons; a colon inside the token, or an empty head, fails.
    if (text.rfind(word + " ", 0) != 0)
        return false;
    const std::size_t token = text.find(' ', word.size() + 1);
    const std::size_t colon = text.find(':');
    if (token == std::string::npos || colon == std::string::npos || colon < token)
        return false;
    head = text.substr(token + 1, colon - token - 1);
    tail = text.substr(colon + 1);
    return !head.empty();
}

QString latin1(const std::string& text)
{
    // Each byte becomes one character, so bytes that are not UTF-8 still show in the traffic
    // lines.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

DemoAvatarServer::DemoAvatarServer(SignInCheck checkSignIn, QObject* parent)
    : QObject(parent), m_checkSignIn(std::move(checkSignIn)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
}

DemoAvatarServer::~DemoAvatarServer()
{
    // Detaching first keeps abort() from reaching closed() while the object is being destroyed;
    // the sockets are children of this and are freed with it.
    for (const auto& c : m_connections) {
        c->socket->disconnect(this);
        c->socket->abort();
    }
}

bool DemoAvatarServer::listen(int port)
{
    // With port 0 the system picks a free port, and serverPort() records the one actually bound.
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        return false;
    m_port = m_server->serverPort();
    return true;
}

void DemoAvatarServer::setAvatar(const std::string& user, std::string jpeg)
{
    // Replaces any avatar the user already had; the key is lower-cased, so GETAV finds it whatever
    // the case of the nick.
    m_avatars[lowerCase(user)] = std::move(jpeg);
}

void DemoAvatarServer::accepted()
{
    // Drains every pending connection. Each Connection lives behind a unique_ptr, so the pointer c
    // kept by the lambda stays valid when the vector grows, until closed() erases it.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        m_connections.push_back(std::make_unique<Connection>());
        Connection* c = m_connections.back().get();
        c->socket = s;
        connect(s, &QTcpSocket::readyRead, this, [this, c] { readFrom(*c); });
        // Queued: a close asked for while a read is handled may report itself at once.
        connect(s, &QTcpSocket::disconnected, this, [this, s] { closed(s); }, Qt::QueuedConnection);
    }
}

void DemoAvatarServer::closed(QTcpSocket* socket)
{
    const auto it =
        std::find_if(m_connections.begin(), m_connections.end(), [&](const auto& c) { return c->socket == socket; });
    if (it == m_connections.end())
        return;
    // Erasing frees the Connection; the socket itself is deleted from the event loop rather than
    // at once.
    m_connections.erase(it);
    socket->deleteLater();
}

void DemoAvatarServer::readFrom(Connection& c)
{
    // In the Receiving state the bytes go to received() as they are, even when they arrived in the
    // same read as the PUTAV line. Other states take complete CR LF lines one at a time, and the
    // loop stops once a line has made the connection Done.
    c.buffer += c.socket->readAll().toStdString();
    while (c.state != Connection::State::Done) {
        if (c.state == Connection::State::Receiving) {
            received(c);
            return;
        }
        const std::size_t end = c.buffer.find("\r\n");
        if (end == std::string::npos) {
            // Only an unfinished line of more than MaxLine (1024) bytes ends the connection.
            if (c.buffer.size() > MaxLine)
                finish(c, "line too long");
            return;
        }
        const std::string text = c.buffer.substr(0, end);
        c.buffer.erase(0, end + 2);
        emit traffic(QStringLiteral("<-- ") + latin1(text));
        line(c, text);
    }
}

void DemoAvatarServer::line(Connection& c, const std::string& text)
{
    // readFrom never passes a line in the Receiving or Done state, so the default case only
    // guards.
    switch (c.state) {
    case Connection::State::SigningIn:
        signIn(c, text);
        break;
    case Connection::State::Ready:
        if (text.rfind("GETAV ", 0) == 0)
            getAvatar(c, text);
        else if (text.rfind("PUTAV ", 0) == 0)
            putAvatar(c, text);
        else
            finish(c, "unknown request");
        break;
    case Connection::State::Sending:
        acknowledged(c, text);
        break;
    default:
        break;
    }
}

void DemoAvatarServer::reply(Connection& c, const std::string& text)
{
    emit traffic(QStringLiteral("--> ") + latin1(text));
    // The traffic line shows the text without the CR LF that goes on the wire.
    const std::string bytes = text + "\r\n";
    c.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void DemoAvatarServer::finish(Connection& c, const std::string& why)
{
    emit traffic(QStringLiteral("*** ") + latin1(why));
    // Done stops readFrom's loop, and the cleared buffer drops any bytes still pending;
    // disconnectFromHost lets replies already written go out before the socket closes.
    c.state = Connection::State::Done;
    c.buffer.clear();
    c.socket->disconnectFromHost();
}

void DemoAvatarServer::signIn(Connection& c, const std::string& text)
{
    std::string user;
    std::string digest;
    // An empty check refuses every sign-in. Each reply takes the next number from the connection's
    // counter, so a first sign-in is answered "AUTH s1 1:alice" or "AUTH s1 0:".
    if (headAndTail(text, "AUTH", user, digest) && m_checkSignIn && m_checkSignIn(user, digest)) {
        c.user = user;
        c.state = Connection::State::Ready;
        reply(c, "AUTH s" + std::to_string(++c.session) + " 1:" + user);
        return;
    }
    reply(c, "AUTH s" + std::to_string(++c.session) + " 0:");
    finish(c, "sign-in refused");
}

void DemoAvatarServer::getAvatar(Connection& c, const std::string& text)
{
    std::string nick;
    std::string cachedMd5;
    // The nick is the text between the token and the colon, so "GETAV 0 a b:x" gives "a b" and is
    // refused.
    if (!headAndTail(text, "GETAV", nick, cachedMd5) || nick.find(' ') != std::string::npos) {
        finish(c, "bad GETAV");
        return;
    }
    const std::string head = "GETAV s" + std::to_string(++c.session) + " " + nick + " ";
    const auto found = m_avatars.find(lowerCase(nick));
    if (found == m_avatars.end()) {
        reply(c, head + "0:0");
        finish(c, "no avatar of " + nick);
        return;
    }
    if (md5Hex(found->second) == cachedMd5) {
        reply(c, head + std::to_string(found->second.size()) + ":-1");
        finish(c, "the cached avatar of " + nick + " is current");
        return;
    }
    // Nothing is sent yet: the first piece goes out when the client's "0" reaches acknowledged().
    c.data = found->second;
    c.sent = 0;
    c.state = Connection::State::Sending;
    reply(c, head + std::to_string(c.data.size()) + ":1");
}

// The client's "0" first, then the running total of the bytes it has written.
void DemoAvatarServer::acknowledged(Connection& c, const std::string& text)
{
    // Example with a 10000-byte picture and 4096-byte pieces: "0" sends bytes 0 to 4095, "4096"
    // sends the next 4096, "8192" sends the last 1808, and "10000" ends the transfer. "2048" while
    // 4096 bytes are out is ignored; "5000" is refused.
    const long long total = number(text);
    if (total < 0 || static_cast<std::size_t>(total) > c.sent) {
        finish(c, "bad acknowledgement");
        return;
    }
    if (static_cast<std::size_t>(total) < c.sent)
        return; // more of the last piece is still on its way
    // An empty picture ends at the first "0".
    if (c.sent == c.data.size()) {
        finish(c, "avatar sent");
        return;
    }
    const std::size_t piece = std::min(PieceSize, c.data.size() - c.sent);
    c.socket->write(c.data.data() + c.sent, static_cast<qint64>(piece));
    c.sent += piece;
}

void DemoAvatarServer::putAvatar(Connection& c, const std::string& text)
{
    std::string md5;
    std::string sizeText;
    const long long size = headAndTail(text, "PUTAV", md5, sizeText) ? number(sizeText) : -1;
    // A missing colon, a size of 0 and anything over MaxAvatarBytes are all refused here.
    if (size <= 0 || static_cast<std::size_t>(size) > MaxAvatarBytes) {
        reply(c, "PUTAV s" + std::to_string(++c.session) + " 0:0");
        finish(c, "upload refused");
        return;
    }
    c.md5 = md5;
    c.size = static_cast<std::size_t>(size);
    c.data.clear();
    c.sent = 0;
    c.state = Connection::State::Receiving;
    // The first line gives the chunk size (PieceSize) and the second asks for offset 0; only the
    // first line takes a session number.
    reply(c, "PUTAV s" + std::to_string(++c.session) + " " + std::to_string(PieceSize) + ":1");
    reply(c, "0");
}

// Raw picture bytes: each chunk asked for by an offset line.
void DemoAvatarServer::received(Connection& c)
{
    // Example with size 10000: with sent at 0 the chunk ends at 4096, so want is 4096 minus what
    // is already held. Bytes past the chunk's end stay in the buffer for the next read.
    const std::size_t want = std::min(c.size, c.sent + PieceSize) - c.data.size();
    const std::size_t take = std::min(want, c.buffer.size());
    c.data.append(c.buffer, 0, take);
    c.buffer.erase(0, take);
    if (c.data.size() < std::min(c.size, c.sent + PieceSize))
        return;
    // The MD5 from the PUTAV line is compared exactly with the lower-case hex digest, and on a
    // mismatch nothing is kept.
    if (c.data.size() == c.size) {
        if (md5Hex(c.data) != c.md5) {
            finish(c, "upload of " + c.user + " does not match its MD5");
            return;
        }
        setAvatar(c.user, std::move(c.data));
        finish(c, "avatar of " + c.user + " kept (" + std::to_string(c.size) + " bytes)");
        return;
    }
    // sent becomes the next offset asked for, "4096" then "8192"; here it equals data.size()
    // because the chunk is full.
    c.sent = c.data.size();
    reply(c, std::to_string(c.sent));
}

} // namespace testsupport
