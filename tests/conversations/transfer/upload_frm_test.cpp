// The upload window: the offer line, the push over its own connection (PUTFILE) byte for byte,
// the receiver's refusals, the connect time-out on a manual clock, a closed port, refusals by
// the server, files too large to offer, cancelling, and the conversation window's button.
#include <gtest/gtest.h>

#include <QLabel>

#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "support/closed_port.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/transfer/send_file_pump.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "platform/dialogs.h"
#include "platform/widgets/image.h"
#include "transfer_client.h"

using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::TransferClient;

namespace {

// The upload fixture writes a file, opens the upload window to bob for it, and waits for the offer
// line.
struct Upload {
    explicit Upload(const QByteArray& bytes, const QString& name = QStringLiteral("report.bin")) : client(&server)
    {
        path = client.folder.file(name);
        transfertest::writeFile(path, bytes);
        window = client.windows.OpenUploadWindow("bob", platform::ToUtf8(path));
        // The offer waits for the file's MD5, which for the large files below takes seconds on
        // a loaded machine with sanitizers.
        EXPECT_TRUE(waitUntil([&] { return !client.sent().empty(); }, 60000));
    }
    // The server answers the offer with a key, then the receiver accepts at host and port.
    void accept(const std::string& host, int port)
    {
        // The two lines come in order. SENDFILE stores key k1 in the window, then ACCEPTFILE gives
        // the host and port to connect to. Host "0" with port 0 is used where no connection is
        // wanted.
        client.receive({"SENDFILE s3 bob k1 " + core::EscapeField(window->FileName) + ":" + window->Signature,
                        "ACCEPTFILE s3 bob " + host + " " + std::to_string(port) + " "
                            + core::EscapeField(window->FileName) + ":" + window->Signature});
    }

    // The server must stay declared before client: members are built in declaration order, so
    // client(&server) gets an already built server.
    FakeImServer server;
    TransferClient client;
    QString path;
    TUploadFRM* window = nullptr;
};

} // namespace

TEST(Upload, TheOfferCarriesNameSizeBlockSizeAndTheFilesMd5)
{
    Upload upload(transfertest::randomBytes(5000), QStringLiteral("my report: 3.bin"));
    const std::string md5 = transfertest::md5sum(upload.path);
    ASSERT_EQ(md5.size(), 32u);
    // Each character of "my report: 3.bin" that is escaped shows here: space as %20, ':' as %3A,
    // the digit 3 as %33 and '.' as %2E. Then come the size 5000, the block size 8192 and the MD5
    // after the colon.
    EXPECT_EQ(upload.client.sent(), (std::vector<std::string>{"SENDFILE s2 bob my%20report%3A%20%33%2Ebin 5000 8192:" + md5}));
    EXPECT_EQ(upload.window->status(), "MD5 Signature Generated...");
    EXPECT_EQ(upload.window->windowTitle(), QStringLiteral("Upload a file to bob"));
    EXPECT_EQ(upload.window->SentFiles->toPlainText(), upload.path);
    // Host "0" and port 0 give "Starting transfer..." without a connection being made.
    upload.accept("0", 0);
    EXPECT_TRUE(waitUntil([&] { return upload.window->status() == "Starting transfer..."; }));
    EXPECT_EQ(upload.window->Key, "k1");
}

