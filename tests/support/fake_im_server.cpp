/*
 * Runs one script, shared by every connection, against clients on loopback, and records each
 * connection's traffic as raw bytes, per-read chunks and complete lines. accepted() gives each
 * socket a Live entry with a heap record. readFrom() cuts new lines and calls run(), which
 * advances the connection's step, with expect steps taking lines from c.lines in order. NoAnswer
 * mode closes the Qt listener and holds the port with a raw socket whose accept queue is filled by
 * its own connect. Marks written by the test let linesBefore() wait until earlier client lines
 * have arrived.
 */
#include "support/fake_im_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string_view>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/wait.h"

namespace testsupport {

FakeImServer::FakeImServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    listen();
}

FakeImServer::~FakeImServer()
{
    // The raw descriptors are closed first; setting them to -1 makes any later call do nothing.
    closeNoAnswer();
    for (Live& live : m_connections) {
        if (live.socket) {
            live.socket->disconnect(this);
            live.socket->abort();
        }
    }
}

void FakeImServer::listen()
{
    // A saved port is reused after Refuse or NoAnswer, so the host and port a test already holds
    // stay valid.
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port)))
        throw std::runtime_error("fake IM server cannot listen: " + m_server->errorString().toStdString());
    m_port = m_server->serverPort();
}

FakeImServer& FakeImServer::send(std::string line)
{
    // Every step goes to the single script, which each new connection runs from step 0.
    m_script.push_back({Step::Send, line + "\r\n"});
    return *this;
}

FakeImServer& FakeImServer::sendRaw(std::string bytes)
{
    m_script.push_back({Step::Send, std::move(bytes)});
    return *this;
}

FakeImServer& FakeImServer::expect(std::string line)
{
    m_script.push_back({Step::Expect, std::move(line)});
    return *this;
}

FakeImServer& FakeImServer::drop()
{
    m_script.push_back({Step::Drop, {}});
    return *this;
}

FakeImServer& FakeImServer::stall()
{
    m_script.push_back({Step::Stall, {}});
    return *this;
}

void FakeImServer::setMode(Mode mode)
{
    // Any port held for NoAnswer is released first, so a switch to another mode can bind it again.
    closeNoAnswer();
    m_mode = mode;
    // Both modes close the Qt listener; NoAnswer then binds the same port itself.
    if (mode == Mode::Refuse || mode == Mode::NoAnswer) {
        m_server->close();
        if (mode == Mode::NoAnswer)
            openNoAnswer();
    } else if (!m_server->isListening()) {
        listen();
    }
}

