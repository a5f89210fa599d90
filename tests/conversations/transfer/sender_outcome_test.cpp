// What the sender says at the end, against raw receivers on real sockets: "completed" only
// when the receiver took every byte and closed in order; a reset, an early close or a file that
// shrinks while it is sent is a failure. Served files (GETFILE on this side's listener) and
// pushed files (PUTFILE to the receiver) alike.
#include <gtest/gtest.h>

#include <QDir>

#include "conversations/transfer/upload_frm.h"
#include "transfer_client.h"

using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::TransferClient;

namespace {

constexpr int FileBytes = 100000;

enum class Receiver { TakesAllAndCloses, Takes16AndResets, TakesAllAndResets, ClosesAtHalf, FileShrinks };

struct Case {
    Receiver receiver;
    const char* name;
    bool completed;
};

const Case kCases[] = {
    {Receiver::TakesAllAndCloses, "takes every byte and closes", true},
    {Receiver::Takes16AndResets, "takes 16 bytes and resets", false},
    {Receiver::TakesAllAndResets, "takes every byte and resets", false},
    {Receiver::ClosesAtHalf, "closes at half", false},
    {Receiver::FileShrinks, "the file shrinks while it is sent", false},
};

// FileBytes of random bytes; or, large, 32 MiB (far more than the connection holds).
void writePayload(const QString& path, bool large)
{
    transfertest::writeFile(path, transfertest::randomBytes(FileBytes));
    if (large) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(32 * 1024 * 1024));
    }
}

// Plays the receiver on socket, which has had its "1" (and, served, sent its offset); file
// bytes follow. Returns once the receiver has ended its side.
void playReceiver(const Case& c, QTcpSocket& socket, QByteArray& received, const QString& path)
{
    if (c.receiver == Receiver::FileShrinks) {
        // Once the first bytes are here, cut the file short under the sender; then read on.
        ASSERT_TRUE(waitUntil([&] {
            received += socket.readAll();
            return !received.isEmpty();
        }));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.resize(1000);
        file.close();
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&socket] { socket.readAll(); });
        socket.readAll();
        return; // the sender must end by itself
    }
    const int want = c.receiver == Receiver::Takes16AndResets ? 16
        : c.receiver == Receiver::ClosesAtHalf                ? FileBytes / 2
                                                              : FileBytes;
    ASSERT_TRUE(waitUntil([&] {
        received += socket.read(want - received.size());
        return received.size() >= want;
    })) << c.name;
    if (c.receiver == Receiver::TakesAllAndCloses) {
        // An orderly end with nothing left unread (else the system resets).
        received += socket.readAll();
        socket.disconnectFromHost();
    } else if (c.receiver == Receiver::ClosesAtHalf) {
        socket.disconnectFromHost();
    } else {
        transfertest::resetNow(socket);
    }
}

// A client whose upload window has offered a payload to bob, for one case.
struct Sender {
    explicit Sender(const Case& c)
        : client(&server),
          // A file that shrinks is read in more than one piece; one closed at half is larger than
          // what the connection holds.
          large(c.receiver == Receiver::FileShrinks || c.receiver == Receiver::ClosesAtHalf),
          path(client.folder.file(QStringLiteral("payload.bin")))
    {
        writePayload(path, large);
        window = client.offerUpload(path, "k");
    }

    // The receiver's socket reads in small pieces where the file is large.
    void limitReads(QTcpSocket& socket) const { socket.setReadBufferSize(large ? 16 * 1024 : 0); }

    // Plays the receiver on socket, then checks the status the window ends with: completed, or
    // canceled, in this side's words; a receiver whose file shrank learns it too.
    void expectOutcome(const Case& c, QTcpSocket& socket, const std::string& completed, const std::string& canceled)
    {
        QByteArray received;
        playReceiver(c, socket, received, path);
        const std::string expected = c.completed ? completed
            : c.receiver == Receiver::FileShrinks ? "Could not read the file to its end: it changed while it was sent"
                                                  : canceled;
        EXPECT_TRUE(waitUntil([&] { return window->status() == expected; }, 10000)) << c.name << ": " << window->status();
        if (c.receiver == Receiver::FileShrinks) {
            EXPECT_TRUE(waitUntil([&] {
                socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            })) << c.name;
        }
    }

    FakeImServer server;
    TransferClient client;
    bool large;
    QString path;
    TUploadFRM* window = nullptr;
};

} // namespace

TEST(SenderOutcome, AServedFileIsCompleteOnlyWhenTheReceiverClosedInOrderAfterEveryByte)
{
    for (const Case& c : kCases) {
        Sender sender(c);
        QTcpSocket socket;
        sender.limitReads(socket);
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(sender.client.p2pPort()));
        ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
        socket.write(QByteArray::fromStdString("GETFILE 0 bob " + sender.window->Signature + " payload%2Ebin:k\r\n"));
        QByteArray reply;
        ASSERT_TRUE(waitUntil([&] {
            reply += socket.read(14 - reply.size());
            return reply.size() == 14;
        }));
        ASSERT_EQ(reply, "GETFILE 0 1:\r\n");
        socket.write("0");
        sender.expectOutcome(c, socket, "Transfer completed", "Your transfer was canceled");
        EXPECT_TRUE(waitUntil([&] { return sender.client.p2p.count() == 0; })) << c.name;
    }
}

TEST(SenderOutcome, APushedFileIsCompleteOnlyWhenTheReceiverClosedInOrderAfterEveryByte)
{
    for (const Case& c : kCases) {
        Sender sender(c);
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
        sender.client.receive({"ACCEPTFILE s4 bob 127.0.0.1 " + std::to_string(listener.serverPort())
                               + " payload%2Ebin:" + sender.window->Signature});
        ASSERT_TRUE(waitUntil([&] { return listener.hasPendingConnections(); }));
        std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
        sender.limitReads(*socket);
        QByteArray line;
        ASSERT_TRUE(waitUntil([&] {
            line += socket->readAll();
            return line.contains("\r\n");
        }));
        EXPECT_TRUE(line.startsWith("PUTFILE 0 alice "));
        socket->write("PUTFILE 0 1:\r\n");
        sender.expectOutcome(c, *socket, "Transfer Completed", "bob has canceled the transfer");
    }
}
