// No transfer window stays stuck: a pushed file that cannot be created is refused with its
// reason at both ends; offers waiting for an answer end when the IM connection drops; a
// download or upload that moves no byte for 30 seconds (on the manual clock) ends with a
// status line.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>

#include "conversations/transfer/download_record.h"
#include "conversations/transfer/upload_frm.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

// Reads the progress cell of the first row, which the tests check after records() is already
// empty, so the row stays in the table once its record ends.
std::string progress(TransferClient& client)
{
    return client.downloads.cell(0, TDownloadFrm::ColProgress);
}

// Steps the manual clock past 30 seconds and runs the window's clock check (as its timer does)
// until done(). While bytes still move each step finds them moved and starts the count again, so
// it steps on, between turns of the event loop, until they stop.
bool afterStalling(TransferClient& client, const std::function<void()>& check, const std::function<bool()>& done)
{
    // Each poll moves the clock 31000 ms, more than the 30-second span on its own, so a single
    // pass with no new bytes is enough to end the transfer.
    return waitUntil([&] {
        client.clock.advance(31000);
        check();
        return done();
    });
}

} // namespace

// The save path points into folders that do not exist, so creating the file fails as soon as the
// push arrives.
TEST(StuckTransfer, APushedFileThatCannotBeCreatedIsRefusedWithItsReasonAtBothEnds)
{
    FakeImServer server;
    TransferClient client(&server);
    const std::string sig = transfertest::md5Of("abc");
    // The folder does not exist: the file cannot be made.
    const QString save = client.folder.file(QStringLiteral("missing/folder/x.txt"));
    // Host "0" and port 0 make the download wait for the sender to push rather than fetch; the
    // size 3 and the signature both come from "abc".
    client.downloads.StartDownload("0", "bob", sig, "x.txt", platform::ToUtf8(save), "k", 0, 3, 8192);
    RawPeer pusher;
    ASSERT_TRUE(pusher.connectTo(client.p2pPort()));
    // The signature and key k match the waiting download, which is what lets the listener give
    // this push to it.
    pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " x%2Etxt:k\r\n");
    EXPECT_TRUE(pusher.waitClosed());
    // A refusal is a PUTFILE reply with -1, then the reason after the colon; the connection is
    // then closed.
    EXPECT_TRUE(pusher.received.startsWith("PUTFILE 0 -1:Could not write the file: ")) << pusher.received.toStdString();
    EXPECT_TRUE(waitUntil([&] { return client.downloads.records().empty(); }));
    // rfind with position 0 returns 0 only when the cell starts with the prefix, so this checks
    // the start of the line and leaves the system's reason free.
    EXPECT_EQ(progress(client).rfind("Could not write to " + platform::ToUtf8(save) + ": ", 0), 0u) << progress(client);
    EXPECT_EQ(client.downloads.cell(0, TDownloadFrm::ColActive), "-");
}

TEST(StuckTransfer, ThePushersWindowShowsTheReceiversReasonAsText)
{
    struct Case {
        QByteArray reply;
        std::string status;
    };
    // Each reply is a refusal; the status shows "bob has terminated the transfer", followed by ":
    // " and the cleaned reason only when a reason was given.
    const Case cases[] = {
        {"PUTFILE 0 -1:Could not write the file: No space left on device\r\n",
         "bob has terminated the transfer: Could not write the file: No space left on device"},
        {"PUTFILE 0 -1:\r\n", "bob has terminated the transfer"},
        // Control characters go; cp1252 is read as such; a long reason is cut.
        {"PUTFILE 0 -1:a\x01\x1b[2Jb\x85\r\n", "bob has terminated the transfer: a[2Jb\xE2\x80\xA6"},
        {"PUTFILE 0 -1:" + QByteArray(5000, 'x') + "\r\n", "bob has terminated the transfer: " + std::string(200, 'x')},
    };
    for (const Case& c : cases) {
        FakeImServer server;
        TransferClient client(&server);
        const QString path = client.folder.file(QStringLiteral("p.bin"));
        transfertest::writeFile(path, "payload");
        TUploadFRM* window = client.offerUpload(path, "k");
        ListeningPeer receiver;
        // With a real address and port in ACCEPTFILE, the client connects out and pushes to the
        // listening peer.
        client.receive({"ACCEPTFILE s4 bob 127.0.0.1 " + std::to_string(receiver.port()) + " p%2Ebin:" + window->Signature});
        // Wait for the PUTFILE line before answering, so the reply arrives where the pusher
        // expects its answer.
        ASSERT_TRUE(receiver.waitLine());
        receiver.send(c.reply);
        EXPECT_TRUE(waitUntil([&] { return window->status() == c.status; })) << window->status();
    }
}

TEST(StuckTransfer, OffersWaitingForAnAnswerEndWhenTheImConnectionDrops)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("w.bin"));
    transfertest::writeFile(path, "waiting");
    TUploadFRM* waiting = client.offerUpload(path, "k");
    // The offer must still be waiting for an answer when the server connection goes, or this test
    // would prove nothing.
    ASSERT_EQ(waiting->status(), "Waiting for user to accept the file...");
    server.closeConnection();
    EXPECT_TRUE(waitUntil([&] { return waiting->status() == std::string("Canceled: the connection to the server was lost"); })) << waiting->status();
    // The window stays open once it is ended, and its cancel button now closes it.
    EXPECT_EQ(waiting->CancelButton->text(), QStringLiteral("Close"));
}

