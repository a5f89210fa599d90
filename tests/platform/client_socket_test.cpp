#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QTcpSocket>

#include "support/closed_port.h"
#include "platform/client_socket.h"
#include "platform/exception.h"
#include "support/fake_im_server.h"
#include "support/wait.h"

using platform::ClientSocket;
using platform::SocketErrorKind;
using testsupport::waitUntil;

namespace {

// Records the socket's events in order, and the errors it reports.
struct EventLog {
    explicit EventLog(ClientSocket& s, bool suppressErrors = true)
    {
        QObject::connect(&s, &ClientSocket::OnLookup, [this] { events.push_back("lookup"); });
        QObject::connect(&s, &ClientSocket::OnConnecting, [this] { events.push_back("connecting"); });
        QObject::connect(&s, &ClientSocket::OnConnect, [this] { events.push_back("connect"); });
        QObject::connect(&s, &ClientSocket::OnRead, [this, &s] {
            events.push_back("read");
            received += s.ReceiveText();
        });
        QObject::connect(&s, &ClientSocket::OnError, [this, suppressErrors](SocketErrorKind kind, int& code) {
            events.push_back("error");
            kinds.push_back(kind);
            codes.push_back(code);
            if (suppressErrors)
                code = 0;
        });
        QObject::connect(&s, &ClientSocket::OnDisconnect, [this] { events.push_back("disconnect"); });
    }
    bool has(const std::string& e) const { return std::find(events.begin(), events.end(), e) != events.end(); }

    std::vector<std::string> events;
    std::vector<SocketErrorKind> kinds;
    std::vector<int> codes;
    std::string received;
};

// A loopback peer that accepts one connection and keeps what it reads.
struct Peer {
    Peer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            conn = server.nextPendingConnection();
            ++accepted;
            QObject::connect(conn, &QTcpSocket::readyRead, [this] { received += conn->readAll().toStdString(); });
            QObject::connect(conn, &QTcpSocket::disconnected, [this] { closedByClient = true; });
        });
    }
    int port() const { return server.serverPort(); }

    QTcpServer server;
    QTcpSocket* conn = nullptr;
    int accepted = 0;
    std::string received;
    bool closedByClient = false;
};

using testsupport::closedPort;

} // namespace

TEST(ClientSocket, ConnectsReadsWritesAndSeesThePeerClose)
{
    Peer peer;
    ClientSocket s;
    EventLog log(s);
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    EXPECT_TRUE(log.events.empty()) << "Open starts the attempt on the next event-loop turn";
    EXPECT_FALSE(s.Active());
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"lookup", "connecting", "connect"}));

    EXPECT_EQ(s.SendText("HELLO 0:\r\n"), 10);
    EXPECT_EQ(s.SendText("SECOND"), 6);
    EXPECT_EQ(s.writeCount(), 2u);
    ASSERT_TRUE(waitUntil([&] { return peer.received.size() == 16; }));
    EXPECT_EQ(peer.received, "HELLO 0:\r\nSECOND");

    peer.conn->write("reply\r\n");
    ASSERT_TRUE(waitUntil([&] { return log.received == "reply\r\n"; }));
    EXPECT_TRUE(log.has("read"));

    peer.conn->close();
    ASSERT_TRUE(waitUntil([&] { return log.has("disconnect"); }));
    EXPECT_FALSE(s.Active());
    EXPECT_FALSE(log.has("error"));
    EXPECT_EQ(s.SendText("late"), -1);
}

TEST(ClientSocket, ReceiveBufReadsInBlocks)
{
    Peer peer;
    ClientSocket s;
    s.setHost("localhost");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    peer.conn->write(std::string(3000, 'x').c_str());
    ASSERT_TRUE(waitUntil([&] { return s.ReceiveLength() == 3000; }));
    char block[1024];
    EXPECT_EQ(s.ReceiveBuf(block, 1024), 1024);
    EXPECT_EQ(s.ReceiveLength(), 1976);
    EXPECT_EQ(s.ReceiveBuf(block, 1024), 1024);
    EXPECT_EQ(s.ReceiveBuf(block, 1024), 952);
    EXPECT_EQ(s.ReceiveBuf(block, 1024), 0);
}

