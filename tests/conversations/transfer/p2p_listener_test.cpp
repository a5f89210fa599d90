// The peer listener against hostile peers on real sockets: a stream of empty lines neither
// freezes the window (a probe on the user-interface thread) nor outlives the hand-shake time;
// idle connections cannot lock a real peer out; an accepted GETFILE that never sends its
// offset is closed at the hand-shake time.
#include <gtest/gtest.h>

#include <QTimer>

#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/transfer/upload_frm.h"
#include "platform/clock.h"
#include "platform/server_socket.h"
#include "transfer_client.h"

using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

// Counts the turns of the event loop during which the listener's connection still had bytes
// waiting: a listener that takes the stream a bounded slice at a time leaves some for later
// turns, one that swallows all it is given never does.
struct UiProbe {
    explicit UiProbe(const conversations::P2PConnections& table)
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, &table] {
            if (table.count() == 1 && table.links().front()->Protocol->Socket->ReceiveLength() > 0)
                ++turnsWithBytesWaiting;
        });
        timer.start();
    }
    QTimer timer;
    int turnsWithBytesWaiting = 0;
};

} // namespace

// The hand-shake deadline is counted on a clock the test moves: the stream lasts as long as it
// takes the window to turn many times, however loaded the machine, and the deadline then ends
// it from within the reads (the deadline's timer is an hour away).
TEST(P2PListenerHostile, LineStreamsNeitherFreezeTheWindowNorOutliveTheHandShakeTime)
{
    struct Case {
        const char* name;
        QByteArray unit; // repeated without end
    };
    const Case cases[] = {
        {"empty lines", "\r\n"},
        {"lines that are not hand-shakes", "NOTHING 0 x:y\r\n"},
        {"a lone CR and LF", "\r\r\n\n"},
    };
    for (const Case& c : cases) {
        FakeImServer server;
        TransferClient client(&server);
        platform::ManualClock clock;
        client.p2p.setClock(&clock);
        constexpr int HandshakeMs = 3600 * 1000;
        client.p2p.setHandshakeTimeoutMs(HandshakeMs);
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += c.unit;
        // The peer writes as fast as the connection takes it.
        auto stream = [&] {
            if (peer.socket.state() == QAbstractSocket::ConnectedState && peer.socket.bytesToWrite() < 256 * 1024)
                peer.socket.write(chunk);
        };
        UiProbe probe(client.p2p);
        // The window keeps turning while the stream lasts, with the stream still waiting.
        EXPECT_TRUE(waitUntil([&] {
            stream();
            return probe.turnsWithBytesWaiting >= 30;
        })) << c.name << ": " << probe.turnsWithBytesWaiting << " turns with the stream waiting";
        EXPECT_EQ(peer.socket.state(), QAbstractSocket::ConnectedState) << c.name << ": closed before its time";
        clock.advance(HandshakeMs);
        EXPECT_TRUE(waitUntil([&] {
            stream();
            return peer.socket.state() == QAbstractSocket::UnconnectedState;
        })) << c.name;
        EXPECT_TRUE(client.consoleHas("no hand-shake in time")) << c.name;
        EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; })) << c.name;
    }
}

TEST(P2PListenerHostile, IdleConnectionsMakeRoomForARealPeer)
{
    FakeImServer server;
    TransferClient client(&server);
    const QByteArray bytes = transfertest::randomBytes(20000);
    const QString path = client.folder.file(QStringLiteral("real.bin"));
    transfertest::writeFile(path, bytes);
    TUploadFRM* window = client.offerUpload(path, "k");
    // A transfer under way since before the idle ones came keeps its place: it is the oldest
    // connection, but its hand-shake is done (its file is sent and waits for the peer's close).
    const QByteArray heldBytes = transfertest::randomBytes(5000);
    const QString heldPath = client.folder.file(QStringLiteral("held.bin"));
    transfertest::writeFile(heldPath, heldBytes);
    TUploadFRM* heldWindow = client.offerUpload(heldPath, "h");
    RawPeer active;
    ASSERT_TRUE(active.connectTo(client.p2pPort()));
    active.send(QByteArray::fromStdString("GETFILE 0 bob " + heldWindow->Signature + " held%2Ebin:h\r\n"));
    ASSERT_TRUE(active.waitFor(14));
    active.received.clear();
    active.send("0");
    ASSERT_TRUE(active.waitFor(static_cast<int>(heldBytes.size())));
    std::vector<std::unique_ptr<RawPeer>> idle;
    for (int i = 0; i < 40; ++i) {
        idle.push_back(std::make_unique<RawPeer>());
        ASSERT_TRUE(idle.back()->connectTo(client.p2pPort()));
    }
    ASSERT_TRUE(waitUntil([&] { return client.p2p.count() == conversations::P2PConnections::MaxConnections; }));
    RawPeer real;
    ASSERT_TRUE(real.connectTo(client.p2pPort()));
    real.send(QByteArray::fromStdString("GETFILE 0 bob " + window->Signature + " real%2Ebin:k\r\n"));
    ASSERT_TRUE(real.waitFor(14));
    EXPECT_EQ(real.received.left(14), "GETFILE 0 1:\r\n");
    real.received.clear();
    real.send("0");
    ASSERT_TRUE(real.waitFor(static_cast<int>(bytes.size())));
    EXPECT_EQ(real.received, bytes);
    EXPECT_LE(client.p2p.count(), conversations::P2PConnections::MaxConnections);
    // The oldest idle ones made room; the newest are still there.
    EXPECT_EQ(idle.front()->socket.state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(idle.back()->socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(active.socket.state(), QAbstractSocket::ConnectedState) << "the transfer under way lost its place";
    EXPECT_EQ(active.received, heldBytes);
}

TEST(P2PListenerHostile, AnAcceptedGetFileWithoutItsOffsetEndsAtTheHandShakeTime)
{
    FakeImServer server;
    TransferClient client(&server);
    client.p2p.setClock(&client.clock);
    client.p2p.setHandshakeTimeoutMs(300);
    const QString path = client.folder.file(QStringLiteral("held.bin"));
    transfertest::writeFile(path, transfertest::randomBytes(5000));
    TUploadFRM* window = client.offerUpload(path, "k");
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send(QByteArray::fromStdString("GETFILE 0 bob " + window->Signature + " held%2Ebin:k\r\n"));
    ASSERT_TRUE(peer.waitFor(14));
    // No offset follows; the hand-shake time passes (its timer ends the silent connection).
    client.clock.advance(300);
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    // Nobody canceled anything: the window says the connection timed out.
    EXPECT_EQ(window->status(), "Connection timed out.");
}
