// The download manager and the offer dialog as the user meets them: a row's details whatever
// became of its transfer, Open for completed files only, whole progress texts, and an offer
// that comes on screen without taking the keyboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "conversations/transfer/download_record.h"
#include "conversations/transfer/new_download_frm.h"
#include "core/protocol/escaping.h"
#include "support/form_png.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TNewDownloadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::TransferClient;

namespace {

struct Row {
    const char* name;
    const char* progress;   // what the row ends with
    bool opens;             // Open enabled when selected
    int bar;                // the progress bar, in per cent
};

void clickRow(QTreeWidget* list, int row)
{
    QTreeWidgetItem* item = list->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    list->scrollToItem(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

} // namespace

// Every row shows its own details when selected, also one that was cancelled or failed; Open
// is enabled for a completed file only, whichever row was selected before.
TEST(DownloadManagerWindow, EveryRowShowsItsDetailsAndOnlyCompletedFilesOpen)
{
    FakeImServer server;
    TransferClient client(&server);
    TDownloadFrm& downloads = client.downloads;
    downloads.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&downloads));
    const std::string doneSig = transfertest::md5Of("hi");
    const QByteArray cutBytes = transfertest::randomBytes(100000);
    const std::string cutSig = transfertest::md5Of(cutBytes);
    const std::string hostile = "<img src=x width=30000 height=30000>.txt";

    auto start = [&](const std::string& name, const std::string& sig, qsizetype size) {
        downloads.StartDownload("0", "bob", sig, name, platform::ToUtf8(client.folder.file(QString::fromStdString(name.substr(0, 4)))),
                                "k", 0, size, 8192);
    };
    // 0: completed.
    start("done.txt", doneSig, 2);
    transfertest::RawPeer donePusher;
    ASSERT_TRUE(donePusher.connectTo(client.p2pPort()));
    donePusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(doneSig) + " done%2Etxt:k\r\nhi");
    ASSERT_TRUE(waitUntil([&] { return downloads.cell(0, TDownloadFrm::ColProgress) == "Completed"; }));
    // 1: cancelled by the user half way.
    start("cut.bin", cutSig, cutBytes.size());
    transfertest::RawPeer cutPusher;
    ASSERT_TRUE(cutPusher.connectTo(client.p2pPort()));
    cutPusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(cutSig) + " cut%2Ebin:k\r\n" + cutBytes.left(30000));
    ASSERT_TRUE(waitUntil([&] {
        for (const conversations::TDownloadRecord* record : downloads.records())
            if (record->FileName == "cut.bin" && record->Received == 30000)
                return true;
        return false;
    }));
    clickRow(downloads.DownloadsLIST, 1);
    EXPECT_TRUE(downloads.Disconnect->isEnabled());
    EXPECT_FALSE(downloads.OpenBtn->isEnabled());
    QTest::mouseClick(downloads.Disconnect, Qt::LeftButton);
    ASSERT_EQ(downloads.cell(1, TDownloadFrm::ColProgress), "Download canceled");
    // 2: the sender cannot send it.
    start("gone.txt", "sig2", 3);
    client.receive({"P2PFERROR s4 bob 0 gone%2Etxt:sig2"});
    ASSERT_TRUE(waitUntil([&] { return downloads.cell(2, TDownloadFrm::ColProgress) == "Transfer not supported"; }));
    // 3: a hostile name, its sender gone before the end.
    start(hostile, "sig3", 100);
    transfertest::RawPeer hostilePusher;
    ASSERT_TRUE(hostilePusher.connectTo(client.p2pPort()));
    hostilePusher.send("PUTFILE 0 bob sig3 " + QByteArray::fromStdString(core::EscapeField(hostile)) + ":k\r\nabc");
    ASSERT_TRUE(waitUntil([&] {
        for (const conversations::TDownloadRecord* record : downloads.records())
            if (record->FileName == hostile && record->Received == 3)
                return true;
        return false;
    }));
    hostilePusher.socket.close();
    ASSERT_TRUE(waitUntil([&] { return downloads.cell(3, TDownloadFrm::ColActive) == "-"; }));
    const std::string hostileOutcome = downloads.cell(3, TDownloadFrm::ColProgress);

    const std::string doneSize = downloads.cell(0, TDownloadFrm::ColSize);
    const Row rows[] = {
        {"done.txt", doneSize.c_str(), true, 100},
        // The bar stays where the file stopped: 30000 of 100000 bytes, 3 of 100.
        {"cut.bin", "Download canceled", false, 30},
        {"gone.txt", "Transfer not supported", false, 0},
        {hostile.c_str(), hostileOutcome.c_str(), false, 3},
    };
    // Each row after each other: the details never keep what a row before showed.
    for (const int order : {0, 1, 0, 2, 3, 0, 3, 1}) {
        SCOPED_TRACE(rows[order].name);
        clickRow(downloads.DownloadsLIST, order);
        EXPECT_EQ(downloads.label_filename->text().toStdString(), rows[order].name);
        EXPECT_EQ(downloads.label_filename->textFormat(), Qt::PlainText);
        EXPECT_EQ(downloads.dlabel_source->text(), QStringLiteral("bob"));
        EXPECT_TRUE(downloads.dlabel_source->isVisible());
        EXPECT_EQ(downloads.DownloadedLBL->text().toStdString(), rows[order].progress);
        EXPECT_EQ(downloads.OpenBtn->isEnabled(), rows[order].opens);
        EXPECT_FALSE(downloads.Disconnect->isEnabled());
        EXPECT_EQ(downloads.ProgressBar->value(), rows[order].bar);
        // The hostile name costs no more room than its text.
        EXPECT_LT(downloads.width(), 2000);
        if (order == 1)
            testsupport::saveFormPng(downloads, "download_frm_cancelled.png");
    }
    // Every outcome fits its column, whole.
    QTreeWidget* list = downloads.DownloadsLIST;
    for (int r = 0; r < 4; ++r) {
        const QString text = list->topLevelItem(r)->text(TDownloadFrm::ColProgress);
        EXPECT_LE(list->fontMetrics().horizontalAdvance(text) + 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8,
                  list->columnWidth(TDownloadFrm::ColProgress))
            << text.toStdString();
    }
}

