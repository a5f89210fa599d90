// The user-only message socket: one message per connection, bounded, delivered as it was sent;
// the socket file's mode, a stale file left behind, and a second listener.

#include "platform/copy_data.h"

#include "support/wait.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace platform;
using testsupport::waitForSignals;
using testsupport::waitUntil;

namespace {

// Each test gets a fresh temporary folder, so socket paths never clash between tests. dir is
// declared before path, so the folder exists when its file path is taken. spy comes after server
// and records every received signal in arrival order.
class CopyDataTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath("copydata");
    CopyDataServer server;
    QSignalSpy spy{&server, &CopyDataServer::received};

    // Returns the first argument of the i-th recorded received signal, which is the message bytes;
    // i must be below spy.count().
    QByteArray message(int i) const { return spy.at(i).at(0).toByteArray(); }

    // A client that writes and stays connected until the test closes it.
    std::unique_ptr<QLocalSocket> openClient(const QByteArray& bytes = {})
    {
        // The caller owns the socket, so the connection stays open until the pointer is destroyed
        // or the test disconnects it. An empty bytes argument connects without writing anything.
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        EXPECT_TRUE(socket->waitForConnected(2000));
        if (!bytes.isEmpty()) {
            socket->write(bytes);
            EXPECT_TRUE(socket->waitForBytesWritten(2000));
        }
        return socket;
    }
};

TEST_F(CopyDataTest, MessageArrivesAsSent)
{
    ASSERT_TRUE(server.listen(path));
    EXPECT_EQ(server.socketPath(), path);
    // Bytes pass untouched: the receiver decides what a NUL or a line break means.
    const QByteArray sent("CHSTATS:Out to lunch\r\nback\0soon\x01\xE9", 33);
    ASSERT_TRUE(sendCopyData(sent, path));
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_EQ(message(0), sent);
    // Once a message is delivered, its connection no longer counts as open on the server's side.
    EXPECT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
}

TEST_F(CopyDataTest, TwoConnectionsTwoMessages)
{
    ASSERT_TRUE(server.listen(path));
    ASSERT_TRUE(sendCopyData("CHSTATS:one", path));
    ASSERT_TRUE(sendCopyData("CHSTATS:two", path));
    ASSERT_TRUE(waitForSignals(spy, 2));
    EXPECT_EQ(message(0), "CHSTATS:one");
    EXPECT_EQ(message(1), "CHSTATS:two");
}

// A message is the whole of what a connection sent, whatever the pieces it was written in.
TEST_F(CopyDataTest, MessageEndsWhenTheConnectionCloses)
{
    ASSERT_TRUE(server.listen(path));
    auto client = openClient("CHSTATS:");
    // Waiting until the server counts the connection shows it was accepted before the second
    // write, so both writes belong to one connection.
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    client->write("Away");
    ASSERT_TRUE(client->waitForBytesWritten(2000));
    // No signal yet: the server holds the bytes until the client closes, since a pause looks the
    // same as an ended message.
    EXPECT_EQ(spy.count(), 0);
    client->disconnectFromServer();
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_EQ(message(0), "CHSTATS:Away");
}

TEST_F(CopyDataTest, SizeBound)
{
    ASSERT_TRUE(server.listen(path));
    struct Case {
        qint64 size;
        bool delivered;
    };
    // These cases sit at the limits of the size bound: an empty message is dropped, 1 byte and
    // exactly MaxCopyDataBytes are delivered, and one byte over or far over is dropped.
    const Case cases[] = {{0, false}, {1, true}, {MaxCopyDataBytes, true},
                          {MaxCopyDataBytes + 1, false}, {100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Clearing the spy on each pass means the checks below see only this case's signals.
        spy.clear();
        const QByteArray bytes(c.size, 'x');
        // Sent raw, so the server's own bound is what is tested.
        auto client = openClient(bytes);
        client->disconnectFromServer();
        // A known message after it shows the first was handled.
        ASSERT_TRUE(sendCopyData("end", path));
        ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0 && spy.count() >= 1; }));
        QByteArrayList got;
        for (int i = 0; i < spy.count(); ++i)
            got << message(i);
        EXPECT_EQ(got.contains(bytes), c.delivered);
        // A delivered case yields two messages, its bytes and "end"; a dropped case yields only
        // "end". So a dropped message must emit nothing at all.
        EXPECT_EQ(got.size(), c.delivered ? 2 : 1);
    }
    // The sender refuses what the server would drop.
    EXPECT_TRUE(sendCopyData(QByteArray(MaxCopyDataBytes, 'y'), path));
    EXPECT_FALSE(sendCopyData(QByteArray(MaxCopyDataBytes + 1, 'y'), path));
}

