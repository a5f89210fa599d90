// The peer connection table and its protocol against raw loopback peers: hand-shake lines and
// replies byte for byte, a served file (GETFILE), a pushed file (PUTFILE), refusals, and a
// listener that stays bounded whatever a peer sends.
#include <gtest/gtest.h>

#include <QDir>

#include "conversations/p2p/p2p_protocol.h"
#include "conversations/transfer/download_record.h"
#include "conversations/transfer/peer_file_verbs.h"
#include "conversations/transfer/send_file_pump.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "platform/dialogs.h"
#include "transfer_client.h"

using conversations::ParseP2PLine;
using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

std::string getFileLine(const std::string& user, const std::string& signature, const std::string& name,
                        const std::string& key)
{
    return "GETFILE 0 " + user + " " + signature + " " + core::EscapeField(name) + ":" + key + "\r\n";
}

} // namespace

TEST(P2PLine, IsCutByTheImLineRule)
{
    struct Case {
        const char* line;
        const char* command;
        const char* session;
        const char* params;
        const char* data;
        std::size_t paramCount;
    };
    const Case cases[] = {
        {"GETFILE 0 bob abc name%2Etxt:key", "GETFILE", "0", "bob abc name%2Etxt", "key", 3},
        {"GETFILE 0 1:", "GETFILE", "0", "1", "", 1},
        {"READYVOICE 0 0:", "READYVOICE", "0", "0", "", 1},
        {"PUTFILE 0 -1:", "PUTFILE", "0", "-1", "", 1},
        {"READYVOICE", "", "", "", "READYVOICE", 1},
        {"PUTFILE 0 a b c:k:with:colons", "PUTFILE", "0", "a b c", "k:with:colons", 3},
    };
    for (const Case& c : cases) {
        const core::TQuorvalePacket p = ParseP2PLine(c.line);
        EXPECT_EQ(p.Command, c.command) << c.line;
        EXPECT_EQ(p.Session, c.session) << c.line;
        EXPECT_EQ(p.Params, c.params) << c.line;
        EXPECT_EQ(p.Data, c.data) << c.line;
        EXPECT_EQ(p.ParamList.size(), c.paramCount) << c.line;
    }
}

TEST(P2PServe, AGetFileWithTheRightKeyIsServedFromTheOffsetAndCompletes)
{
    FakeImServer server;
    TransferClient client(&server);
    const QByteArray bytes = transfertest::randomBytes(3 * 8192 + 100);
    const QString path = client.folder.file(QStringLiteral("out/notes: draft.bin"));
    QDir().mkpath(client.folder.file(QStringLiteral("out")));
    transfertest::writeFile(path, bytes);
    TUploadFRM* window = client.offerUpload(path, "k3y");
    client.receive({"ACCEPTFILE s4 bob 0 0 " + core::EscapeField("notes: draft.bin") + ":" + window->Signature});
    ASSERT_TRUE(waitUntil([&] { return window->status() == "Starting transfer..."; }));

    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    // The hand-shake arrives in two pieces; nothing is answered before its CR LF. The second
    // piece goes once the listener holds the first, so an answer to the first alone would
    // reach the peer ahead of the answer to the line.
    const std::string line = getFileLine("bob", window->Signature, "notes: draft.bin", "k3y");
    peer.send(QByteArray::fromStdString(line.substr(0, 10)));
    ASSERT_TRUE(waitUntil([&] {
        return client.p2p.count() == 1 && client.p2p.links().front()->Protocol->LineBuffer == line.substr(0, 10);
    }));
    peer.send(QByteArray::fromStdString(line.substr(10)));
    ASSERT_TRUE(peer.waitFor(14));
    EXPECT_EQ(peer.received, "GETFILE 0 1:\r\n");
    EXPECT_EQ(window->status(), "Download started.");
    peer.received.clear();
    peer.send("0");
    ASSERT_TRUE(peer.waitFor(static_cast<int>(bytes.size())));
    EXPECT_EQ(peer.received, bytes);
    EXPECT_EQ(client.p2p.links().front()->UserName, "bob");
    peer.socket.disconnectFromHost();
    EXPECT_TRUE(waitUntil([&] { return window->status() == "Transfer completed"; }));
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    // The server's word of the acceptance, late, changes nothing.
    client.receive({"ACCEPTFILE s5 bob 0 0 " + core::EscapeField("notes: draft.bin") + ":" + window->Signature});
    client.serverRoundTrip();
    EXPECT_EQ(window->status(), "Transfer completed");
}

