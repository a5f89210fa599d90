// Two whole clients in one process, alice and bob, signed in to the relay IM server on the
// loopback, send each other files as users do: the send-file button of a conversation and a
// file chosen in the open box, the offer accepted in its dialog with a place to save. Files of
// 0 bytes, 8192 x 3 bytes and 3 MiB of random bytes are served by the sender (GETFILE) when
// it accepts direct connections, and pushed by it (PUTFILE) when only the receiver does; each
// arrives byte for byte (and md5sum agrees).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QInputMethodEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTest>
#include <QTreeWidget>

#include "app/app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/server_socket.h"
#include "platform/widgets/image.h"
#include "support/demo_server.h"
#include "support/file_bytes.h"
#include "support/wait.h"
#include "support/closed_port.h"

using apptest::sentBy;
using apptest::SignedInClient;
using testsupport::md5sum;
using testsupport::randomBytes;
using testsupport::readFile;
using conversations::TDownloadFrm;
using testsupport::DemoServer;
using testsupport::waitUntil;

namespace {

constexpr int Wait = 20000;

// Types text into the box as the user's keyboard does: Latin keys as key presses, other
// scripts as the input method commits them.
void typeText(QLineEdit* box, const QString& text)
{
    box->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClicks(box, QString(c));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(box, &commit);
        }
    }
}

class FileTransfer : public ::testing::Test {
protected:
    std::unique_ptr<SignedInClient> makeClient(const std::string& user, bool acceptsDirect)
    {
        if (server.port() == 0)
            server.listen();
        const int port = testsupport::reservedPort();
        return std::make_unique<SignedInClient>("127.0.0.1", server.port(), user, [=](SignedInClient& c) {
            c.client.set("PearToPear", "Accept", acceptsDirect ? "1" : "0");
            c.client.set("PearToPear", "Ports", std::to_string(port));
        });
    }
    void start(bool aliceAcceptsDirect)
    {
        alice = makeClient("alice", aliceAcceptsDirect);
        bob = makeClient("bob", true);
        for (SignedInClient* c : {alice.get(), bob.get()})
            ASSERT_TRUE(waitUntil([&] { return !c->main().UserId.empty() && c->main().IMclient().Active(); }, Wait));
        ASSERT_TRUE(waitUntil([&] { return server.linesFrom("alice").size() > 3 && server.linesFrom("bob").size() > 3; }, Wait));
    }

    // from sends bytes named name to to through the conversation's button; to accepts it.
    void send(SignedInClient& from, const std::string& toUser, SignedInClient& to, const QByteArray& bytes,
              const QString& name, const char* senderEnd)
    {
        const QString source = from.folder.file(name);
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        from.main().MakeChat(toUser);
        conversations::TChat* chat = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (chat = from.client.app->chatWindows()->FindChatWindow(toUser)); }, Wait));
        platform::DialogScript dialogs;
        dialogs.file(source);
        QTest::mouseClick(chat->SendFile, Qt::LeftButton);
        conversations::TransferWindows& toWindows = *to.client.app->transferWindows();
        ASSERT_TRUE(waitUntil([&] { return !toWindows.offers().empty(); }, Wait));
        conversations::TNewDownloadFRM* offer = toWindows.offers().front();
        // The sender has the server's key for its offer before the receiver answers (no user
        // answers within the milliseconds the two lines may take to be read in one process).
        conversations::TUploadFRM* upload = from.client.app->transferWindows()->uploads().back();
        ASSERT_TRUE(waitUntil([&] { return upload->status() == "Waiting for user to accept the file..."; }, Wait));
        EXPECT_EQ(offer->NoticeLBL->text(), platform::FromUtf8(from.main().UserId + " wants to send you this file"));
        const QString save = to.folder.file(QStringLiteral("received-") + name);
        QTest::mouseClick(offer->Accept, Qt::LeftButton, {}, QPoint(6, offer->Accept->height() / 2));
        offer->SaveTarget->selectAll();
        typeText(offer->SaveTarget, save);
        QTest::mouseClick(offer->OK, Qt::LeftButton);

        TDownloadFrm& downloads = *to.client.app->downloadFrm();
        const int row = downloads.DownloadsLIST->topLevelItemCount() - 1;
        ASSERT_TRUE(waitUntil([&] { return downloads.cell(row, TDownloadFrm::ColProgress) == "Completed"; }, Wait))
            << downloads.cell(row, TDownloadFrm::ColProgress);
        EXPECT_TRUE(waitUntil([&] { return upload->status() == senderEnd; }, Wait)) << upload->status();
        EXPECT_EQ(readFile(save), bytes);
        EXPECT_EQ(md5sum(save), md5sum(source));
        const std::string md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
        const std::string escaped = core::EscapeField(platform::ToUtf8(name));
        const auto offers = sentBy(server, from.main().UserId, "SENDFILE");
        EXPECT_EQ(offers.back(), "SENDFILE " + toUser + " " + escaped + " " + std::to_string(bytes.size()) + " 8192:" + md5);
        const auto accepts = sentBy(server, to.main().UserId, "ACCEPTFILE");
        EXPECT_EQ(accepts.back(), "ACCEPTFILE " + from.main().UserId + (from.main().P2Pserver().Active() ? " 0 " : " 1 ")
                                      + escaped + ":" + md5);
        upload->close();
    }

    DemoServer server{DemoServer::sampleAccounts()};
    const bool botOff = (server.setBotEnabled(false), true);
    std::unique_ptr<SignedInClient> alice;
    std::unique_ptr<SignedInClient> bob;
};