TEST(ClientSocket, CloseRaisesTheDisconnectEventAndClosesThePeer)
{
    Peer peer;
    ClientSocket s;
    EventLog log(s);
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    s.Close();
    EXPECT_FALSE(s.Active());
    EXPECT_EQ(log.events.back(), "disconnect");
    EXPECT_TRUE(waitUntil([&] { return peer.closedByClient; }));
}

TEST(ClientSocket, CloseDuringAnAttemptCancelsItQuietly)
{
    Peer peer;
    ClientSocket s;
    EventLog log(s);
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    s.Close();
    // The attempt starts on the next turn of the event loop; that turn has come and gone.
    testsupport::handlePostedEvents();
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(s.Active());
    // Opened again, the socket makes one attempt: the peer's first connection is this one.
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"lookup", "connecting", "connect"}));
    EXPECT_EQ(peer.accepted, 1);
}

struct FailureCase {
    const char* name;
    std::string host; // empty: loopback
    enum { Refused, Blackhole, Unresolvable } target;
    SocketErrorKind kind;
    int code;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ClientSocketFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ClientSocketFailure, ReportsTheKindOfError)
{
    const FailureCase& c = GetParam();
    testsupport::FakeImServer silent;
    silent.setMode(testsupport::FakeImServer::Mode::NoAnswer);
    ClientSocket s;
    EventLog log(s);
    s.setConnectTimeoutMs(300);
    switch (c.target) {
    case FailureCase::Refused: s.setHost("127.0.0.1"); s.setPort(closedPort()); break;
    case FailureCase::Blackhole: s.setHost("127.0.0.1"); s.setPort(silent.port()); break;
    case FailureCase::Unresolvable: s.setHost(c.host); s.setPort(80); break;
    }
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return log.has("error"); }, 10000));
    ASSERT_EQ(log.kinds.size(), 1u);
    EXPECT_EQ(log.kinds[0], c.kind);
    EXPECT_EQ(log.codes[0], c.code);
    EXPECT_FALSE(s.Active());
    EXPECT_FALSE(s.opening());
    EXPECT_FALSE(log.has("connect"));
    EXPECT_FALSE(log.has("disconnect"));
}

INSTANTIATE_TEST_SUITE_P(Table, ClientSocketFailure,
    ::testing::Values(
        FailureCase{"Refused", "", FailureCase::Refused, SocketErrorKind::Connect,
            platform::socket_error::ConnectionRefused},
        FailureCase{"TimedOut", "", FailureCase::Blackhole, SocketErrorKind::Connect,
            platform::socket_error::TimedOut},
        FailureCase{"UnknownHost", "no-such-host.invalid", FailureCase::Unresolvable, SocketErrorKind::Lookup,
            platform::socket_error::HostNotFound},
        FailureCase{"EmptyHost", "", FailureCase::Unresolvable, SocketErrorKind::Lookup,
            platform::socket_error::HostNotFound}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(ClientSocket, TheConnectTimeOutIsTwentySecondsByDefault)
{
    ClientSocket s;
    EXPECT_EQ(s.connectTimeoutMs(), 20000);
}

TEST(ClientSocket, AnErrorNoHandlerSuppressesIsReported)
{
    std::vector<std::string> reported;
    platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
    {
        ClientSocket s;
        EventLog log(s, /*suppressErrors=*/false);
        s.setHost("127.0.0.1");
        s.setPort(closedPort());
        s.Open();
        ASSERT_TRUE(waitUntil([&] { return log.has("error"); }));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].find("10061"), std::string::npos) << reported[0];
    }
    {
        ClientSocket s;
        EventLog log(s, /*suppressErrors=*/true);
        s.setHost("127.0.0.1");
        s.setPort(closedPort());
        s.Open();
        ASSERT_TRUE(waitUntil([&] { return log.has("error"); }));
        EXPECT_EQ(reported.size(), 1u);
    }
    platform::SetErrorReporter(nullptr);
}