// An offer that arrives while the user types elsewhere comes on screen without taking the
// keyboard, however many arrive; once the user turns to it, Escape refuses it as its Cancel
// button would.
TEST(FileOfferWindow, ComesOnScreenWithoutTakingTheKeyboard)
{
    FakeImServer server;
    TransferClient client(&server);
    QLineEdit typing;
    typing.setGeometry(100, 100, 300, 30);
    typing.show();
    typing.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&typing, testsupport::DefaultWaitMs));
    typing.setFocus();
    // The window system is told not to activate an offer; where it can show the keyboard focus
    // (not the offscreen platform, which activates every window it shows), the focus stays.
    auto expectKeyboardStays = [&] {
        for (TNewDownloadFRM* offer : client.windows.offers())
            EXPECT_TRUE(offer->testAttribute(Qt::WA_ShowWithoutActivating));
        if (QGuiApplication::platformName() == QLatin1String("offscreen"))
            return;
        EXPECT_EQ(QApplication::activeWindow(), &typing);
        EXPECT_EQ(QApplication::focusWidget(), &typing);
    };

    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {
        {"an offer", "a.txt"},
        {"the same offer again", "a.txt"},
        {"a hostile name", "<b>x</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.receive({"GETFILE s3 bob 0 0 key7 " + core::EscapeField(c.name) + " 3 8192:sig"});
        ASSERT_TRUE(waitUntil([&] {
            for (TNewDownloadFRM* offer : client.windows.offers())
                if (offer->OfferedName == c.name && offer->isVisible())
                    return true;
            return false;
        }));
        QTest::qWait(50);
        expectKeyboardStays();
        QTest::keyClick(&typing, Qt::Key_O);
        QTest::keyClick(&typing, Qt::Key_K);
    }
    EXPECT_EQ(typing.text(), QStringLiteral("okokok"));
    // A flood of offers: none takes the keyboard.
    for (int i = 0; i < 30; ++i)
        client.receive({"GETFILE s3 bob 0 0 key7 f" + std::to_string(i) + " 3 8192:sig"});
    ASSERT_TRUE(waitUntil([&] { return client.windows.offers().size() == conversations::TransferWindows::MaxOffers; }));
    // The offscreen platform activates every window it shows: let the last of them come first.
    QTest::qWait(200);
    expectKeyboardStays();

    // The user turns to the first offer: Escape refuses it.
    TNewDownloadFRM* offer = client.windows.offers().front();
    offer->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(offer, testsupport::DefaultWaitMs));
    QTest::keyClick(offer->windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] {
        const auto sent = client.sent();
        return std::find(sent.begin(), sent.end(), "DENYFILE s3 bob 0 a%2Etxt:sig") != sent.end();
    }));
}