TEST_F(CopyDataTest, SocketIsForItsUserOnly)
{
    ASSERT_TRUE(server.listen(path));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Masking with 07777 compares all the permission bits: read and write for the owner only,
    // nothing for group or others, and no setuid, setgid or sticky bit.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A socket file left by a program that ended without removing it.
TEST_F(CopyDataTest, StaleSocketIsReplaced)
{
    // Binding a socket and closing it without unlinking leaves a socket file that no process
    // listens on.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // The name plus its terminating zero must fit in sun_path; addr was zero-filled, so the byte
    // after the copied name is already the terminator.
    ASSERT_LT(static_cast<std::size_t>(name.size()), sizeof(addr.sun_path));
    std::memcpy(addr.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));
    // Nothing accepts at the stale file, so sending fails.
    EXPECT_FALSE(sendCopyData("nobody", path));

    // listen still succeeds over the stale file, and the new socket receives messages.
    ASSERT_TRUE(server.listen(path));
    ASSERT_TRUE(sendCopyData("CHSTATS:again", path));
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_EQ(message(0), "CHSTATS:again");
}

TEST_F(CopyDataTest, SecondListenerIsRefused)
{
    ASSERT_TRUE(server.listen(path));
    CopyDataServer second;
    QSignalSpy secondSpy(&second, &CopyDataServer::received);
    // A live listener already holds the path, so the second listen fails and the first one keeps
    // working; only the first spy sees the message.
    EXPECT_FALSE(second.listen(path));
    EXPECT_FALSE(second.isListening());
    ASSERT_TRUE(sendCopyData("first", path));
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_EQ(secondSpy.count(), 0);
}

TEST_F(CopyDataTest, SomethingElseAtThePathIsLeftAlone)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // When a regular file sits at the path, listen fails and the file's contents stay as written.
    EXPECT_FALSE(server.listen(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

TEST_F(CopyDataTest, IdleConnectionIsDropped)
{
    // With a 50 ms idle timeout, a client that sends part of a message and never closes is dropped
    // by the server, and its partial bytes emit no message.
    server.setIdleTimeout(50);
    ASSERT_TRUE(server.listen(path));
    auto client = openClient("CHSTATS:half");
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return client->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(CopyDataTest, ConnectionsBeyondTheLimitAreRefused)
{
    // With a limit of two, the server disconnects the third client, while the first two stay open
    // and can still deliver.
    server.setMaxConnections(2);
    ASSERT_TRUE(server.listen(path));
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(openClient());
    ASSERT_TRUE(waitUntil([&] { return clients[2]->state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(server.openConnections(), 2);
    clients[0]->write("CHSTATS:kept");
    clients[0]->disconnectFromServer();
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_EQ(message(0), "CHSTATS:kept");
}

TEST_F(CopyDataTest, CloseRemovesTheSocket)
{
    ASSERT_TRUE(server.listen(path));
    auto client = openClient("CHSTATS:cut");
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 1; }));
    // close ends open connections without emitting what they had sent so far, and removes the
    // socket file so later sends fail.
    server.close();
    EXPECT_FALSE(server.isListening());
    EXPECT_EQ(server.openConnections(), 0);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(sendCopyData("late", path));
    EXPECT_EQ(spy.count(), 0);
}

TEST(CopyDataPath, InTheRuntimeFolder)
{
    // copyDataSocketPath, and listen and sendCopyData called without a path, all use a fixed name
    // inside XDG_RUNTIME_DIR.
    const QString runtime = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    ASSERT_FALSE(runtime.isEmpty()); // set by the test launcher
    EXPECT_EQ(copyDataSocketPath(), runtime + "/quorvale-copydata");
    CopyDataServer server;
    ASSERT_TRUE(server.listen());
    QSignalSpy spy(&server, &CopyDataServer::received);
    ASSERT_TRUE(sendCopyData("CHSTATS:default"));
    ASSERT_TRUE(waitForSignals(spy, 1));
}

} // namespace