// The switch to a secondary server happens inside the error handler: it changes the address
// and opens again, and the new attempt must run cleanly after Qt's error signal has returned.
TEST(ClientSocket, OpeningAgainFromTheErrorHandlerReachesTheSecondServer)
{
    Peer secondary;
    const int primaryPort = closedPort();
    ClientSocket s;
    EventLog log(s);
    QObject::connect(&s, &ClientSocket::OnError, [&](SocketErrorKind, int&) {
        if (s.Port() == primaryPort) {
            s.setPort(secondary.port());
            s.Open();
        }
    });
    s.setHost("127.0.0.1");
    s.setPort(primaryPort);
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && secondary.conn; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"lookup", "connecting", "error", "lookup", "connecting", "connect"}));
    EXPECT_EQ(s.SendText("x"), 1);
    EXPECT_TRUE(waitUntil([&] { return secondary.received == "x"; }));
}

TEST(ClientSocket, OpenWhileConnectedKeepsTheConnection)
{
    Peer peer;
    ClientSocket s;
    EventLog log(s);
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    QTcpSocket* first = peer.conn;
    s.Open();
    // A line each way on the connection: a second attempt, started on an earlier turn of the
    // event loop, would have said so before the answer is read.
    EXPECT_EQ(s.SendText("ping"), 4);
    ASSERT_TRUE(waitUntil([&] { return peer.received == "ping"; }));
    peer.conn->write("pong");
    ASSERT_TRUE(waitUntil([&] { return log.received == "pong"; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"lookup", "connecting", "connect", "read"}));
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(peer.conn, first);
    EXPECT_EQ(peer.accepted, 1);
}

namespace {

// A peer that writes its whole reply and closes at once, before the client has read any of it.
void replyAndClose(Peer& peer, const std::string& reply)
{
    peer.conn->write(reply.data(), static_cast<qint64>(reply.size()));
    peer.conn->flush();
    peer.conn->close();
}

} // namespace

// A read handler that takes a few bytes per event still gets every byte the peer sent before
// it closed, and all of them before the disconnect event.
TEST(ClientSocket, EveryByteSentBeforeThePeerClosedIsReadBeforeTheDisconnect)
{
    Peer peer;
    ClientSocket s;
    std::vector<std::string> events;
    std::string received;
    QObject::connect(&s, &ClientSocket::OnRead, [&] {
        char block[4];
        const int n = s.ReceiveBuf(block, sizeof block);
        received.append(block, static_cast<std::size_t>(n));
        events.push_back("read");
    });
    QObject::connect(&s, &ClientSocket::OnDisconnect, [&] { events.push_back("disconnect"); });
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));

    const std::string reply = "CHALLENGE 0:abc\r\nAUTH s2 1:alice\r\n";
    replyAndClose(peer, reply);
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "disconnect"; }));
    EXPECT_EQ(received, reply);
    EXPECT_EQ(std::count(events.begin(), events.end(), "disconnect"), 1);
    EXPECT_FALSE(s.Active());
}