// Each change of a served file's link and of its upload window is one console line, in order.
TEST(P2PServe, EachStateChangeIsSaidOnTheConsole)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("a.txt"));
    transfertest::writeFile(path, "hello");
    TUploadFRM* window = client.offerUpload(path, "k3y");
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send(QByteArray::fromStdString(getFileLine("bob", window->Signature, "a.txt", "k3y")));
    ASSERT_TRUE(peer.waitFor(14));
    peer.send("0");
    ASSERT_TRUE(peer.waitFor(14 + 5));
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return window->status() == "Transfer completed"; }));
    const QString console = client.console.toPlainText();
    qsizetype at = 0;
    for (const char* line : {"*** Upload of a.txt to bob: preparing -> offered",
                             "*** Peer link: line mode -> awaiting offset",
                             "*** Upload of a.txt to bob: offered -> serving",
                             "*** Peer link: awaiting offset -> serving", "*** Peer link: serving -> closed",
                             "*** Upload of a.txt to bob: serving -> ended"}) {
        const qsizetype found = console.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << line << "\n" << console.toStdString();
        at = std::max(at, found);
    }
    EXPECT_EQ(window->state(), conversations::UploadState::Ended);
}

namespace {

// A client on a clock of its own serving bytes as "o.bin" to a raw peer whose GETFILE it has
// answered; the peer's answer is cleared, the start offset is the peer's to send.
struct Serving {
    explicit Serving(const QByteArray& bytes) : client(&server)
    {
        client.p2p.setClock(&client.clock);
        const QString path = client.folder.file(QStringLiteral("o.bin"));
        transfertest::writeFile(path, bytes);
        window = client.offerUpload(path, "k");
        EXPECT_TRUE(peer.connectTo(client.p2pPort()));
        peer.send(QByteArray::fromStdString(getFileLine("bob", window->Signature, "o.bin", "k")));
        EXPECT_TRUE(peer.waitFor(14));
        peer.received.clear();
    }
    FakeImServer server;
    TransferClient client;
    TUploadFRM* window = nullptr;
    RawPeer peer;
};

} // namespace

TEST(P2PServe, AStartOffsetInTwoReadsIsTakenWhole)
{
    const QByteArray bytes = transfertest::randomBytes(3000);
    Serving s(bytes);
    TransferClient& client = s.client;
    RawPeer& peer = s.peer;
    TUploadFRM* window = s.window;
    ASSERT_EQ(client.p2p.count(), 1);
    const auto* serving = dynamic_cast<const conversations::ServedFile*>(client.p2p.links().front()->Protocol->session());
    ASSERT_TRUE(serving);
    // The receiver's "1000" comes in two reads and without a line end, as receivers send it.
    peer.send("10");
    ASSERT_TRUE(waitUntil([&] { return serving->startOffset().text() == "10"; }));
    peer.send("00");
    ASSERT_TRUE(waitUntil([&] { return serving->startOffset().text() == "1000"; }));
    EXPECT_EQ(window->status(), "Download started.");
    // No more comes: after the settle time the offset is taken as it stands.
    client.clock.advance(conversations::ServedFile::OffsetSettleMs);
    ASSERT_TRUE(peer.waitFor(2000));
    EXPECT_EQ(peer.received, bytes.mid(1000));
    EXPECT_TRUE(waitUntil([&] { return window->status() == "Upload Started." || window->status() == "Transfer completed"; }));
}

TEST(P2PServe, AStartOffsetEndsAtItsLineEndOrIsRefused)
{
    struct Case {
        std::vector<QByteArray> pieces;
        int from; // -1: refused
    };
    const Case cases[] = {
        {{"2", "0\r\n"}, 20},
        {{" 7 \r\nmore"}, 7},
        {{"0\n"}, 0},
        // Hostile: not a number, past the end, digits that never stop.
        {{"1x"}, -1},
        {{"-5\r\n"}, -1},
        {{"99999\r\n"}, -1},
        {{QByteArray(4000, '1')}, -1},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = transfertest::randomBytes(100);
        Serving s(bytes);
        RawPeer& peer = s.peer;
        for (const QByteArray& piece : c.pieces)
            peer.send(piece);
        // The clock does not move: what is taken is taken at the line end (or refused at once).
        if (c.from < 0) {
            EXPECT_TRUE(peer.waitClosed()) << c.pieces.front().left(20).toStdString();
            EXPECT_TRUE(s.client.consoleHas("Peer connection closed: bad start offset"));
        } else {
            EXPECT_TRUE(peer.waitFor(static_cast<int>(bytes.size()) - c.from)) << c.pieces.front().toStdString();
            EXPECT_EQ(peer.received, bytes.mid(c.from)) << c.pieces.front().toStdString();
        }
    }
}