TEST(Upload, APushSendsEveryByteAfterTheAcceptedHandShake)
{
    // The sizes are empty, exactly three 8192-byte blocks, and 3 MiB. Each size seeds its own
    // random bytes.
    for (const qsizetype size : {qsizetype(0), qsizetype(8192 * 3), qsizetype(3 * 1024 * 1024)}) {
        const QByteArray bytes = transfertest::randomBytes(size, static_cast<quint32>(size));
        Upload upload(bytes);
        ListeningPeer peer;
        upload.accept("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.waitLine());
        // The client opens its connection to the listening peer with this PUTFILE line. The
        // receiver's answer then decides whether bytes follow.
        EXPECT_EQ(peer.received.toStdString(), "PUTFILE 0 alice " + upload.window->Signature + " report%2Ebin:k1\r\n");
        EXPECT_EQ(upload.window->status(), "Connected.");
        peer.received.clear();
        // The reply code 1 is the one that starts the stream. The codes -1, 0 and 7 in the next
        // test leave Stream unset.
        peer.send("PUTFILE 0 1:\r\n");
        // For size 0, no bytes are awaited.
        ASSERT_TRUE(peer.waitFor(static_cast<int>(size)));
        EXPECT_TRUE(waitUntil([&] { return upload.window->Stream && upload.window->Stream->finished(); }));
        EXPECT_EQ(peer.received, bytes) << size;
        // "Transfer Completed" is awaited only after the peer closes its end.
        peer.socket->close();
        EXPECT_TRUE(waitUntil([&] { return upload.window->status() == "Transfer Completed"; })) << size;
        EXPECT_EQ(upload.window->CancelButton->text(), QStringLiteral("Close"));
    }
}

TEST(Upload, TheReceiversRepliesToAPush)
{
    struct Case {
        const char* reply;
        const char* status;
    };
    // -1 ends the transfer as bob's, 0 marks it unauthorized, and 7 leaves the status at
    // "Connected.". No reply here makes a Stream.
    const Case cases[] = {
        {"PUTFILE 0 -1:\r\n", "bob has terminated the transfer"},
        {"PUTFILE 0 0:\r\n", "Unauthorized transfer!"},
        {"PUTFILE 0 7:\r\n", "Connected."},
    };
    for (const Case& c : cases) {
        Upload upload("abc");
        ListeningPeer peer;
        upload.accept("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.waitLine());
        peer.send(c.reply);
        EXPECT_TRUE(waitUntil([&] { return upload.window->status() == c.status; })) << c.reply;
        EXPECT_FALSE(upload.window->Stream);
    }
}

TEST(Upload, NoConnectionWithinFiveSecondsOnTheClockGivesUpAndTellsTheServer)
{
    Upload upload("abc");
    FakeImServer silent;
    // The accept points at a server set to give no answer, so the window stays at "Connecting to
    // bob" until the deadline.
    silent.setMode(FakeImServer::Mode::NoAnswer);
    upload.accept("127.0.0.1", silent.port());
    ASSERT_TRUE(waitUntil([&] { return upload.window->status() == "Connecting to bob"; }));
    ASSERT_TRUE(waitUntil([&] { return upload.window->ConnectTimeout->running(); }));
    // 4999 ms on the manual clock with a check still leaves the status unchanged. One more
    // millisecond reaches 5000, and the timer's check inside waitUntil gives up.
    upload.client.clock.advance(4999);
    upload.window->ConnectTimeout->check(); // as its timer does
    EXPECT_EQ(upload.window->status(), "Connecting to bob");
    upload.client.clock.advance(1);
    EXPECT_TRUE(waitUntil([&] { return upload.window->status() == "Client does not support transfer"; }));
    // The server is told with P2PFERROR, carrying the escaped file name and the signature.
    EXPECT_EQ(upload.client.waitLine("P2PFERROR"), "P2PFERROR s3 bob 0 report%2Ebin:" + upload.window->Signature);
}

TEST(Upload, AClosedPortIsRefusedAtOnce)
{
    Upload upload("abc");
    const testsupport::ClosedPort closed;
    // DialogScript records dialogs. An empty asked() shows no message box appeared.
    platform::DialogScript dialogs;
    upload.accept("127.0.0.1", closed.port());
    EXPECT_TRUE(waitUntil([&] { return upload.window->status() == "Client does not support transfer"; }));
    EXPECT_EQ(upload.client.waitLine("P2PFERROR"), "P2PFERROR s3 bob 0 report%2Ebin:" + upload.window->Signature);
    EXPECT_TRUE(dialogs.asked().empty());
}

TEST(Upload, RefusalsFromTheServerAndBadPorts)
{
    struct Case {
        std::string line;
        const char* status;
    };
    // The two DENYFILE codes give different texts. Ports 0 and 70000 (above 65535) are both
    // treated as a client without transfer support.
    const Case cases[] = {
        {"DENYFILE s3 bob 0 report%2Ebin:", "bob has denied the transfer"},
        {"DENYFILE s3 bob 1 report%2Ebin:", "You cannot send files to this user"},
        {"ACCEPTFILE s3 bob 127.0.0.1 0 report%2Ebin:", "Client does not support transfer"},
        {"ACCEPTFILE s3 bob 127.0.0.1 70000 report%2Ebin:", "Client does not support transfer"},
    };
    for (const Case& c : cases) {
        Upload upload("abc");
        // Each line ends at the colon, so the window's own signature is appended to match the
        // offer.
        upload.client.receive({c.line + upload.window->Signature});
        EXPECT_TRUE(waitUntil([&] { return upload.window->status() == c.status; })) << c.line;
    }
}

TEST(Upload, AFileOf2GiBOrMoreIsNotOffered)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("huge.img"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 1 << 31 makes exactly 2147483648 bytes, the smallest size that is refused.
        ASSERT_TRUE(file.resize(qint64(1) << 31)); // sparse
    }
    TUploadFRM* window = client.windows.OpenUploadWindow("bob", platform::ToUtf8(path));
    EXPECT_EQ(window->status(), "Files of 2 GB or more cannot be sent");
    EXPECT_TRUE(client.sentSoFar().empty());
}

TEST(Upload, CancellingAtHalfClosesThePushAndTheWindow)
{
    // Far more than the socket buffers hold, so the push is still going when the peer stops
    // reading at 1 MiB.
    const QByteArray bytes = transfertest::randomBytes(32 * 1024 * 1024);
    Upload upload(bytes);
    ListeningPeer peer;
    upload.accept("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.waitLine());
    peer.received.clear();
    // The peer stops reading after 1 MiB, which holds the push part way.
    peer.readLimit = 1024 * 1024;
    peer.send("PUTFILE 0 1:\r\n");
    ASSERT_TRUE(peer.waitFor(1024 * 1024, 20000));
    QTest::mouseClick(upload.window->CancelButton, Qt::LeftButton);
    // Reading again lets the peer see the connection close after the cancel.
    peer.resume();
    EXPECT_TRUE(waitUntil([&] { return peer.socket->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(waitUntil([&] { return upload.client.windows.uploads().empty(); }));
    // What arrived is a strict prefix of the file: the push ended early, and no byte was altered.
    EXPECT_LT(peer.received.size(), bytes.size());
    EXPECT_EQ(peer.received, bytes.left(peer.received.size()));
}

TEST(Upload, TheConversationsSendFileButtonOpensTheUploadWindow)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("photo.jpg"));
    transfertest::writeFile(path, "jpeg bytes");
    client.main.MakeChat("bob");
    conversations::TChat* chat = client.waitChat("bob");
    ASSERT_TRUE(chat);
    ASSERT_TRUE(waitUntil([&] { return chat->SendFile->isVisible(); }));
    platform::DialogScript dialogs;
    // The next file dialog is answered with this path.
    dialogs.file(path);
    QTest::mouseClick(chat->SendFile, Qt::LeftButton);
    ASSERT_EQ(client.windows.uploads().size(), 1u);
    EXPECT_EQ(client.windows.uploads().front()->User, "bob");
    EXPECT_EQ(client.windows.uploads().front()->FullPath, platform::ToUtf8(path));
    // The same file again shows the same window.
    dialogs.file(path);
    QTest::mouseClick(chat->SendFile, Qt::LeftButton);
    EXPECT_EQ(client.windows.uploads().size(), 1u);
}

TEST(Upload, AWindowClosedWhileItsSignatureIsComputedOffersNothing)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("large.bin"));
    transfertest::writeFile(path, transfertest::randomBytes(32 * 1024 * 1024));
    TUploadFRM* window = client.windows.OpenUploadWindow("bob", platform::ToUtf8(path));
    // 32 MiB keeps the MD5 still running when the window is closed.
    EXPECT_EQ(window->status(), "Generating MD5 Signature");
    // QPointer becomes null once the window is deleted, which lets the test wait for its
    // destruction.
    const QPointer<TUploadFRM> gone(window);
    window->close();
    EXPECT_TRUE(waitUntil([&] { return client.windows.uploads().empty(); }));
    // The signature's result reaches only a window that still exists.
    ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(client.sentSoFar().empty());
}

// The names in the upload window (the receiver's, the file's) are shown as written: markup in
// them is text in every label of the window.
TEST(Upload, NamesInTheWindowAreShownAsText)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString path = client.folder.file(QStringLiteral("<h1>big<h1>.txt"));
    transfertest::writeFile(path, "some bytes");
    TUploadFRM* window = client.windows.OpenUploadWindow("<img/src=x>", platform::ToUtf8(path));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return !client.sent().empty(); }));
    // Every label of the window has to be plain text, not just those showing the names.
    for (QLabel* label : window->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << ": "
                                                     << label->text().toStdString();
    bool nameShown = false;
    for (QLabel* label : window->findChildren<QLabel*>())
        nameShown = nameShown || label->text().contains(QStringLiteral("<img/src=x>"));
    EXPECT_TRUE(nameShown);
    // The long names must not widen the window to 1000 pixels or more.
    EXPECT_LT(window->sizeHint().width(), 1000);
}
