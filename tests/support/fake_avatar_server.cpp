/*
 * Runs a loopback TCP server that plays scripted steps against each client it accepts. The builder
 * calls append steps to the last script in m_scripts. accepted() pairs each new socket with a
 * heap-allocated Connection record and a script index, then closes it, marks it stalled or starts
 * run(), depending on the mode. Each readyRead appends bytes to the record and resumes run(),
 * which advances until a step needs more client data, the script ends, or a stall or drop stops
 * it. Tests inspect the records through connection(), last() and scriptsDone().
 */
#include "support/fake_avatar_server.h"

#include <algorithm>
#include <stdexcept>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

// The port stays 0 until listen() asks the system for a free one; the QTcpServer is a child of
// this object, so Qt deletes it along with this object.
FakeAvatarServer::FakeAvatarServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    listen();
}

FakeAvatarServer::~FakeAvatarServer()
{
    // Handlers are unhooked before abort() so that closing the sockets does not call back into
    // this object's lambdas while it is being destroyed.
    for (Live& live : m_connections) {
        live.socket->disconnect(this);
        live.socket->abort();
    }
}

void FakeAvatarServer::listen()
{
    // The first call passes port 0, so the system picks one; calls after leaving Refuse rebind
    // that same port, so the host and port a test already holds stay valid.
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port)))
        throw std::runtime_error("fake avatar server cannot listen: " + m_server->errorString().toStdString());
    m_port = m_server->serverPort();
}

