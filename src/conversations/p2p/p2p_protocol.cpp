/*
 * Drives one accepted peer connection. In line mode it reads bounded slices into LineBuffer, cuts
 * CR LF lines, parses each into LastPacket and calls the verb the table holds for its command. A
 * verb may reply, refuse, or hand the connection to a PeerSession; from then on reads, writes and
 * closing go to that session, along with any bytes left behind the hand-shake line. A deadline,
 * counted from acceptance on the table's clock, closes a link that has not reached Serving,
 * Receiving or Voice in time.
 */
#include "conversations/p2p/p2p_protocol.h"

#include <algorithm>

#include <QTimer>

#include "conversations/p2p/p2p_connections.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/server_socket.h"

namespace conversations {

// The state holder uses these names in its log lines; "?" covers a value outside the listed
// states.
const char* PeerLinkStateName(PeerLinkState state)
{
    switch (state) {
    case PeerLinkState::LineMode:
        return "line mode";
    case PeerLinkState::AwaitingOffset:
        return "awaiting offset";
    case PeerLinkState::Serving:
        return "serving";
    case PeerLinkState::Receiving:
        return "receiving";
    case PeerLinkState::Linked:
        return "linked";
    case PeerLinkState::Voice:
        return "voice";
    case PeerLinkState::Closed:
        return "closed";
    }
    return "?";
}

core::TQuorvalePacket ParseP2PLine(std::string_view line)
{
    core::TQuorvalePacket packet;
    core::ParsePacketLine(line, packet);
    return packet;
}

std::string P2PLine(const core::TQuorvalePacket& packet)
{
    return packet.ToLine();
}

// The acceptance time is read once, from the table's clock or the system's when none is set, and
// every deadline check measures from it.
TP2PProtocol::TP2PProtocol(P2PConnections& table, platform::ServerClientSocket* socket, int handshakeTimeoutMs)
    : Socket(socket), m_table(table),
      m_state(PeerLinkState::LineMode, PeerLinkStateName,
              [this](const std::string& change) { m_table.log("*** Peer link: " + change); }),
      m_handshakeTimer(new QTimer(this)), m_readAgain(new QTimer(this)),
      m_handshakeTimeoutMs(handshakeTimeoutMs),
      m_acceptedAt(platform::ClockOr(table.clock()).nowMs())
{
    Socket->SetReceiveLimit(LineModeReceiveLimit);
    m_readAgain->setSingleShot(true);
    m_readAgain->setInterval(0);
    // This zero-interval single-shot timer continues reading on a later event-loop turn; it checks
    // closed() again because Close may have run in between.
    connect(m_readAgain, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            if (!closed())
                OnRead();
        });
    });
    // The timer ends a connection that sends nothing; one that keeps sending is also ended by
    // its reads (a timer can starve behind a busy stream). A timer that fires before the
    // deadline on the clock waits again for what is left.
    m_handshakeTimer->setSingleShot(true);
    connect(m_handshakeTimer, &QTimer::timeout, this, [this] {
        platform::guarded([this] {
            if (handshaken() || closed())
                return;
            if (!deadlinePassed()) {
                // Waits only for what is left: with a 10000 ms limit and 9400 ms gone on the
                // clock, it restarts for 600 ms.
                m_handshakeTimer->start(static_cast<int>(std::uint64_t(m_handshakeTimeoutMs) - sinceAccepted()));
                return;
            }
            handshakeExpired();
        });
    });
    m_handshakeTimer->start(handshakeTimeoutMs);
}

TP2PProtocol::~TP2PProtocol() = default;

void TP2PProtocol::setState(PeerLinkState state)
{
    // The old state is read before the change so that a move to Closed can record it in
    // m_closedIn.
    const PeerLinkState from = m_state.get();
    if (!m_state.set(state))
        return;
    if (state == PeerLinkState::Closed)
        m_closedIn = from;
    // Once handshaken or closed, the link no longer needs the deadline, so the timer is stopped.
    if (handshaken() || state == PeerLinkState::Closed)
        m_handshakeTimer->stop();
}

bool TP2PProtocol::handshaken() const
{
    // A closed link answers as the state it closed in did, so a session that was serving still
    // counts as handshaken.
    const PeerLinkState state = closed() ? m_closedIn : m_state.get();
    return state == PeerLinkState::Serving || state == PeerLinkState::Receiving || state == PeerLinkState::Voice;
}

void TP2PProtocol::handOver(PeerLinkState state, std::unique_ptr<PeerSession> session, const std::string& user)
{
    // The session is set before the state leaves line mode, because handleLines calls
    // m_session->begin as soon as inLineMode() turns false.
    m_session = std::move(session);
    m_table.setLinkUser(*this, user);
    setState(state);
}

void TP2PProtocol::advance(PeerLinkState state)
{
    if (!closed())
        setState(state);
}