// The read handler answers each line with several writes while the peer has already closed.
// A write that fails there must not run the disconnect handler inside the read handler, nor
// lose the lines not yet read.
TEST(ClientSocket, WritingFromTheReadHandlerAfterThePeerClosedDisconnectsLater)
{
    Peer peer;
    ClientSocket s;
    std::vector<std::string> events;
    bool inRead = false;
    bool disconnectInsideRead = false;
    bool aWriteFailed = false;
    std::string pending;
    QObject::connect(&s, &ClientSocket::OnRead, [&] {
        // What arrived, in small blocks, each line handled as soon as it is complete.
        inRead = true;
        const int total = s.ReceiveLength();
        for (int read = 0; read < total;) {
            char block[8];
            const int n = s.ReceiveBuf(block, sizeof block);
            if (n <= 0)
                break;
            read += n;
            pending.append(block, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                events.push_back("<-- " + pending.substr(0, end));
                pending.erase(0, end + 2);
                for (int i = 0; i < 20; ++i)
                    aWriteFailed |= s.SendText("AGENT 0:x\r\n") < 0;
            }
        }
        inRead = false;
    });
    QObject::connect(&s, &ClientSocket::OnDisconnect, [&] {
        disconnectInsideRead |= inRead;
        events.push_back("disconnect");
    });
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));

    replyAndClose(peer, "CHALLENGE 0:abc\r\nAUTH s2 1:alice\r\nGROUPC s2 1:2\r\n");
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "disconnect"; }));
    EXPECT_TRUE(aWriteFailed) << "the writes were meant to hit the closed connection";
    EXPECT_FALSE(disconnectInsideRead);
    EXPECT_EQ(events, (std::vector<std::string>{"<-- CHALLENGE 0:abc", "<-- AUTH s2 1:alice", "<-- GROUPC s2 1:2",
                          "disconnect"}));
}

// The peer's close is noticed inside the read handler, which closes the socket and opens a new
// connection at once: the old connection's disconnect must not reach the new one.
TEST(ClientSocket, ALateEventOfTheOldConnectionDoesNotReachTheNewOne)
{
    Peer first;
    Peer second;
    ClientSocket s;
    EventLog log(s);
    bool reopened = false;
    bool aWriteFailed = false;
    QObject::connect(&s, &ClientSocket::OnRead, [&] {
        if (reopened || s.Port() != first.port())
            return;
        for (int i = 0; i < 20 && !aWriteFailed; ++i)
            aWriteFailed = s.SendText("x\r\n") < 0;
        s.Close();
        s.setPort(second.port());
        s.Open();
        reopened = true;
    });
    s.setHost("127.0.0.1");
    s.setPort(first.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && first.conn; }));
    replyAndClose(first, "bye\r\n");
    ASSERT_TRUE(waitUntil([&] { return reopened && s.Active() && second.conn; }));
    EXPECT_TRUE(aWriteFailed) << "the writes were meant to hit the closed connection";

    // A round trip on the new connection lets every event of the old one run.
    ASSERT_EQ(s.SendText("ping\r\n"), 6);
    ASSERT_TRUE(waitUntil([&] { return second.received == "ping\r\n"; }));
    second.conn->write("pong\r\n");
    ASSERT_TRUE(waitUntil([&] { return log.received.find("pong\r\n") != std::string::npos; }));
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(std::count(log.events.begin(), log.events.end(), "disconnect"), 1) << "only the one Close raised";
    EXPECT_FALSE(log.has("error"));
}

namespace {

// Lets the event loop turn count times (a zero-time timer fires once a turn).
bool turnsPass(int count)
{
    int turns = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
    turn.start(0);
    return waitUntil([&] { return turns >= count; });
}

} // namespace

// A peer that writes far more than the reader takes: the socket holds at most its bound, the
// rest waits in the system; reading makes room and the rest follows.
TEST(ClientSocket, AnUnreadFloodStaysOutsideTheSocketsBoundedBuffer)
{
    Peer peer;
    ClientSocket s;
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));
    const std::size_t flood = 16u * 1024 * 1024;
    peer.conn->write(QByteArray(static_cast<qsizetype>(flood), 'f'));
    // Nothing reads: the socket fills up to its bound and stops there.
    ASSERT_TRUE(waitUntil([&] { return s.ReceiveLength() >= ClientSocket::ReadBufferSize; }));
    // The system keeps telling of the bytes waiting, turn after turn: the socket takes none.
    EXPECT_TRUE(turnsPass(10));
    EXPECT_LE(s.ReceiveLength(), ClientSocket::ReadBufferSize);
    std::size_t taken = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            taken += s.ReceiveText().size();
            return taken == flood;
        },
        20000));
}

