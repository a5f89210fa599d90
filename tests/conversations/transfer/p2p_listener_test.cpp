// The peer listener against hostile peers on real sockets: a stream of empty lines neither
// freezes the window (a probe on the user-interface thread) nor outlives the hand-shake time;
// idle connections cannot lock a real peer out; an accepted GETFILE that never sends its
// offset is closed at the hand-shake time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "conversations/transfer/upload_frm.h"
#include "transfer_client.h"

using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

// Measures the longest time the user-interface thread went without running its timers.
struct UiProbe {
    UiProbe()
    {
        clock.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            longest = std::max(longest, now - last);
            last = now;
            ++turns;
        });
        timer.start();
    }
    QElapsedTimer clock;
    QTimer timer;
    qint64 last = 0;
    qint64 longest = 0;
    int turns = 0;
};

} // namespace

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
        constexpr int HandshakeMs = 1500;
        client.p2p.setHandshakeTimeoutMs(HandshakeMs);
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        QByteArray chunk;
        while (chunk.size() < 64 * 1024)
            chunk += c.unit;
        UiProbe probe;
        QElapsedTimer since;
        since.start();
        // The peer writes as fast as the connection takes it.
        while (peer.socket.state() == QAbstractSocket::ConnectedState && since.elapsed() < 4 * HandshakeMs) {
            if (peer.socket.bytesToWrite() < 256 * 1024)
                peer.socket.write(chunk);
            waitUntil([] { return false; }, 2);
        }
        const qint64 closedAfter = since.elapsed();
        EXPECT_EQ(peer.socket.state(), QAbstractSocket::UnconnectedState) << c.name;
        // The deadline holds however the bytes come; a frozen window would let them run on past it.
        EXPECT_LT(closedAfter, 3 * HandshakeMs) << c.name;
        // The window keeps running while the stream lasts: its 5 ms timer fires again and again
        // (a listener that handles the stream in one go lets it fire once or never). Counted in
        // turns, not milliseconds, so that a loaded machine does not fail it.
        EXPECT_GE(probe.turns, 30) << c.name << ": the window ran " << probe.turns << " times in " << closedAfter
                                   << " ms, the longest wait " << probe.longest << " ms";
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
}

TEST(P2PListenerHostile, AnAcceptedGetFileWithoutItsOffsetEndsAtTheHandShakeTime)
{
    FakeImServer server;
    TransferClient client(&server);
    client.p2p.setHandshakeTimeoutMs(300);
    const QString path = client.folder.file(QStringLiteral("held.bin"));
    transfertest::writeFile(path, transfertest::randomBytes(5000));
    TUploadFRM* window = client.offerUpload(path, "k");
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send(QByteArray::fromStdString("GETFILE 0 bob " + window->Signature + " held%2Ebin:k\r\n"));
    ASSERT_TRUE(peer.waitFor(14));
    // No offset follows.
    EXPECT_TRUE(peer.waitClosed(3000));
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    EXPECT_EQ(window->status(), "Your transfer was canceled");
}
