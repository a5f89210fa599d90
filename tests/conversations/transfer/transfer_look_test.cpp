// The upload window and the download manager in the middle of a transfer: where their parts
// sit, and (with QUORVALE_FORM_PNG_DIR set to a folder) pictures of them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

#include "conversations/transfer/download_record.h"
#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "support/form_png.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TUploadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

// Every visible child lies inside the window.
void expectInside(QWidget& window)
{
    // findChildren returns every descendant, but only direct children are checked: a child's
    // geometry() is in its parent's coordinates, so only direct children can be compared with the
    // window's rect().
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Hidden widgets are skipped because they take no room on screen.
        if (!w->isVisible() || w->parentWidget() != &window)
            continue;
        // The object name is streamed so that a failure names the widget that sticks out.
        EXPECT_TRUE(window.rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}

} // namespace

TEST(TransferLook, TheUploadWindowServingAFile)
{
    FakeImServer server;
    TransferClient client(&server);
    // 24 MiB is far more than the peer's 256 KiB read buffer. Once the peer stops reading, the
    // send stalls part way instead of finishing.
    const QByteArray bytes = transfertest::randomBytes(24 * 1024 * 1024);
    const QString path = client.folder.file(QStringLiteral("holiday pictures.zip"));
    transfertest::writeFile(path, bytes);
    TUploadFRM* window = client.windows.OpenUploadWindow("bob", platform::ToUtf8(path));
    ASSERT_TRUE(waitUntil([&] { return !client.sent().empty(); }, 20000));
    // The server's SENDFILE reply gives the offer the key "k". The escaped file name and the
    // signature match it to this window, and the next line waits until the window has taken that
    // key.
    client.receive({"SENDFILE s3 bob k " + core::EscapeField(window->FileName) + ":" + window->Signature});
    ASSERT_TRUE(waitUntil([&] { return window->Key == "k"; }));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    // With the read buffer capped, Qt stops taking data from the operating system once 256 KiB
    // pile up. The client's writes then block, and the bar stays below its maximum.
    peer.socket.setReadBufferSize(256 * 1024);
    peer.send(QByteArray::fromStdString("GETFILE 0 bob " + window->Signature + " "
                                        + core::EscapeField(window->FileName) + ":k\r\n"));
    ASSERT_TRUE(peer.waitFor(14));
    // The peer stops reading: the transfer stays in the middle.
    QObject::disconnect(&peer.socket, &QTcpSocket::readyRead, nullptr, nullptr);
    peer.send("0");
    ASSERT_TRUE(waitUntil([&] { return window->status() == "Upload Started."; }));
    // Part of the file has gone out: the bar shows more than nothing.
    ASSERT_TRUE(waitUntil([&] {
        // The refresh is called by hand on each poll, so the bar follows the bytes sent without
        // waiting for the window's own timer.
        window->UpdateTimerTimer();
        return window->ProgressBar->value() > 0;
    }));
    // One more refresh just before the checks, so the values compared are the latest.
    window->UpdateTimerTimer();
    // Sized to the design size, so the layout check and the picture show the designed layout.
    window->resize(TUploadFRM::DesignWidth, TUploadFRM::DesignHeight);
    EXPECT_GT(window->ProgressBar->value(), 0);
    // Below the maximum: the picture shows a transfer that has not finished.
    EXPECT_LT(window->ProgressBar->value(), window->ProgressBar->maximum());
    expectInside(*window);
    testsupport::saveFormPng(*window, "upload_frm_serving.png");
    window->close();
}