const qsizetype Sizes[] = {0, 8192 * 3, 3 * 1024 * 1024};

} // namespace

TEST_F(FileTransfer, ServedByTheSenderBothWays)
{
    start(true);
    for (const qsizetype size : Sizes) {
        send(*alice, "bob", *bob, randomBytes(size, 1), QStringLiteral("a%1.bin").arg(size), "Transfer completed");
        send(*bob, "alice", *alice, randomBytes(size, 2), QStringLiteral("b %1.bin").arg(size), "Transfer completed");
    }
}

TEST_F(FileTransfer, PushedWhenTheSenderTakesNoDirectConnections)
{
    start(false);
    EXPECT_FALSE(alice->main().P2Pserver().Active());
    for (const qsizetype size : Sizes)
        send(*alice, "bob", *bob, randomBytes(size, 3), QStringLiteral("p%1.bin").arg(size), "Transfer Completed");
}

TEST_F(FileTransfer, AFileNamedInAnyScriptGoesBothWaysUnderItsName)
{
    const QString name = QStringLiteral("отчёт 2026 — финал.txt");
    start(true);
    send(*alice, "bob", *bob, randomBytes(70000, 4), name, "Transfer completed");
    send(*bob, "alice", *alice, randomBytes(50000, 5), name, "Transfer completed");
    // On disk under its name, byte for byte in UTF-8: no '?' anywhere.
    for (SignedInClient* c : {alice.get(), bob.get()}) {
        const QByteArray onDisk = QFile::encodeName(c->folder.file(QStringLiteral("received-") + name));
        EXPECT_TRUE(onDisk.endsWith(QByteArray("received-") + name.toUtf8()));
        EXPECT_TRUE(QFile::exists(QFile::decodeName(onDisk)));
        EXPECT_FALSE(onDisk.contains('?'));
    }
}

// A server that relays an offer with a block size the receiver cannot use: the receiver refuses
// it without asking and shows why in its download manager; the sender's window says it ended.
TEST_F(FileTransfer, AnOfferWithABlockSizeThatCannotBeUsedIsRefusedAndBothSidesSayWhy)
{
    server.setOfferedBlockSize("0");
    start(true);
    const QString source = alice->folder.file(QStringLiteral("report.pdf"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(randomBytes(5000, 6));
    }
    alice->main().MakeChat("bob");
    conversations::TChat* chat = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (chat = alice->client.app->chatWindows()->FindChatWindow("bob")); }, Wait));
    platform::DialogScript dialogs;
    dialogs.file(source);
    QTest::mouseClick(chat->SendFile, Qt::LeftButton);
    conversations::TUploadFRM* upload = alice->client.app->transferWindows()->uploads().back();

    TDownloadFrm& downloads = *bob->client.app->downloadFrm();
    ASSERT_TRUE(waitUntil([&] { return downloads.DownloadsLIST->topLevelItemCount() == 1; }, Wait));
    EXPECT_TRUE(downloads.isVisible());
    EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColUser), "alice");
    EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColFileName), "report.pdf");
    EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColProgress), TDownloadFrm::RefusedBlockSizeText);
    EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColActive), "-");
    EXPECT_TRUE(bob->client.app->transferWindows()->offers().empty());
    EXPECT_TRUE(waitUntil([&] { return sentBy(server, "bob", "DENYFILE").size() == 1u; }, Wait));
    EXPECT_TRUE(waitUntil([&] { return upload->status() == "You cannot send files to this user"; }, Wait))
        << upload->status();
    upload->close();
}
