/*
 * Exercises the scripted test server with plain Qt sockets. A script of send, expect, stall and
 * drop steps runs afresh on each connection. Each connection records its raw chunks, its
 * CRLF-split lines and which side closed it, and a line that differs from the expected one is kept
 * as failure text. A mode set between connects makes the same port refuse, drop, stall, serve or
 * leave a connect unanswered.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <QTcpSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "support/fake_im_server.h"
#include "support/wait.h"

using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

// Client keeps its state in plain fields set from socket signals, so the tests poll them with
// waitUntil instead of blocking on the socket.
struct Client {
    explicit Client(int port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll().toStdString(); });
        QObject::connect(&socket, &QTcpSocket::connected, [this] { connected = true; });
        QObject::connect(&socket, &QTcpSocket::disconnected, [this] { closed = true; });
        // Only a refused connection is flagged; any other socket error leaves every flag unset.
        QObject::connect(&socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
            if (e == QAbstractSocket::ConnectionRefusedError)
                refused = true;
        });
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    void write(const std::string& s)
    {
        socket.write(s.data(), static_cast<qint64>(s.size()));
        socket.flush();
    }

    QTcpSocket socket;
    std::string received;
    bool connected = false;
    bool closed = false;
    bool refused = false;
};

// A connection request of this process is still unanswered and the system has sent it again.
// (Qt gives a socket's descriptor only once it is connected, and the system gives no peer
// before then: the test's one unanswered request is found among the process's descriptors.)
bool requestResent()
{
    // Each name under /proc/self/fd is a descriptor number. getsockopt with TCP_INFO fails on
    // descriptors that are not TCP sockets, so only sockets are checked for a SYN_SENT state with
    // at least one retransmission.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        tcp_info info{};
        socklen_t size = sizeof info;
        const int fd = std::stoi(entry.path().filename().string());
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_SYN_SENT
            && info.tcpi_total_retrans > 0)
            return true;
    }
    return false;
}

} // namespace

TEST(FakeImServer, RunsItsScriptAndRecordsWhatTheClientWrote)
{
    FakeImServer server;
    // The script ends by closing the connection, which the client sees as closed and the server
    // records as closedByServer.
    server.send("HELLO 1:x").expect("ONE 1:a").expect("TWO 1:b").send("BYE 1:").drop();
    Client client(server.port());
    ASSERT_TRUE(waitUntil([&] { return client.received == "HELLO 1:x\r\n"; }));
    EXPECT_FALSE(server.scriptDone());

    // The write stops two bytes into the second line, so one complete line is recorded and the
    // script waits at its second expect until the rest arrives.
    client.write("ONE 1:a\r\nTW");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 1; }));
    EXPECT_FALSE(server.scriptDone()) << "half a line is not a line";
    client.write("O 1:b\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.closed; }));
    EXPECT_EQ(client.received, "HELLO 1:x\r\nBYE 1:\r\n");
    EXPECT_TRUE(server.scriptDone());
    EXPECT_TRUE(server.failures().empty());
    EXPECT_EQ(server.last().received, "ONE 1:a\r\nTWO 1:b\r\n");
    EXPECT_EQ(server.last().lines, (std::vector<std::string>{"ONE 1:a", "TWO 1:b"}));
    // Chunks keep each read as it arrived, so the split inside TWO shows here while lines joins
    // it.
    EXPECT_EQ(server.last().chunks, (std::vector<std::string>{"ONE 1:a\r\nTW", "O 1:b\r\n"}));
    EXPECT_TRUE(server.last().closedByServer);
    EXPECT_FALSE(server.last().closedByClient);
}

TEST(FakeImServer, RecordsALineThatDiffersByOneByte)
{
    FakeImServer server;
    server.expect("AUTH 0 me:abc").send("AUTH 1 1:me");
    Client client(server.port());
    ASSERT_TRUE(waitUntil([&] { return client.connected; }));
    // The trailing blank makes the line differ by one byte; the failure is recorded and the script
    // still sends its answer, which the wait relies on.
    client.write("AUTH 0 me:abc \r\n");
    ASSERT_TRUE(waitUntil([&] { return !client.received.empty(); }));
    ASSERT_EQ(server.failures().size(), 1u);
    EXPECT_EQ(server.failures()[0], "expected <AUTH 0 me:abc> got <AUTH 0 me:abc >");
}

TEST(FakeImServer, EveryConnectionRunsTheScriptFromItsStart)
{
    FakeImServer server;
    server.send("A 0:");
    Client first(server.port());
    ASSERT_TRUE(waitUntil([&] { return first.received == "A 0:\r\n"; }));
    Client second(server.port());
    ASSERT_TRUE(waitUntil([&] { return second.received == "A 0:\r\n"; }));
    EXPECT_EQ(server.connectionCount(), 2);
    second.socket.close();
    // connection(1) is the second client's record; the first connection stays open.
    EXPECT_TRUE(waitUntil([&] { return server.connection(1).closedByClient; }));
    EXPECT_FALSE(server.connection(0).closedByClient);
}

TEST(FakeImServer, RefusesDropsOrStalls)
{
    FakeImServer server;
    server.send("A 0:");
    const int port = server.port();

    server.setMode(FakeImServer::Mode::Refuse);
    Client refused(port);
    ASSERT_TRUE(waitUntil([&] { return refused.refused; }));
    // A refused connect is not counted, but the dropped one below is, which is why the stalled one
    // makes two.
    EXPECT_EQ(server.connectionCount(), 0);

    server.setMode(FakeImServer::Mode::Drop);
    EXPECT_EQ(server.port(), port);
    Client dropped(port);
    ASSERT_TRUE(waitUntil([&] { return dropped.closed; }));
    EXPECT_TRUE(dropped.received.empty());

    server.setMode(FakeImServer::Mode::Stall);
    Client stalled(port);
    ASSERT_TRUE(waitUntil([&] { return stalled.connected && server.connectionCount() == 2; }));
    stalled.write("X 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 1; }));
    EXPECT_TRUE(stalled.received.empty());
    EXPECT_FALSE(stalled.closed);

    // sendNow writes outside the script, and closeConnection then ends the stalled connection from
    // the server's side.
    server.sendNow("LATE 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return stalled.received == "LATE 0:\r\n"; }));
    server.closeConnection();
    EXPECT_TRUE(waitUntil([&] { return stalled.closed; }));
}

TEST(FakeImServer, AStallStepEndsTheScriptButKeepsRecording)
{
    FakeImServer server;
    // The send after stall never runs.
    server.send("A 0:").stall().send("NEVER 0:");
    Client client(server.port());
    ASSERT_TRUE(waitUntil([&] { return client.received == "A 0:\r\n"; }));
    client.write("B 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 1; }));
    EXPECT_TRUE(server.last().stalled);
    // A line the server writes now arrives behind anything the script wrote before it.
    server.sendNow("LATE 0:\r\n");
    // The 15 bytes are the 6 of "A 0:" with CRLF and the 9 of "LATE 0:" with CRLF.
    ASSERT_TRUE(waitUntil([&] { return client.received.size() >= 15; }));
    EXPECT_EQ(client.received, "A 0:\r\nLATE 0:\r\n");
}

TEST(FakeImServer, CanLeaveConnectsUnansweredAndServeAgainOnTheSamePort)
{
    FakeImServer server;
    server.send("A 0:");
    const int port = server.port();
    server.setMode(FakeImServer::Mode::NoAnswer);
    Client waiting(port);
    // The system sends the connection request again when no answer came to the first one.
    ASSERT_TRUE(waitUntil([&] { return requestResent(); }));
    EXPECT_FALSE(waiting.connected || waiting.refused || waiting.closed);
    EXPECT_EQ(waiting.socket.state(), QAbstractSocket::ConnectingState);

    // Switching back to Serve keeps the port, and a new connection gets the script from its start.
    server.setMode(FakeImServer::Mode::Serve);
    EXPECT_EQ(server.port(), port);
    Client served(port);
    ASSERT_TRUE(waitUntil([&] { return served.received == "A 0:\r\n"; }));
}