void TP2PProtocol::closeWhenGone(QObject* target, std::function<void()> forget)
{
    // When the target is destroyed, forget runs before Close, so the caller's cleanup comes before
    // the session's closing().
    connect(target, &QObject::destroyed, this, [this, forget = std::move(forget)] {
        platform::guarded([&] {
            forget();
            Close();
        });
    });
}

void TP2PProtocol::Close()
{
    // Only the first call acts, so refuse or an expiry after an earlier close never closes the
    // socket twice.
    if (closed())
        return;
    // Closed is set first, so code run from closing() already sees the link closed and SendPacket
    // sends nothing.
    setState(PeerLinkState::Closed);
    m_readAgain->stop();
    if (m_session)
        m_session->closing();
    Socket->Close();
}

void TP2PProtocol::handshakeExpired()
{
    m_table.log("*** Peer connection closed: no hand-shake in time");
    if (m_session)
        m_session->timedOut();
    Close();
}

std::uint64_t TP2PProtocol::sinceAccepted() const
{
    return platform::ClockOr(m_table.clock()).nowMs() - m_acceptedAt;
}

bool TP2PProtocol::deadlinePassed() const
{
    // A negative timeout counts as 0, so every link that is not handshaken is then past its
    // deadline at once.
    return !handshaken() && sinceAccepted() >= std::uint64_t(std::max(0, m_handshakeTimeoutMs));
}

void TP2PProtocol::SendPacket(const core::TQuorvalePacket& packet)
{
    if (!closed())
        Socket->SendText(P2PLine(packet));
}

void TP2PProtocol::reply(const std::string& command, const std::string& code)
{
    SendPacket(core::TQuorvalePacket(command, "0", code, ""));
}

void TP2PProtocol::refuse(const std::string& command, const std::string& code)
{
    reply(command, code);
    Close();
}

void TP2PProtocol::OnRead()
{
    // Bytes that arrive after closing are drained and dropped.
    if (closed()) {
        Socket->ReceiveText();
        return;
    }
    if (inLineMode())
        readLines();
    else if (m_session)
        m_session->read();
    else
        Socket->ReceiveText();
}

void TP2PProtocol::readLines()
{
    // Expiry is checked before reading, so a late peer's bytes are never parsed.
    if (deadlinePassed()) {
        handshakeExpired();
        return;
    }
    const int available = Socket->ReceiveLength();
    if (available > 0) {
        // At most ReadSlice bytes are taken per call; a short or negative ReceiveBuf result
        // shrinks the buffer back to what actually arrived.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(available), ReadSlice);
        const std::size_t had = LineBuffer.size();
        LineBuffer.resize(had + take);
        const int got = Socket->ReceiveBuf(LineBuffer.data() + had, static_cast<int>(take));
        LineBuffer.resize(had + static_cast<std::size_t>(std::max(got, 0)));
    }
    // False means a verb closed the link or handed it to a session, and LineBuffer must not be
    // checked or read further.
    if (!handleLines())
        return;
    // The size is checked after whole lines are cut, so only an unfinished line longer than
    // MaxLineBuffer closes the connection.
    if (LineBuffer.size() > MaxLineBuffer) {
        m_table.log("*** Peer connection closed: line too long");
        LineBuffer.clear();
        Close();
        return;
    }
    // More is waiting: taken on the next turn, so that other events run in between.
    if (Socket->ReceiveLength() > 0 && !m_readAgain->isActive())
        m_readAgain->start();
}

bool TP2PProtocol::handleLines()
{
    std::size_t start = 0;
    for (;;) {
        // Each complete line is consumed from start onward; a tail without CR LF stays for the
        // next read.
        const std::size_t end = LineBuffer.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string_view line(LineBuffer.data() + start, end - start);
        start = end + 2;
        // An empty line names no command: nothing to cut or handle.
        if (line.empty())
            continue;
        ParseLine(line);
        // When a verb refused the line, the lines after it are left unhandled.
        if (closed())
            return false;
        if (!inLineMode()) {
            // The bytes behind the hand-shake line belong to what follows it.
            std::string rest = LineBuffer.substr(start);
            LineBuffer.clear();
            m_session->begin(std::move(rest));
            return false;
        }
    }
    // Only the handled lines are removed: "A\r\nB" leaves "B" in the buffer.
    LineBuffer.erase(0, start);
    return true;
}

void TP2PProtocol::OnWrite()
{
    if (m_session && !closed())
        m_session->written();
}

void TP2PProtocol::ParseLine(std::string_view line)
{
    // Each line replaces LastPacket, which verbs read through the protocol they are given; a
    // command without a verb is parsed but gets no answer.
    LastPacket = ParseP2PLine(line);
    if (const PeerVerb* verb = m_table.verb(LastPacket.Command))
        (*verb)(*this);
}

// The table calls this on disconnect; the session's ended() receives m_closedIn, the state
// recorded when the link became Closed.
void TP2PProtocol::Closed()
{
    setState(PeerLinkState::Closed);
    m_readAgain->stop();
    if (m_session)
        m_session->ended(m_closedIn);
}

} // namespace conversations