// A handler that leaves bytes unread and asks to be called again gets OnRead on a later turn
// without new data, every byte before the disconnect, and no OnRead after a Close.
TEST(ClientSocket, ReadAgainCallsTheHandlerOnALaterTurnUntilEverythingIsRead)
{
    Peer peer;
    ClientSocket s;
    std::vector<std::string> events;
    std::string received;
    bool inHandler = false;
    bool closeAfterRead = false;
    QObject::connect(&s, &ClientSocket::OnRead, [&] {
        EXPECT_FALSE(inHandler);
        inHandler = true;
        char block[5];
        const int n = s.ReceiveBuf(block, sizeof block);
        received.append(block, static_cast<std::size_t>(std::max(n, 0)));
        events.push_back("read");
        if (s.ReceiveLength() > 0) {
            s.ReadAgain();
            s.ReadAgain(); // asked twice: still one more event
        }
        if (closeAfterRead)
            s.Close();
        inHandler = false;
    });
    QObject::connect(&s, &ClientSocket::OnDisconnect, [&] { events.push_back("disconnect"); });
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));

    peer.conn->write("0123456789abcdefghij");
    ASSERT_TRUE(waitUntil([&] { return received.size() == 20; }));
    EXPECT_EQ(received, "0123456789abcdefghij");
    EXPECT_EQ(std::count(events.begin(), events.end(), "read"), 4);

    const std::string last = "the last words before the close";
    replyAndClose(peer, last);
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "disconnect"; }));
    EXPECT_EQ(received, "0123456789abcdefghij" + last);

    // Closed from this side with bytes left: nothing more is read.
    Peer second;
    events.clear();
    received.clear();
    closeAfterRead = true;
    s.setPort(second.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && second.conn; }));
    second.conn->write("0123456789abcdefghij");
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    // The handler closed the socket in its first read; the read asked for after that would
    // come on a later turn, and the turns after it bring nothing.
    EXPECT_FALSE(s.Active());
    EXPECT_TRUE(turnsPass(10));
    EXPECT_EQ(received, "01234");
}

// Bytes that arrive while a handler's call on the next turn is queued do not bring a second
// OnRead in the same turn: the queued call reads them. Each handler call posts a marker before
// asking to be called again; the next call finds the marker run, so a turn has passed between.
TEST(ClientSocket, NewBytesWhileACallIsQueuedWaitForThatCall)
{
    Peer peer;
    ClientSocket s;
    std::string received;
    std::string sent;
    int reads = 0;
    int readsInTheSameTurn = 0;
    bool turnPassed = true;
    QObject::connect(&s, &ClientSocket::OnRead, [&] {
        ++reads;
        if (!turnPassed)
            ++readsInTheSameTurn;
        char block[4];
        const int n = s.ReceiveBuf(block, sizeof block);
        received.append(block, static_cast<std::size_t>(std::max(n, 0)));
        // More bytes on their way while the handler has not taken all: they reach the
        // socket before the queued call runs.
        if (sent.size() < 64) {
            const std::string more = "more" + std::to_string(sent.size());
            sent += more;
            peer.conn->write(more.data(), static_cast<qint64>(more.size()));
            peer.conn->flush();
        }
        turnPassed = false;
        QTimer::singleShot(0, [&] { turnPassed = true; });
        if (s.ReceiveLength() > 0 || received.size() < sent.size())
            s.ReadAgain();
    });
    s.setHost("127.0.0.1");
    s.setPort(peer.port());
    s.Open();
    ASSERT_TRUE(waitUntil([&] { return s.Active() && peer.conn; }));

    sent = "0123456789abcdefghij";
    peer.conn->write(sent.data(), static_cast<qint64>(sent.size()));
    ASSERT_TRUE(waitUntil([&] { return sent.size() >= 64 && received == sent; }));
    EXPECT_GT(reads, 16);
    EXPECT_EQ(readsInTheSameTurn, 0);
}