TEST(P2PServe, RefusalsAnswerTheirCodeAndClose)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("a.txt"));
    transfertest::writeFile(path, "hello");
    TUploadFRM* window = client.offerUpload(path, "k3y");
    const std::string sig = window->Signature;
    struct Case {
        std::string line;
        QByteArray reply;
    };
    const Case cases[] = {
        {getFileLine("bob", sig, "a.txt", "wrong"), "GETFILE 0 0:\r\n"},
        {getFileLine("bob", sig, "a.txt", ""), "GETFILE 0 0:\r\n"},
        {getFileLine("bob", sig, "b.txt", "k3y"), "GETFILE 0 -1:\r\n"},
        {getFileLine("carol", sig, "a.txt", "k3y"), "GETFILE 0 -1:\r\n"},
        {"GETFILE 0 bob " + sig + ":k3y\r\n", "GETFILE 0 -1:\r\n"},
        {"GETFILE 0 bob " + sig + " a%ZZ:k3y\r\n", "GETFILE 0 -1:\r\n"},
        {"PUTFILE 0 bob " + sig + " a%2Etxt:k3y\r\n", "PUTFILE 0 -1:\r\n"},
        {"GETVOICE 0 bob:k3y\r\n", "GETVOICE 0 -1:\r\n"},
    };
    for (const Case& c : cases) {
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        peer.send(QByteArray::fromStdString(c.line));
        EXPECT_TRUE(peer.waitClosed()) << c.line;
        EXPECT_EQ(peer.received, c.reply) << c.line;
    }
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    EXPECT_EQ(window->status(), "Waiting for user to accept the file...");
}

TEST(P2PServe, ClosingTheUploadWindowClosesTheConnectionItServes)
{
    FakeImServer server;
    TransferClient client(&server);
    const QByteArray bytes = transfertest::randomBytes(4 * 1024 * 1024);
    const QString path = client.folder.file(QStringLiteral("big.bin"));
    transfertest::writeFile(path, bytes);
    TUploadFRM* window = client.offerUpload(path, "k");
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send(QByteArray::fromStdString(getFileLine("bob", window->Signature, "big.bin", "k")));
    ASSERT_TRUE(peer.waitFor(14));
    // The peer reads nothing more, so the sender's queue fills and stays bounded.
    QObject::disconnect(&peer.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    peer.socket.setReadBufferSize(64 * 1024);
    peer.send("0");
    ASSERT_TRUE(waitUntil([&] { return window->status() == "Upload Started."; }));
    conversations::ServedFile* serving =
        conversations::FindP2PTransfer(client.p2p, "bob", window->FullPath, window->Signature);
    ASSERT_TRUE(serving);
    // The sender stops handing out blocks once its queue is full (or, were it unbounded, once
    // the whole file is queued).
    ASSERT_TRUE(waitUntil([&] {
        return serving->link().Socket->PendingWriteBytes() >= conversations::SendFilePump::MaxQueuedBytes
            || serving->stream().finished();
    }));
    EXPECT_LT(serving->stream().position(), bytes.size());
    // At most one block past the limit waits in the sender.
    EXPECT_LE(serving->link().Socket->PendingWriteBytes(), conversations::SendFilePump::MaxQueuedBytes + 65536);
    window->close();
    // The peer reads again and finds the end.
    peer.socket.setReadBufferSize(0);
    QObject::connect(&peer.socket, &QTcpSocket::readyRead, [&peer] { peer.socket.readAll(); });
    peer.socket.readAll();
    EXPECT_TRUE(peer.waitClosed(20000));
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0 && client.windows.uploads().empty(); }));
}

