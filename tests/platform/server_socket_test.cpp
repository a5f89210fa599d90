/*
 * Drives ServerSocket over loopback with plain QTcpSocket peers and with ClientSocket, checking
 * the order of its events, its connection count and how it handles peers that vanish. ServerLog
 * hooks every signal before Open and records events in the order they arrive, so tests compare
 * sequences as well as counts. Socket events arrive asynchronously, so each step waits with
 * waitUntil for its condition. The last two tests cover a peer that writes and closes at once: the
 * disconnect must come after every line has been read, and only once, even when the read handler
 * closes the connection itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTcpServer>
#include <QTcpSocket>

#include "platform/client_socket.h"
#include "platform/server_socket.h"
#include "support/wait.h"

using platform::ClientSocket;
using platform::ServerClientSocket;
using platform::ServerSocket;
using testsupport::waitUntil;

namespace {

// Records the listener's events and what each connection sent.
struct ServerLog {
    explicit ServerLog(ServerSocket& s)
    {
        // OnClientConnect fires before OnAccept, as the first test's event list shows.
        QObject::connect(&s, &ServerSocket::OnClientConnect, [this](ServerClientSocket* c) {
            events.push_back("connect");
            clients.push_back(c);
        });
        QObject::connect(&s, &ServerSocket::OnAccept, [this](ServerClientSocket*) { events.push_back("accept"); });
        QObject::connect(&s, &ServerSocket::OnClientRead, [this](ServerClientSocket* c) {
            events.push_back("read");
            // Each read drains what ReceiveText has and appends it to that connection's text,
            // keyed by the connection pointer.
            received[c] += c->ReceiveText();
        });
        QObject::connect(&s, &ServerSocket::OnClientError,
            [this](ServerClientSocket*, platform::SocketErrorKind, int& code) {
                events.push_back("error");
                // Writes 0 into the code the signal passes by reference.
                code = 0;
            });
        QObject::connect(&s, &ServerSocket::OnClientDisconnect, [this](ServerClientSocket* c) {
            events.push_back("disconnect");
            gone.push_back(c);
        });
    }
    int count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }

    std::vector<std::string> events;
    std::vector<ServerClientSocket*> clients;
    std::vector<ServerClientSocket*> gone;
    std::map<ServerClientSocket*, std::string> received;
};

std::unique_ptr<QTcpSocket> connectTo(int port)
{
    auto c = std::make_unique<QTcpSocket>();
    // connectToHost returns at once; callers wait for the server side to see the connection.
    c->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
    return c;
}

} // namespace

TEST(ServerSocket, AcceptsReadsWritesAndSeesTheClientLeave)
{
    ServerSocket server;
    ServerLog log(server);
    server.setBindAddress("127.0.0.1");
    // Port 0 leaves the choice to the operating system; Port() then reports the port actually
    // bound.
    server.setPort(0);
    EXPECT_FALSE(server.Active());
    server.Open();
    ASSERT_TRUE(server.Active());
    ASSERT_NE(server.Port(), 0);

    auto client = connectTo(server.Port());
    ASSERT_TRUE(waitUntil([&] { return log.count("accept") == 1; }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"connect", "accept"}));
    EXPECT_EQ(server.ActiveConnections(), 1);
    ServerClientSocket* conn = log.clients.at(0);
    EXPECT_EQ(server.Connections(0), conn);
    EXPECT_EQ(conn->RemoteAddress(), "127.0.0.1");
    // The server side's remote port is the client's local port.
    EXPECT_EQ(conn->RemotePort(), client->localPort());

    client->write("FILE 1 2:abc\r\n");
    ASSERT_TRUE(waitUntil([&] { return log.received[conn] == "FILE 1 2:abc\r\n"; }));

    // SendText returns the number of bytes written: 4 here.
    EXPECT_EQ(conn->SendText("OK\r\n"), 4);
    ASSERT_TRUE(waitUntil([&] { return client->bytesAvailable() == 4; }));
    EXPECT_EQ(client->readAll(), QByteArray("OK\r\n"));

    client->close();
    ASSERT_TRUE(waitUntil([&] { return log.count("disconnect") == 1; }));
    EXPECT_EQ(log.gone.at(0), conn);
    EXPECT_EQ(server.ActiveConnections(), 0);
    EXPECT_EQ(log.count("error"), 0);
}

TEST(ServerSocket, ClosingOneConnectionOrTheListener)
{
    ServerSocket server;
    ServerLog log(server);
    server.setBindAddress("127.0.0.1");
    server.Open();
    auto a = connectTo(server.Port());
    auto b = connectTo(server.Port());
    ASSERT_TRUE(waitUntil([&] { return server.ActiveConnections() == 2; }));

    bool aClosed = false, bClosed = false;
    QObject::connect(a.get(), &QTcpSocket::disconnected, [&] { aClosed = true; });
    QObject::connect(b.get(), &QTcpSocket::disconnected, [&] { bClosed = true; });

    // Close raises the disconnect at once, since the count is checked with no wait. Which of a and
    // b became the first connection is not fixed, so either flag may be set.
    log.clients.at(0)->Close();
    EXPECT_EQ(server.ActiveConnections(), 1);
    EXPECT_EQ(log.count("disconnect"), 1);
    EXPECT_TRUE(waitUntil([&] { return aClosed || bClosed; }));

    // Closing the listener also closes the remaining connection, which brings the disconnect count
    // to 2.
    server.Close();
    EXPECT_FALSE(server.Active());
    EXPECT_EQ(server.ActiveConnections(), 0);
    EXPECT_EQ(log.count("disconnect"), 2);
    EXPECT_TRUE(waitUntil([&] { return aClosed && bClosed; }));

    // Port() still gives the old port after Close; a connection to it must now be refused.
    auto late = connectTo(server.Port());
    bool refused = false;
    QObject::connect(late.get(), &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError) { refused = true; });
    EXPECT_TRUE(waitUntil([&] { return refused; }));
}

TEST(ServerSocket, APortInUseCannotBeOpened)
{
    QTcpServer holder;
    // Holds the port on every IPv4 address, so the server's bind to that same port fails.
    ASSERT_TRUE(holder.listen(QHostAddress::AnyIPv4, 0));
    ServerSocket server;
    server.setPort(holder.serverPort());
    EXPECT_THROW(server.Open(), platform::ESocketError);
    EXPECT_FALSE(server.Active());
    // A failed Open keeps the configured port.
    EXPECT_EQ(server.Port(), holder.serverPort());
}

TEST(ServerSocket, TalksToTheClientSocket)
{
    ServerSocket server;
    ServerLog log(server);
    server.setBindAddress("127.0.0.1");
    server.Open();
    // Connected after ServerLog, so Qt runs the log's handler first, and received already holds
    // the new text here.
    QObject::connect(&server, &ServerSocket::OnClientRead, [&](ServerClientSocket* c) {
        // Echo what arrived, upper-cased by hand.
        std::string text = log.received[c];
        for (char& ch : text)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        log.received[c].clear();
        c->SendText(text);
    });

    ClientSocket client;
    std::string echoed;
    QObject::connect(&client, &ClientSocket::OnRead, [&] { echoed += client.ReceiveText(); });
    client.setHost("127.0.0.1");
    client.setPort(server.Port());
    client.Open();
    // Open is asynchronous; Active turns true only once the connection is made.
    ASSERT_TRUE(waitUntil([&] { return client.Active(); }));
    client.SendText("ping\r\n");
    ASSERT_TRUE(waitUntil([&] { return echoed == "PING\r\n"; }));
    client.Close();
    EXPECT_TRUE(waitUntil([&] { return log.count("disconnect") == 1; }));
}

// The peer writes its lines and closes at once. The read handler takes what arrived in small
// blocks and answers each line with several writes, which find the connection closed: the
// disconnect must come after every line, never inside the read handler.
TEST(ServerSocket, APeerThatWritesAndClosesAtOnceIsReadToTheEndBeforeTheDisconnect)
{
    ServerSocket server;
    server.setBindAddress("127.0.0.1");
    server.Open();
    std::vector<std::string> events;
    std::string pending;
    bool inRead = false;
    bool disconnectInsideRead = false;
    bool aWriteFailed = false;
    QObject::connect(&server, &ServerSocket::OnClientRead, [&](ServerClientSocket* c) {
        inRead = true;
        // The total is taken at the start. Reading 8 bytes at a time splits lines across blocks,
        // so pending carries a partial line between blocks.
        const int total = c->ReceiveLength();
        for (int read = 0; read < total;) {
            char block[8];
            const int n = c->ReceiveBuf(block, sizeof block);
            if (n <= 0)
                break;
            read += n;
            pending.append(block, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                events.push_back(pending.substr(0, end));
                pending.erase(0, end + 2);
                // Twenty writes per line to a peer that has already closed make at least one
                // SendText return a negative value.
                for (int i = 0; i < 20; ++i)
                    aWriteFailed |= c->SendText("OK\r\n") < 0;
            }
        }
        inRead = false;
    });
    QObject::connect(&server, &ServerSocket::OnClientDisconnect, [&](ServerClientSocket*) {
        // Set if the disconnect fires while the read handler is still running.
        disconnectInsideRead |= inRead;
        events.push_back("disconnect");
    });

    auto client = connectTo(server.Port());
    ASSERT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
    client->write("FILE 1 2:abc\r\nDATA 1 2:0123456789\r\nDONE 1:\r\n");
    // Flushing before close sends every line ahead of the close.
    client->flush();
    client->close();
    ASSERT_TRUE(waitUntil([&] { return !events.empty() && events.back() == "disconnect"; }));
    EXPECT_TRUE(aWriteFailed) << "the writes were meant to hit the closed connection";
    EXPECT_FALSE(disconnectInsideRead);
    EXPECT_EQ(events, (std::vector<std::string>{"FILE 1 2:abc", "DATA 1 2:0123456789", "DONE 1:", "disconnect"}));
    EXPECT_EQ(server.ActiveConnections(), 0);
}

// Closing the connection while its end is still to be delivered: one disconnect event only.
TEST(ServerSocket, ClosingAConnectionWhoseEndIsPendingRaisesOneDisconnect)
{
    ServerSocket server;
    ServerLog log(server);
    server.setBindAddress("127.0.0.1");
    server.Open();
    bool aWriteFailed = false;
    QObject::connect(&server, &ServerSocket::OnClientRead, [&](ServerClientSocket* c) {
        // Stops writing at the first failed send.
        for (int i = 0; i < 20 && !aWriteFailed; ++i)
            aWriteFailed = c->SendText("x\r\n") < 0;
        // Closes the connection from inside the read handler while the peer's own close is still
        // to be delivered.
        c->Close();
    });
    auto client = connectTo(server.Port());
    ASSERT_TRUE(waitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
    client->write("bye\r\n");
    client->flush();
    client->close();
    ASSERT_TRUE(waitUntil([&] { return log.count("disconnect") == 1; }));
    EXPECT_TRUE(aWriteFailed);
    // A round trip with a second client lets every pending event of the first one run.
    auto second = connectTo(server.Port());
    ASSERT_TRUE(waitUntil([&] { return server.ActiveConnections() == 1; }));
    EXPECT_EQ(log.count("disconnect"), 1);
    EXPECT_EQ(log.count("error"), 0);
}