// A listener on the same port with an accept queue of one, filled by a connection of our
// own: the system then drops further connection requests, so a connect waits for ever.
void FakeImServer::openNoAnswer()
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(m_port));
    const int yes = 1;
    m_noAnswerListener = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(m_noAnswerListener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (m_noAnswerListener < 0 || ::bind(m_noAnswerListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
        || ::listen(m_noAnswerListener, 0) != 0)
        throw std::runtime_error("fake IM server cannot hold its port unanswered");
    m_noAnswerFiller = ::socket(AF_INET, SOCK_STREAM, 0);
    ::fcntl(m_noAnswerFiller, F_SETFL, O_NONBLOCK);
    ::connect(m_noAnswerFiller, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The queue is full only once the filler's hand-shake is done; on a busy machine that can
    // come after the client's own request, which would then take the place and be answered.
    pollfd filler{m_noAnswerFiller, POLLOUT, 0};
    // Waits up to 20 seconds for the filler to become writable, which means its connect has
    // finished; SO_ERROR then tells a completed connect from a failed one.
    int error = 0;
    socklen_t length = sizeof error;
    if (::poll(&filler, 1, 20000) != 1
        || ::getsockopt(m_noAnswerFiller, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        throw std::runtime_error("fake IM server cannot fill its accept queue");
}

void FakeImServer::closeNoAnswer()
{
    if (m_noAnswerFiller >= 0)
        ::close(m_noAnswerFiller);
    if (m_noAnswerListener >= 0)
        ::close(m_noAnswerListener);
    m_noAnswerFiller = m_noAnswerListener = -1;
}

void FakeImServer::accepted()
{
    // Drains every pending socket, since one signal can stand for several.
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        m_connections.push_back({s, std::make_unique<Connection>()});
        // The lambdas capture this index rather than a Live reference, because later push_backs
        // can move the entries.
        const std::size_t index = m_connections.size() - 1;
        connect(s, &QTcpSocket::readyRead, this, [this, index] { readFrom(m_connections[index]); });
        connect(s, &QTcpSocket::disconnected, this, [this, index] {
            Live& live = m_connections[index];
            // Only a close the server did not start counts as the client's.
            if (!live.record->closedByServer)
                live.record->closedByClient = true;
        });
        Live& live = m_connections.back();
        switch (m_mode) {
        case Mode::Drop:
            live.record->closedByServer = true;
            s->close();
            break;
        // A stalled connection still records what the client writes, but run() never executes a
        // step.
        case Mode::Stall:
            live.record->stalled = true;
            break;
        case Mode::Serve:
        case Mode::Refuse:
        case Mode::NoAnswer:
            run(live);
            break;
        }
    }
}

void FakeImServer::readFrom(Live& live)
{
    // After stopReading(), bytes are left in the socket, so they back up instead of being
    // recorded.
    if (!live.reading)
        return;
    const QByteArray bytes = live.socket->readAll();
    if (bytes.isEmpty())
        return;
    Connection& c = *live.record;
    const std::string chunk(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    c.chunks.push_back(chunk);
    c.received += chunk;
    // Cut the new complete lines; a line may have begun in an earlier chunk.
    for (;;) {
        const std::size_t end = c.received.find("\r\n", live.cut);
        if (end == std::string::npos)
            break;
        // Example: chunk "AB\r" gives no line; a following "\nCD\r\n" gives lines AB and CD and
        // leaves cut at 8.
        c.lines.push_back(c.received.substr(live.cut, end - live.cut));
        live.cut = end + 2;
    }
    // Lines are recorded even while stalled or closed; only the script stops.
    if (!c.stalled && !c.closedByServer)
        run(live);
}

void FakeImServer::run(Live& live)
{
    Connection& c = *live.record;
    // Returns without advancing c.step when an expect has no line yet; a drop or stall step sets
    // its flag and is itself counted as done.
    while (c.step < m_script.size() && !c.stalled && !c.closedByServer) {
        const Step& step = m_script[c.step];
        switch (step.kind) {
        case Step::Send:
            live.socket->write(step.text.data(), static_cast<qint64>(step.text.size()));
            live.socket->flush();
            break;
        case Step::Expect:
            // c.lines includes marks the test wrote, so an expect step takes a mark like any other
            // line.
            if (c.linesTaken >= c.lines.size())
                return; // wait for the client
            if (c.lines[c.linesTaken] != step.text)
                m_failures.push_back("expected <" + step.text + "> got <" + c.lines[c.linesTaken] + ">");
            ++c.linesTaken;
            break;
        case Step::Drop:
            c.closedByServer = true;
            live.socket->close();
            break;
        case Step::Stall:
            c.stalled = true;
            break;
        }
        ++c.step;
    }
}

FakeImServer::Live* FakeImServer::latest()
{
    return m_connections.empty() ? nullptr : &m_connections.back();
}

const FakeImServer::Connection& FakeImServer::last() const
{
    return m_connections.empty() ? m_none : *m_connections.back().record;
}

namespace {

// Each mark is this prefix plus a counter, so every newMark() result differs from the ones before
// it.
constexpr std::string_view MarkStart = "TESTMARK 0:";

// The lines of [first, last) that are not marks.
std::vector<std::string> withoutMarks(std::vector<std::string>::const_iterator first,
                                      std::vector<std::string>::const_iterator last)
{
    std::vector<std::string> lines;
    std::copy_if(first, last, std::back_inserter(lines), [](const std::string& l) { return !l.starts_with(MarkStart); });
    return lines;
}

} // namespace

std::string FakeImServer::newMark()
{
    return std::string(MarkStart) + std::to_string(++m_marks);
}

std::optional<std::vector<std::string>> FakeImServer::linesBefore(const std::string& mark) const
{
    // last() is read again on every call, so a connection that arrives during the wait is the one
    // searched.
    const auto found = [&] { return std::find(last().lines.begin(), last().lines.end(), mark); };
    // A false result from waitUntil is taken to mean the mark never came, and nothing is returned.
    if (!waitUntil([&] { return found() != last().lines.end(); }))
        return std::nullopt;
    // The mark and all later lines are left out, and withoutMarks() removes any earlier marks.
    return withoutMarks(last().lines.begin(), found());
}

std::vector<std::string> FakeImServer::clientLines() const
{
    return withoutMarks(last().lines.begin(), last().lines.end());
}

bool FakeImServer::scriptDone() const
{
    // Only the latest connection is checked; with no connection this is false, even for an empty
    // script.
    return !m_connections.empty() && last().step >= m_script.size();
}

void FakeImServer::sendNow(const std::string& bytes)
{
    Live* live = latest();
    // Nothing is written once either side has closed; the script is not touched.
    if (!live || live->record->closedByServer || live->record->closedByClient)
        return;
    live->socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    live->socket->flush();
}

void FakeImServer::stopReading()
{
    Live* live = latest();
    if (!live)
        return;
    live->reading = false;
    // Qt takes no more from the system once this much waits unread.
    live->socket->setReadBufferSize(1);
}

void FakeImServer::closeConnection()
{
    Live* live = latest();
    if (!live || live->record->closedByServer)
        return;
    // The flag is set before close() so the disconnected handler does not count this as the
    // client's close.
    live->record->closedByServer = true;
    live->socket->close();
}

} // namespace testsupport