TEST(P2PPush, APushedFileIsWrittenFromTheBytesAfterTheHandShakeAndChecked)
{
    struct Case {
        QByteArray bytes;
        bool corrupt;
        const char* outcome;
    };
    const Case cases[] = {
        {transfertest::randomBytes(8192 * 3), false, "Completed"},
        {QByteArray(), false, "Completed"},
        {transfertest::randomBytes(70000, 3), true, conversations::TDownloadFrm::SignatureMismatchText},
        // The whole file and bytes past its end in the hand-shake's write.
        {transfertest::randomBytes(500, 4), false, "Completed"},
    };
    for (const Case& c : cases) {
        FakeImServer server;
        TransferClient client(&server);
        const std::string sig = transfertest::md5Of(c.bytes);
        const QString save = client.folder.file(QStringLiteral("in.bin"));
        client.downloads.StartDownload("0", "bob", sig, "in.bin", platform::ToUtf8(save), "key9", 0, c.bytes.size(), 8192);
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        QByteArray payload = c.bytes;
        if (c.corrupt)
            payload[100] = static_cast<char>(payload[100] ^ 1);
        // The first file bytes travel in the same write as the hand-shake line, and with a short
        // file the bytes past its end too; more than the announced size is never written.
        const QByteArray stream = payload + "extra bytes past the end";
        peer.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " in%2Ebin:key9\r\n" + stream.left(1000));
        ASSERT_TRUE(peer.waitFor(14));
        EXPECT_EQ(peer.received, "PUTFILE 0 1:\r\n");
        peer.send(stream.mid(1000));
        EXPECT_TRUE(peer.waitClosed());
        ASSERT_TRUE(waitUntil([&] { return client.downloads.records().empty(); }));
        EXPECT_EQ(client.downloads.cell(0, conversations::TDownloadFrm::ColProgress), c.outcome);
        EXPECT_EQ(client.downloads.cell(0, conversations::TDownloadFrm::ColActive), "-");
        // A file that does not match its signature is not kept.
        if (c.corrupt)
            EXPECT_FALSE(QFile::exists(save));
        else
            EXPECT_EQ(transfertest::readFile(save), payload);
    }
}

TEST(P2PPush, APushThatEndsAtHalfLeavesDownloadCanceled)
{
    FakeImServer server;
    TransferClient client(&server);
    const QByteArray bytes = transfertest::randomBytes(200000);
    const std::string sig = transfertest::md5Of(bytes);
    client.downloads.StartDownload("0", "bob", sig, "half.bin", platform::ToUtf8(client.folder.file("half.bin")), "k",
                                   0, bytes.size(), 8192);
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " half%2Ebin:k\r\n");
    ASSERT_TRUE(peer.waitFor(14));
    peer.send(bytes.left(100000));
    ASSERT_TRUE(waitUntil([&] { return !client.downloads.records().empty() && client.downloads.records().front()->Received == 100000; }));
    peer.socket.abort();
    ASSERT_TRUE(waitUntil([&] { return client.downloads.records().empty(); }));
    EXPECT_EQ(client.downloads.cell(0, conversations::TDownloadFrm::ColProgress), "Download canceled");
}

TEST(P2PListener, StaysBoundedAgainstFloodsManyConnectionsAndResets)
{
    FakeImServer server;
    TransferClient client(&server);
    platform::DialogScript dialogs;
    // A line that never ends.
    RawPeer flood;
    ASSERT_TRUE(flood.connectTo(client.p2pPort()));
    const QByteArray chunk(64 * 1024, 'A');
    for (int i = 0; i < 64 && flood.socket.state() == QAbstractSocket::ConnectedState; ++i) {
        flood.socket.write(chunk);
        waitUntil([&] { return flood.socket.bytesToWrite() == 0 || flood.socket.state() != QAbstractSocket::ConnectedState; }, 200);
    }
    EXPECT_TRUE(flood.waitClosed());
    EXPECT_TRUE(client.consoleHas("Peer connection closed: line too long"));

    // A hundred connections at once: at most 32 are kept.
    std::vector<std::unique_ptr<RawPeer>> peers;
    for (int i = 0; i < 100; ++i) {
        peers.push_back(std::make_unique<RawPeer>());
        peers.back()->socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(client.p2pPort()));
    }
    EXPECT_TRUE(waitUntil([&] {
        int closed = 0;
        for (const auto& p : peers)
            closed += p->socket.state() == QAbstractSocket::UnconnectedState;
        return closed >= 68;
    }));
    EXPECT_LE(client.p2p.count(), conversations::P2PConnections::MaxConnections);
    // Every connection resets: console lines, no box.
    for (const auto& p : peers)
        transfertest::resetNow(p->socket);
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_EQ(platform::OpenErrorBoxes(), 0);
}

TEST(P2PListener, AHandShakeThatDoesNotComeInTimeClosesTheConnection)
{
    FakeImServer server;
    TransferClient client(&server);
    client.p2p.setHandshakeTimeoutMs(100);
    RawPeer idle;
    ASSERT_TRUE(idle.connectTo(client.p2pPort()));
    EXPECT_TRUE(idle.waitClosed());
    EXPECT_TRUE(client.consoleHas("no hand-shake in time"));
    EXPECT_EQ(client.p2p.count(), 0);
}