FakeAvatarServer& FakeAvatarServer::send(std::string line)
{
    // Steps always go to the last script; m_scripts starts with one empty script, so back() is
    // valid before any newScript().
    m_scripts.back().push_back({Step::Send, line + "\r\n"});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::sendRaw(std::string bytes)
{
    m_scripts.back().push_back({Step::Send, std::move(bytes)});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::expect(std::string line)
{
    m_scripts.back().push_back({Step::Expect, std::move(line)});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::expectBytes(std::size_t count)
{
    // The text is left empty; run() uses only count for this step.
    m_scripts.back().push_back({Step::ExpectBytes, {}, count});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::drop()
{
    m_scripts.back().push_back({Step::Drop, {}});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::stall()
{
    m_scripts.back().push_back({Step::Stall, {}});
    return *this;
}

FakeAvatarServer& FakeAvatarServer::newScript()
{
    // Connections numbered past the last script reuse it, so one script can serve any number of
    // reconnects.
    m_scripts.emplace_back();
    return *this;
}

void FakeAvatarServer::setMode(Mode mode)
{
    m_mode = mode;
    // Refuse closes the listener so new connects fail; any other mode reopens it on the saved port
    // if needed. Existing connections are not touched.
    if (mode == Mode::Refuse)
        m_server->close();
    else if (!m_server->isListening())
        listen();
}

void FakeAvatarServer::accepted()
{
    // Drains every pending socket, since one newConnection signal can stand for several.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        const std::size_t index = m_connections.size();
        // Records live behind unique_ptr so the reference c and the records stay put when
        // m_connections grows; the lambdas below capture the index, not a pointer.
        m_connections.push_back({s, std::make_unique<Connection>()});
        Connection& c = *m_connections.back().record;
        // Example: with two scripts, connections 0 and 1 take scripts 0 and 1, and connection 5
        // takes script 1.
        c.script = std::min(index, m_scripts.size() - 1);
        connect(s, &QTcpSocket::readyRead, this, [this, index] { readFrom(index); });
        connect(s, &QTcpSocket::disconnected, this, [this, index] {
            Connection& record = *m_connections[index].record;
            // A close the server started is not counted as the client's.
            if (!record.closedByServer)
                record.closedByClient = true;
        });
        switch (m_mode) {
        case Mode::Drop:
            c.closedByServer = true;
            s->close();
            break;
        // The client's bytes are still recorded by readFrom(), but run() is never called for this
        // connection.
        case Mode::Stall:
            c.stalled = true;
            break;
        case Mode::Serve:
        // Refuse affects only the listener; a socket that reaches here runs its script as under
        // Serve.
        case Mode::Refuse:
            // run() starts at once, so a script that opens with send steps greets the client
            // before the client writes anything.
            run(m_connections.back());
            break;
        }
    }
}

void FakeAvatarServer::readFrom(std::size_t index)
{
    Live& live = m_connections[index];
    // Bytes are drained and recorded even while stalled, so received shows everything the client
    // wrote.
    const QByteArray bytes = live.socket->readAll();
    if (bytes.isEmpty())
        return;
    live.record->received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!live.record->stalled && !live.record->closedByServer)
        run(live);
}

const std::vector<FakeAvatarServer::Step>& FakeAvatarServer::scriptOf(const Connection& c) const
{
    return m_scripts[c.script];
}

void FakeAvatarServer::run(Live& live)
{
    Connection& c = *live.record;
    const std::vector<Step>& script = scriptOf(c);
    // Returns without advancing c.step when an expect has too little data yet; a drop or stall
    // step sets its flag and is itself counted as done.
    while (c.step < script.size() && !c.stalled && !c.closedByServer) {
        const Step& step = script[c.step];
        switch (step.kind) {
        case Step::Send:
            live.socket->write(step.text.data(), static_cast<qint64>(step.text.size()));
            live.socket->flush();
            break;
        case Step::Expect: {
            // The search starts at consumed, so bytes taken by earlier steps are never matched
            // again.
            const std::size_t end = c.received.find("\r\n", c.consumed);
            if (end == std::string::npos)
                return; // wait for the client
            const std::string line = c.received.substr(c.consumed, end - c.consumed);
            // Example: received "HELLO\r\nX" with consumed 0 gives line HELLO, end 5 and consumed
            // 7.
            c.consumed = end + 2;
            c.lines.push_back(line);
            // A mismatch is recorded and the script goes on, so one wrong line does not block
            // later steps.
            if (line != step.text)
                m_failures.push_back("expected <" + step.text + "> got <" + line + ">");
            break;
        }
        case Step::ExpectBytes:
            // Example: with 10 bytes received and consumed 4, a count of 8 waits; once 12 have
            // arrived it takes bytes 4 to 11, and any extra bytes stay for later steps.
            if (c.received.size() - c.consumed < step.count)
                return;
            c.blocks.push_back(c.received.substr(c.consumed, step.count));
            c.consumed += step.count;
            break;
        case Step::Drop:
            c.closedByServer = true;
            // disconnectFromHost() lets bytes queued by earlier send steps be written before the
            // close.
            live.socket->disconnectFromHost();
            break;
        case Step::Stall:
            c.stalled = true;
            break;
        }
        ++c.step;
    }
}

void FakeAvatarServer::sendNow(const std::string& bytes, int index)
{
    if (m_connections.empty())
        return;
    // An index of -1 picks the latest connection; any other index goes through at(), which throws
    // when out of range.
    Live& live = index < 0 ? m_connections.back() : m_connections.at(static_cast<std::size_t>(index));
    if (live.record->closedByServer || live.record->closedByClient)
        return;
    live.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    live.socket->flush();
}

void FakeAvatarServer::closeConnection(int index)
{
    if (m_connections.empty())
        return;
    Live& live = index < 0 ? m_connections.back() : m_connections.at(static_cast<std::size_t>(index));
    if (live.record->closedByServer)
        return;
    // The flag is set first so the disconnected handler does not count this as a client close, and
    // later reads no longer run the script.
    live.record->closedByServer = true;
    live.socket->disconnectFromHost();
}

const FakeAvatarServer::Connection& FakeAvatarServer::last() const
{
    // m_none is a default record, so callers get empty data instead of an error before any
    // connection.
    return m_connections.empty() ? m_none : *m_connections.back().record;
}

bool FakeAvatarServer::scriptsDone(int count) const
{
    if (connectionCount() < count)
        return false;
    for (const Live& live : m_connections) {
        const Connection& c = *live.record;
        // A connection stopped midway by a stall or drop step, or still waiting on an expect, has
        // step below the script size and makes this false.
        if (c.step < scriptOf(c).size())
            return false;
    }
    return true;
}

} // namespace testsupport