TEST(TransferLook, TheDownloadManagerReceivingAFile)
{
    FakeImServer server;
    TransferClient client(&server);
    const QByteArray bytes = transfertest::randomBytes(3 * 1024 * 1024);
    const std::string sig = transfertest::md5Of(bytes);
    const QString done = client.folder.file(QStringLiteral("notes.txt"));
    // A first download of the 2 bytes "hi" (size 2, block size 8192, key "k2") gives the list a
    // completed row 0. The transfer of interest is then row 1.
    client.downloads.StartDownload("0", "carol", transfertest::md5Of("hi"), "notes.txt", platform::ToUtf8(done), "k2", 0, 2, 8192);
    RawPeer first;
    ASSERT_TRUE(first.connectTo(client.p2pPort()));
    // The two file bytes follow the CRLF of the PUTFILE line directly. The dot of the name is sent
    // escaped as %2E.
    first.send("PUTFILE 0 carol " + QByteArray::fromStdString(transfertest::md5Of("hi")) + " notes%2Etxt:k2\r\nhi");
    ASSERT_TRUE(waitUntil([&] { return client.downloads.cell(0, TDownloadFrm::ColProgress) == "Completed"; }));

    client.downloads.StartDownload("0", "bob", sig, "holiday pictures.zip",
                                   platform::ToUtf8(client.folder.file(QStringLiteral("holiday pictures.zip"))), "k", 0,
                                   bytes.size(), 8192);
    RawPeer pusher;
    ASSERT_TRUE(pusher.connectTo(client.p2pPort()));
    pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " "
                + QByteArray::fromStdString(core::EscapeField("holiday pictures.zip")) + ":k\r\n" + bytes.left(1200000));
    ASSERT_TRUE(waitUntil([&] {
        // Waiting for Received to reach 1200000 makes sure every pushed byte is counted before the
        // labels are read.
        return !client.downloads.records().empty() && client.downloads.records().back()->Received == 1200000;
    }));
    // The clock handler is called directly so the labels are refreshed now.
    client.downloads.ReadClockTimer();
    client.downloads.resize(TDownloadFrm::DesignWidth, TDownloadFrm::DesignHeight);
    client.downloads.show();
    QTreeWidget* list = client.downloads.DownloadsLIST;
    // Selecting row 1 puts the running download, not the completed notes.txt, into the detail
    // labels.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(client.downloads.ProgressBar->isVisible());
    EXPECT_EQ(client.downloads.label_filename->text(), QStringLiteral("holiday pictures.zip"));
    // 1200000 / 1048576 = 1.144, shown as "1.14 MB". 3145728 / 1048576 gives "3.00 MB".
    EXPECT_EQ(client.downloads.DownloadedLBL->text(), QStringLiteral("1.14 MB of 3.00 MB"));
    EXPECT_TRUE(client.downloads.Disconnect->isEnabled());
    expectInside(client.downloads);
    testsupport::saveFormPng(client.downloads, "download_frm_receiving.png");

    // The offer dialog of a file.
    client.receive({"GETFILE s3 bob 0 0 k9 " + core::EscapeField("report 2024.pdf") + " 1500000 8192:" + sig});
    ASSERT_TRUE(waitUntil([&] { return !client.windows.offers().empty(); }));
    conversations::TNewDownloadFRM* offer = client.windows.offers().front();
    expectInside(*offer);
    testsupport::saveFormPng(*offer, "new_download_frm.png");
}

TEST(TransferLook, TheDownloadManagerShowingARefusedOffer)
{
    FakeImServer server;
    TransferClient client(&server);
    client.receive({"GETFILE s3 bob 127.0.0.1 5000 k holiday%20pictures%2Ezip 3000000000 8192:"
                    + transfertest::md5Of("x"),
                    "GETFILE s3 carol 127.0.0.1 5000 k notes%2Etxt 1200 0:" + transfertest::md5Of("y")});
    // Both offers become rows, and the manager shows itself without a call to show().
    ASSERT_TRUE(waitUntil([&] { return client.downloads.DownloadsLIST->topLevelItemCount() == 2; }));
    ASSERT_TRUE(client.downloads.isVisible());
    QTreeWidget* list = client.downloads.DownloadsLIST;
    // Row 1 is carol's offer, whose block size is 0. The label shows the refused-block-size text
    // for it, and Disconnect stays disabled.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(client.downloads.DownloadedLBL->text(), QString::fromLatin1(TDownloadFrm::RefusedBlockSizeText));
    EXPECT_FALSE(client.downloads.Disconnect->isEnabled());
    expectInside(client.downloads);
    testsupport::saveFormPng(client.downloads, "download_frm_refused.png");
}
