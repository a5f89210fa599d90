/*
 * Runs a loopback TCP server that accepts any number of clients and keeps one record per
 * connection, in arrival order. Each socket's readyRead and disconnected signals go to readFrom by
 * the connection's index, which stores the bytes, cuts complete lines and writes the scripted
 * replies. send, closeConnection and the queries act only on the latest connection.
 */
#include "support/fake_irc_server.h"

#include <stdexcept>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

FakeIrcServer::FakeIrcServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    // Port 0 lets the system pick a free port, which is read back below.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("fake IRC server cannot listen: " + m_server->errorString().toStdString());
    m_port = m_server->serverPort();
}

FakeIrcServer::~FakeIrcServer()
{
    for (Connection& c : m_connections) {
        if (c.socket) {
            // Detaching first keeps the disconnected signal that abort raises from reaching
            // readFrom during destruction.
            c.socket->disconnect(this);
            c.socket->abort();
        }
    }
}

void FakeIrcServer::accepted()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // The lambdas capture the index, not a reference, because push_back may move the elements;
        // entries are never removed, so the index stays valid.
        const std::size_t index = m_connections.size();
        m_connections.push_back(Connection{socket, {}, {}, 0, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { readFrom(index); });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            readFrom(index);
            m_connections[index].closedByClient = true;
        });
    }
}

void FakeIrcServer::readFrom(std::size_t index)
{
    Connection& c = m_connections[index];
    if (!c.socket)
        return;
    c.received += c.socket->readAll().toStdString();
    std::size_t lf;
    // cut marks where unconsumed text starts. Example: "NICK a\r\nUSER" gives the line "NICK a\r"
    // and cut 8, and "USER" waits for its LF.
    while ((lf = c.received.find('\n', c.cut)) != std::string::npos) {
        std::string line = c.received.substr(c.cut, lf - c.cut);
        c.cut = lf + 1;
        c.lines.push_back(line);
        // Every reply whose prefix matches is written, in the order the replies were added.
        for (const Reply& r : m_replies) {
            if (line.compare(0, r.prefix.size(), r.prefix) == 0)
                c.socket->write(r.bytes.data(), static_cast<qint64>(r.bytes.size()));
        }
    }
}

void FakeIrcServer::send(const std::string& bytes)
{
    if (m_connections.empty() || !m_connections.back().socket)
        throw std::runtime_error("fake IRC server: no connection to send to");
    m_connections.back().socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void FakeIrcServer::reply(std::string linePrefix, std::string bytes)
{
    m_replies.push_back({std::move(linePrefix), std::move(bytes)});
}

void FakeIrcServer::closeConnection()
{
    if (!m_connections.empty() && m_connections.back().socket) {
        // Detaching before closing leaves closedByClient false for a close the server made.
        m_connections.back().socket->disconnect(this);
        m_connections.back().socket->disconnectFromHost();
    }
}

std::string FakeIrcServer::received() const
{
    return m_connections.empty() ? std::string() : m_connections.back().received;
}

std::vector<std::string> FakeIrcServer::lines() const
{
    return m_connections.empty() ? std::vector<std::string>() : m_connections.back().lines;
}

bool FakeIrcServer::closedByClient() const
{
    return !m_connections.empty() && m_connections.back().closedByClient;
}

} // namespace testsupport