TEST(StuckTransfer, DownloadsThatMoveNoByteFor30SecondsEnd)
{
    enum class Stall { PushNeverComes, FetchNeverAnswered, PushStopsHalfway };
    struct Case {
        Stall stall;
        const char* name;
        const char* progress;
    };
    const Case cases[] = {
        {Stall::PushNeverComes, "push never comes", "Stopped: the sender did not answer"},
        {Stall::FetchNeverAnswered, "fetch never answered", "Stopped: the sender did not answer"},
        {Stall::PushStopsHalfway, "push stops halfway", "Stopped: no data for 30 seconds"},
    };
    for (const Case& c : cases) {
        FakeImServer server;
        TransferClient client(&server);
        const QByteArray bytes = transfertest::randomBytes(10000);
        const std::string sig = transfertest::md5Of(bytes);
        const QString save = client.folder.file(QStringLiteral("s.bin"));
        ListeningPeer sender;
        RawPeer pusher;
        const bool fetch = c.stall == Stall::FetchNeverAnswered;
        // A fetch connects to the listening sender; a push waits with host "0" and port 0, as in
        // the first test.
        client.downloads.StartDownload(fetch ? "127.0.0.1" : "0", "bob", sig, "s.bin", platform::ToUtf8(save), "k",
                                       fetch ? sender.port() : 0, bytes.size(), 8192);
        if (fetch) {
            // The fetch line arrives but is never answered, so no byte ever moves.
            ASSERT_TRUE(sender.waitLine()) << c.name;
        } else if (c.stall == Stall::PushStopsHalfway) {
            ASSERT_TRUE(pusher.connectTo(client.p2pPort()));
            // The hand-shake and half the file go out in one write; after that the pusher stays
            // silent without closing.
            pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " s%2Ebin:k\r\n" + bytes.left(5000));
            ASSERT_TRUE(waitUntil([&] {
                // The 5000 bytes must be counted before the clock moves, so the stall is measured
                // from after they arrived.
                return !client.downloads.records().empty() && client.downloads.records().front()->Received == 5000;
            })) << c.name;
        }
        // Not before the time is up.
        client.clock.advance(20000);
        client.downloads.ReadClockTimer(); // as its timer does
        EXPECT_EQ(client.downloads.records().size(), 1u) << c.name;
        EXPECT_TRUE(afterStalling(client, [&] { client.downloads.ReadClockTimer(); },
                                  [&] { return client.downloads.records().empty(); }))
            << c.name;
        EXPECT_EQ(progress(client), c.progress) << c.name;
        EXPECT_EQ(client.downloads.cell(0, TDownloadFrm::ColActive), "-") << c.name;
        // The partial or empty file is removed when the download stops.
        EXPECT_FALSE(QFile::exists(save)) << c.name;
        if (fetch) {
            // The client itself closes its connection to the silent sender.
            EXPECT_TRUE(waitUntil([&] { return sender.socket->state() == QAbstractSocket::UnconnectedState; }));
        }
        if (c.stall == Stall::PushStopsHalfway) {
            EXPECT_TRUE(pusher.waitClosed()) << c.name;
        }
    }
}

TEST(StuckTransfer, UploadsThatMoveNoByteFor30SecondsEnd)
{
    enum class Stall { FetchNeverComes, ReceiverStopsReading };
    for (const Stall stall : {Stall::FetchNeverComes, Stall::ReceiverStopsReading}) {
        FakeImServer server;
        TransferClient client(&server);
        const QString path = client.folder.file(QStringLiteral("u.bin"));
        transfertest::writeFile(path, transfertest::randomBytes(1000));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // At 32 MiB the file is far larger than the socket buffers hold, so a receiver that
            // stops reading really holds the sender back.
            ASSERT_TRUE(file.resize(32 * 1024 * 1024));
        }
        TUploadFRM* window = client.offerUpload(path, "k");
        // Address 0 and port 0 leave the receiver to fetch from this side's listener; in the
        // FetchNeverComes case nothing ever connects.
        client.receive({"ACCEPTFILE s4 bob 0 0 u%2Ebin:" + window->Signature});
        ASSERT_TRUE(waitUntil([&] { return window->status() == "Starting transfer..."; }));
        RawPeer receiver;
        if (stall == Stall::ReceiverStopsReading) {
            ASSERT_TRUE(receiver.connectTo(client.p2pPort()));
            receiver.send(QByteArray::fromStdString("GETFILE 0 bob " + window->Signature + " u%2Ebin:k\r\n"));
            ASSERT_TRUE(receiver.waitFor(14));
            // Dropping the readyRead handlers stops RawPeer from draining the socket; together
            // with the 16 KiB read buffer, the kernel buffers fill and writing stalls.
            QObject::disconnect(&receiver.socket, &QTcpSocket::readyRead, nullptr, nullptr);
            receiver.socket.setReadBufferSize(16 * 1024);
            receiver.send("0");
            ASSERT_TRUE(waitUntil([&] { return window->status() == "Upload Started."; }));
        }
        // UpdateTimerTimer is the upload window's clock check, run here by hand as its timer
        // would.
        EXPECT_TRUE(afterStalling(client, [&] { window->UpdateTimerTimer(); },
                                  [&] { return window->status() == std::string("Stopped: no data moved for 30 seconds"); }))
            << window->status();
        // Stopping also removes the connection from the peer table.
        EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
        if (stall == Stall::ReceiverStopsReading) {
            EXPECT_TRUE(waitUntil([&] {
                // Draining the last bytes lets the close arrive and be seen.
                receiver.socket.readAll();
                return receiver.socket.state() == QAbstractSocket::UnconnectedState;
            }));
        }
        EXPECT_EQ(window->status(), "Stopped: no data moved for 30 seconds");
    }
}
