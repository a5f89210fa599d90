// Receiving: the offer dialog (accept, refuse, hostile names and numbers), the download
// manager's own connection to the sender (GETFILE) byte for byte, the sender's refusals, the
// connect time-out on a manual clock followed by the request for a push, P2PFERROR, and the
// list's buttons.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "conversations/transfer/download_record.h"
#include "conversations/transfer/new_download_frm.h"
#include "core/protocol/escaping.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/text_box.h"
#include "support/form_png.h"
#include "support/label_lines.h"
#include "support/modal_box_keys.h"
#include "support/type_text.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TNewDownloadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::TransferClient;

namespace {

// A click on a radio button's indicator.
void clickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(6, button->height() / 2));
}

struct Download {
    Download() : client(&server) {}

    // The server's offer of name from bob at host and port; waits for its dialog.
    TNewDownloadFRM* offer(const std::string& name, qsizetype size, const std::string& host, int port,
                           const std::string& signature)
    {
        client.receive({"GETFILE s3 bob " + host + " " + std::to_string(port) + " key7 " + core::EscapeField(name) + " "
                        + std::to_string(size) + " 8192:" + signature});
        waitUntil([&] { return !client.windows.offers().empty(); });
        return client.windows.offers().empty() ? nullptr : client.windows.offers().back();
    }
    // Accepts the offer in its dialog, saving to save, with the keyboard and the mouse.
    void accept(TNewDownloadFRM& dialog, const QString& save)
    {
        clickRadio(dialog.Accept);
        dialog.SaveTarget->selectAll();
        testsupport::typeText(dialog.SaveTarget, save);
        QTest::mouseClick(dialog.OK, Qt::LeftButton);
    }
    std::string progress(int row = 0) const { return client.downloads.cell(row, TDownloadFrm::ColProgress); }

    FakeImServer server;
    TransferClient client;
};

} // namespace

TEST(Download, AnAcceptedOfferIsFetchedFromTheSenderAndChecked)
{
    for (const qsizetype size : {qsizetype(0), qsizetype(8192 * 3), qsizetype(3 * 1024 * 1024)}) {
        Download d;
        const QByteArray bytes = transfertest::randomBytes(size, 11);
        const std::string sig = transfertest::md5Of(bytes);
        ListeningPeer sender;
        TNewDownloadFRM* dialog = d.offer("photo 1.jpg", size, "127.0.0.1", sender.port(), sig);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->NoticeLBL->text(), QStringLiteral("bob wants to send you this file"));
        const QString save = d.client.folder.file(QStringLiteral("photo.jpg"));
        d.accept(*dialog, save);
        EXPECT_EQ(d.client.waitLine("ACCEPTFILE"), "ACCEPTFILE s3 bob 0 photo%20%31%2Ejpg:" + sig);
        EXPECT_TRUE(waitUntil([&] { return d.client.windows.offers().empty(); }));
        ASSERT_TRUE(sender.waitLine());
        EXPECT_EQ(sender.received.toStdString(), "GETFILE 0 alice " + sig + " photo%20%31%2Ejpg:key7\r\n");
        EXPECT_EQ(d.progress(), "Connected");
        sender.received.clear();
        sender.send("GETFILE 0 1:\r\n");
        ASSERT_TRUE(sender.waitFor(1));
        EXPECT_EQ(sender.received, "0");
        sender.send(bytes);
        EXPECT_TRUE(waitUntil([&] { return d.progress() == "Completed"; }, 10000)) << d.progress();
        EXPECT_EQ(d.client.downloads.cell(0, TDownloadFrm::ColActive), "-");
        EXPECT_EQ(transfertest::readFile(save), bytes);
        EXPECT_EQ(transfertest::md5sum(save), sig);
        EXPECT_TRUE(waitUntil([&] { return sender.socket->state() == QAbstractSocket::UnconnectedState; }));
    }
}

// A sender may write file bytes in the same write as its answer: they are the file's start, and
// bytes past the announced size (here right behind a short file) are never written.
TEST(Download, BytesThatComeWithTheSendersAnswerStartTheFileAndNothingPastItsEndIsKept)
{
    struct Case {
        qsizetype size;
        qsizetype withAnswer; // bytes of file + extra in the answer's write
    };
    const QByteArray extra = "bytes past the end";
    for (const Case c : {Case{500, 500 + 18}, Case{30000, 1000}, Case{0, 18}}) {
        SCOPED_TRACE(c.size);
        Download d;
        const QByteArray bytes = transfertest::randomBytes(c.size, 13);
        const std::string sig = transfertest::md5Of(bytes);
        ListeningPeer sender;
        TNewDownloadFRM* dialog = d.offer("early.bin", c.size, "127.0.0.1", sender.port(), sig);
        ASSERT_TRUE(dialog);
        const QString save = d.client.folder.file(QStringLiteral("early.bin"));
        d.accept(*dialog, save);
        ASSERT_TRUE(sender.waitLine());
        sender.received.clear();
        const QByteArray stream = bytes + extra;
        sender.send("GETFILE 0 1:\r\n" + stream.left(c.withAnswer));
        ASSERT_TRUE(sender.waitFor(1));
        EXPECT_EQ(sender.received, "0");
        sender.send(stream.mid(c.withAnswer));
        EXPECT_TRUE(waitUntil([&] { return d.progress() == "Completed"; }, 10000)) << d.progress();
        EXPECT_EQ(transfertest::readFile(save), bytes);
    }
}

// A name offered by an older client in cp1252 (or by ours in UTF-8) is shown as text and goes
// back as the bytes that came, in the answer to the server and in the request to the sender,
// whose look-up compares bytes; the file is fetched and saved.
TEST(Download, AnOfferedNameGoesBackAsTheBytesThatCame)
{
    struct Case {
        std::string offered;   // as the sender wrote it
        QString shown;
    };
    const Case cases[] = {
        {"caf\xe9.txt", QString::fromUtf8("caf\xc3\xa9.txt")},
        {"Gr\xfc\xdf" "e \x80.txt", QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac.txt")},
        {"\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt", QString::fromUtf8("\xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        Download d;
        const QByteArray bytes = transfertest::randomBytes(20000, 5);
        const std::string sig = transfertest::md5Of(bytes);
        ListeningPeer sender;
        TNewDownloadFRM* dialog = d.offer(c.offered, bytes.size(), "127.0.0.1", sender.port(), sig);
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->FileName->toolTip().startsWith(c.shown)) << dialog->FileName->toolTip().toStdString();
        const QString save = d.client.folder.file(c.shown);
        d.accept(*dialog, save);
        const std::string escaped = core::EscapeField(c.offered);
        EXPECT_EQ(d.client.waitLine("ACCEPTFILE"), "ACCEPTFILE s3 bob 0 " + escaped + ":" + sig);
        ASSERT_TRUE(sender.waitLine());
        EXPECT_EQ(sender.received.toStdString(), "GETFILE 0 alice " + sig + " " + escaped + ":key7\r\n");
        sender.received.clear();
        sender.send("GETFILE 0 1:\r\n");
        ASSERT_TRUE(sender.waitFor(1));
        sender.send(bytes);
        EXPECT_TRUE(waitUntil([&] { return d.progress() == "Completed"; }, 10000)) << d.progress();
        EXPECT_EQ(transfertest::readFile(save), bytes);
        EXPECT_EQ(transfertest::md5sum(save), sig);

        // Refused in the dialog, and refused for its size: the same bytes.
        Download refused;
        TNewDownloadFRM* second = refused.offer(c.offered, 3, "0", 0, "sig");
        ASSERT_TRUE(second);
        clickRadio(second->Deny);
        QTest::mouseClick(second->OK, Qt::LeftButton);
        EXPECT_EQ(refused.client.waitLine("DENYFILE"), "DENYFILE s3 bob 0 " + escaped + ":sig");
        refused.client.receive({"GETFILE s4 bob 0 0 key7 " + escaped + " 99999999999 8192:sig2"});
        EXPECT_TRUE(waitUntil([&] { return refused.client.sent().size() == 2; }));
        EXPECT_EQ(refused.client.sent().back(), "DENYFILE s4 bob 1 " + escaped + ":sig2");
    }
}

TEST(Download, TheSendersRefusals)
{
    struct Case {
        const char* reply;
        const char* progress;
    };
    // Every answer but "1" ends the download with its reason; none leaves it waiting.
    const Case cases[] = {
        {"GETFILE 0 0:\r\n", "Unauthorized Download!"},
        {"GETFILE 0 -1:\r\n", "Stopped: the sender no longer offers this file"},
        {"GETFILE 0 7:\r\n", "Stopped: the sender's answer makes no sense"},
        {"HELLO\r\n", "Stopped: the sender's answer makes no sense"},
        {"\r\n", "Stopped: the sender's answer makes no sense"},
        {"GETFILE 0 1\x85\x01:\r\n", "Stopped: the sender's answer makes no sense"},
    };
    for (const Case& c : cases) {
        Download d;
        ListeningPeer sender;
        TNewDownloadFRM* dialog = d.offer("a.txt", 3, "127.0.0.1", sender.port(), transfertest::md5Of("abc"));
        ASSERT_TRUE(dialog);
        d.accept(*dialog, d.client.folder.file(QStringLiteral("a.txt")));
        ASSERT_TRUE(sender.waitLine());
        sender.send(c.reply);
        EXPECT_TRUE(waitUntil([&] { return d.progress() == c.progress; })) << c.reply;
        EXPECT_TRUE(waitUntil([&] { return sender.socket->state() == QAbstractSocket::UnconnectedState; })) << c.reply;
        EXPECT_TRUE(waitUntil([&] { return d.client.downloads.records().empty(); }));
        EXPECT_EQ(d.progress(), c.progress);
        EXPECT_EQ(d.client.downloads.cell(0, TDownloadFrm::ColActive), "-");
    }
}

TEST(Download, NoConnectionWithinFiveSecondsAsksTheSenderToPush)
{
    Download d;
    FakeImServer silent;
    silent.setMode(FakeImServer::Mode::NoAnswer);
    const std::string sig = transfertest::md5Of("abc");
    TNewDownloadFRM* dialog = d.offer("a.txt", 3, "127.0.0.1", silent.port(), sig);
    ASSERT_TRUE(dialog);
    d.accept(*dialog, d.client.folder.file(QStringLiteral("a.txt")));
    ASSERT_TRUE(waitUntil([&] { return d.progress() == "Connecting"; }));
    d.client.clock.advance(5000);
    EXPECT_TRUE(waitUntil([&] { return d.progress() == "Connection timed out."; }));
    EXPECT_EQ(d.client.waitLine("ACCEPTFILE s3 bob 1 "), "ACCEPTFILE s3 bob 1 a%2Etxt:" + sig);
    // The record waits for the push.
    ASSERT_EQ(d.client.downloads.records().size(), 1u);
    transfertest::RawPeer pusher;
    ASSERT_TRUE(pusher.connectTo(d.client.p2pPort()));
    pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " a%2Etxt:key7\r\nabc");
    EXPECT_TRUE(waitUntil([&] { return d.progress() == "Completed"; }));
    EXPECT_EQ(transfertest::readFile(d.client.folder.file(QStringLiteral("a.txt"))), "abc");
}

TEST(Download, AnOfferFromAHostThatCannotBeReachedWaitsForThePush)
{
    Download d;
    const std::string sig = transfertest::md5Of("xyz");
    TNewDownloadFRM* dialog = d.offer("b.txt", 3, "0", 0, sig);
    ASSERT_TRUE(dialog);
    d.accept(*dialog, d.client.folder.file(QStringLiteral("b.txt")));
    EXPECT_EQ(d.client.waitLine("ACCEPTFILE"), "ACCEPTFILE s3 bob 1 b%2Etxt:" + sig);
    EXPECT_EQ(d.progress(), "starting...");
    d.client.receive({"P2PFERROR s4 bob 0 b%2Etxt:" + sig});
    EXPECT_TRUE(waitUntil([&] { return d.progress() == "Transfer not supported"; }));
    EXPECT_EQ(d.client.downloads.cell(0, TDownloadFrm::ColActive), "-");
    EXPECT_TRUE(d.client.downloads.records().empty());
}

TEST(Download, RefusingOrClosingTheOfferSendsDenyFile)
{
    for (const bool viaCancel : {false, true}) {
        Download d;
        TNewDownloadFRM* dialog = d.offer("c.txt", 3, "0", 0, "sig");
        ASSERT_TRUE(dialog);
        if (viaCancel) {
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        } else {
            clickRadio(dialog->Deny);
            EXPECT_FALSE(dialog->SaveTarget->isEnabled());
            QTest::mouseClick(dialog->OK, Qt::LeftButton);
        }
        EXPECT_EQ(d.client.waitLine("DENYFILE"), "DENYFILE s3 bob 0 c%2Etxt:sig");
        EXPECT_EQ(d.client.sent().size(), 1u);
        EXPECT_TRUE(waitUntil([&] { return d.client.windows.offers().empty(); }));
    }
}

TEST(Download, HostileOfferedNamesSeedTheSaveBoxWithASafeName)
{
    struct Case {
        std::string offered;
        QString seeded;
    };
    const Case cases[] = {
        {"../../.bashrc", QStringLiteral(".bashrc")},
        {std::string("a\x01" "b", 3), QStringLiteral("ab")},
        {"..", QStringLiteral("download")},
        {"C:\\Windows\\evil.exe", QStringLiteral("evil.exe")},
        {std::string("x\0y", 3), QStringLiteral("xy")},
    };
    for (const Case& c : cases) {
        Download d;
        TNewDownloadFRM* dialog = d.offer(c.offered, 3, "0", 0, "sig");
        ASSERT_TRUE(dialog);
        // The save box and the file box start in the user's download folder.
        const QString seeded = platform::DownloadFolder() + QLatin1Char('/') + c.seeded;
        EXPECT_EQ(dialog->SaveTarget->text(), seeded);
        EXPECT_TRUE(dialog->OK->isEnabled());
        platform::DialogScript dialogs;
        dialogs.cancel();
        QTest::mouseClick(dialog->BrowseBTN, Qt::LeftButton);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked().front().fileName, seeded);
        // The name on the wire stays the sender's.
        EXPECT_EQ(dialog->OfferedName, c.offered);
    }
}

TEST(Download, AnOfferStaysOpenUntilAPlaceTheFileCanBeSavedIsChosen)
{
    Download d;
    const QByteArray bytes("abc");
    const std::string sig = transfertest::md5Of(bytes);
    TNewDownloadFRM* dialog = d.offer("e.txt", bytes.size(), "0", 0, sig);
    ASSERT_TRUE(dialog);
    QPointer<TNewDownloadFRM> alive = dialog;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Incoming File"));
    EXPECT_NE(dialog->windowTitle(), d.client.downloads.windowTitle());
    testsupport::saveFormPng(*dialog, "incoming_file_offer.png");
    d.client.folder.write(QStringLiteral("plain.txt"), "x");
    struct Case {
        const char* what;
        QString path;
    };
    const Case cases[] = {
        {"a folder that does not exist", d.client.folder.file(QStringLiteral("missing/e.txt"))},
        {"a folder in a folder that does not exist", d.client.folder.file(QStringLiteral("a/b/c/e.txt"))},
        {"a folder, not a file", d.client.folder.path()},
        {"a folder name with no file name", d.client.folder.path() + QLatin1Char('/')},
        {"a file taken for a folder", d.client.folder.file(QStringLiteral("plain.txt/e.txt"))},
        {"markup and another script in the name",
         d.client.folder.file(QStringLiteral("<b>\u041d\u0435\u0442</b>/\u6587\u4ef6.txt"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DialogScript dialogs;
        dialogs.ok();
        d.accept(*dialog, c.path);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked().front().text.rfind("Could not write to " + platform::ToUtf8(c.path) + ": ", 0), 0u)
            << dialogs.asked().front().text;
        ASSERT_FALSE(alive.isNull());
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(d.client.windows.offers().size(), 1u);
        EXPECT_TRUE(d.client.sent().empty());
        EXPECT_TRUE(d.client.downloads.records().empty());
        EXPECT_FALSE(QFileInfo::exists(c.path) && QFileInfo(c.path).isFile());
    }
    // A usable place: the offer is accepted and the file comes.
    const QString save = d.client.folder.file(QStringLiteral("e.txt"));
    d.accept(*dialog, save);
    EXPECT_EQ(d.client.waitLine("ACCEPTFILE"), "ACCEPTFILE s3 bob 1 e%2Etxt:" + sig);
    EXPECT_TRUE(waitUntil([&] { return alive.isNull() || !alive->isVisible(); }));
    ASSERT_EQ(d.client.downloads.records().size(), 1u);
}

// A place that cannot be written is a failure, said in a box with the warning icon; the box
// breaks its lines at blanks only, so no path in it is ever broken at a slash.
TEST(Download, APlaceThatCannotBeWrittenIsAWarningWhosePathsStayWhole)
{
    Download d;
    TNewDownloadFRM* dialog = d.offer("quarterly report.txt", 3, "0", 0, "sig");
    ASSERT_TRUE(dialog);
    const QString paths[] = {
        QStringLiteral("/nonexistent/folder/e.txt"),
        d.client.folder.file(QStringLiteral("missing/a-long-folder-name/another-one/e.txt")),
        QStringLiteral("/nonexistent/\u041f\u0430\u043f\u043a\u0430/\u6587\u4ef6\u5939/\u6587\u4ef6.txt"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        platform::ModalBoxesShown shown;
        int icon = -1;
        QStringList lines;
        QString text;
        testsupport::NextModalBox box([&](QWidget* window) {
            auto* message = qobject_cast<QMessageBox*>(window);
            if (!message)
                return;
            icon = message->icon();
            text = QString::fromStdString(platform::BoxPlainText(message->text()));
            lines = testsupport::labelLines(*window->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
            testsupport::saveFormPng(*window, "download_bad_folder_warning.png");
            testsupport::pressOnBox(Qt::Key_Return)(window);
        });
        d.accept(*dialog, path);
        ASSERT_TRUE(box.answered());
        EXPECT_EQ(icon, QMessageBox::Warning);
        EXPECT_TRUE(text.startsWith(QStringLiteral("Could not write to ") + path + QStringLiteral(": the folder ")))
            << text.toStdString();
        // Every line but the last ends at a blank: the paths are whole on their lines.
        ASSERT_GE(lines.size(), 2) << text.toStdString();
        for (qsizetype i = 0; i + 1 < lines.size(); ++i)
            EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' '))) << "[" << lines[i].toStdString() << "]";
        EXPECT_TRUE(dialog->isVisible());
    }
}

TEST(Download, OffersWithNumbersOutOfRangeAreRefusedAndListedWithTheReason)
{
    struct Case {
        std::string params;
        const char* denial;
        const char* row; // what the refused offer's row says (null: no row)
        const char* size;
    };
    const char* bigFile = TDownloadFrm::RefusedSizeText;
    const char* badBlock = TDownloadFrm::RefusedBlockSizeText;
    const char* badPort = TDownloadFrm::RefusedPortText;
    const std::string huge(5000, '9');
    const Case cases[] = {
        {"127.0.0.1 5000 k f%2Ebin 2147483648 8192", "DENYFILE s3 bob 1 f%2Ebin:sig", bigFile, "2.00 GB"},
        {"127.0.0.1 5000 k f%2Ebin -1 8192", "DENYFILE s3 bob 1 f%2Ebin:sig", bigFile, "-"},
        {"127.0.0.1 5000 k f%2Ebin " + huge + " 8192", "DENYFILE s3 bob 1 f%2Ebin:sig", bigFile, "-"},
        {"127.0.0.1 5000 k f%2Ebin 10 0", "DENYFILE s3 bob 1 f%2Ebin:sig", badBlock, "10.00 bytes"},
        {"127.0.0.1 5000 k f%2Ebin 10 65537", "DENYFILE s3 bob 1 f%2Ebin:sig", badBlock, "10.00 bytes"},
        {"127.0.0.1 5000 k f%2Ebin 10 x", "DENYFILE s3 bob 1 f%2Ebin:sig", badBlock, "10.00 bytes"},
        {"127.0.0.1 5000 k f%2Ebin 10 -8192", "DENYFILE s3 bob 1 f%2Ebin:sig", badBlock, "10.00 bytes"},
        {"127.0.0.1 5000 k f%2Ebin 10 " + huge, "DENYFILE s3 bob 1 f%2Ebin:sig", badBlock, "10.00 bytes"},
        {"127.0.0.1 0 k f%2Ebin 10 8192", "DENYFILE s3 bob 1 f%2Ebin:sig", badPort, "10.00 bytes"},
        {"127.0.0.1 65536 k f%2Ebin 10 8192", "DENYFILE s3 bob 1 f%2Ebin:sig", badPort, "10.00 bytes"},
        {"127.0.0.1 5000 k f%ZZ 10 8192", nullptr, nullptr, nullptr},
        {"127.0.0.1 5000 k", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Download d;
        d.client.receive({"GETFILE s3 bob " + c.params + ":sig"});
        if (c.denial)
            EXPECT_TRUE(waitUntil([&] { return !d.client.sent().empty(); })) << c.params;
        else
            EXPECT_TRUE(waitUntil([&] { return d.client.consoleHas("*** "); })) << c.params;
        EXPECT_TRUE(d.client.windows.offers().empty()) << c.params;
        EXPECT_EQ(d.client.sent(), c.denial ? std::vector<std::string>{c.denial} : std::vector<std::string>{}) << c.params;
        // The user sees why: the download manager comes up with a row for the refused offer.
        TDownloadFrm& downloads = d.client.downloads;
        if (!c.row) {
            EXPECT_EQ(downloads.DownloadsLIST->topLevelItemCount(), 0) << c.params;
            continue;
        }
        EXPECT_TRUE(downloads.isVisible()) << c.params;
        ASSERT_EQ(downloads.DownloadsLIST->topLevelItemCount(), 1) << c.params;
        EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColUser), "bob");
        EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColFileName), "f.bin");
        EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColProgress), c.row) << c.params;
        EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColSize), c.size) << c.params;
        EXPECT_EQ(downloads.cell(0, TDownloadFrm::ColActive), "-");
        EXPECT_TRUE(downloads.records().empty());
        // Selected, it shows its reason and can be neither terminated nor opened.
        downloads.DownloadsLIST->setCurrentItem(downloads.DownloadsLIST->topLevelItem(0));
        EXPECT_EQ(platform::ToUtf8(downloads.DownloadedLBL->text()), c.row);
        EXPECT_FALSE(downloads.Disconnect->isEnabled());
        EXPECT_FALSE(downloads.OpenBtn->isEnabled());
    }
}

TEST(Download, AFloodOfRefusedOffersKeepsOnlyTheNewestRows)
{
    Download d;
    // A download in progress stays listed whatever comes.
    d.client.downloads.StartDownload("0", "bob", "s", "keep.bin", platform::ToUtf8(d.client.folder.file(QStringLiteral("keep.bin"))),
                                     "k", 0, 10, 8192);
    std::string flood;
    for (int i = 0; i < 500; ++i)
        flood += "GETFILE s3 bob 127.0.0.1 5000 k f" + std::to_string(i) + " 10 0:sig\r\n";
    d.client.server->sendNow(flood);
    ASSERT_TRUE(waitUntil([&] { return d.client.sent().size() == 500; }));
    QTreeWidget* list = d.client.downloads.DownloadsLIST;
    ASSERT_EQ(list->topLevelItemCount(), 1 + TDownloadFrm::MaxRefusedRows);
    EXPECT_EQ(d.client.downloads.cell(0, TDownloadFrm::ColFileName), "keep.bin");
    EXPECT_EQ(d.client.downloads.cell(0, TDownloadFrm::ColActive), "Active");
    EXPECT_EQ(d.client.downloads.cell(1, TDownloadFrm::ColFileName), "f" + std::to_string(500 - TDownloadFrm::MaxRefusedRows));
    EXPECT_EQ(d.client.downloads.cell(TDownloadFrm::MaxRefusedRows, TDownloadFrm::ColFileName), "f499");
}

TEST(Download, TheOpenButtonShowsACompletedFileInItsFolderAndNeverRunsIt)
{
    Download d;
    platform::ShellRecorder shell;
    const QString save = d.client.folder.file(QStringLiteral("done.txt"));
    d.client.downloads.StartDownload("0", "bob", transfertest::md5Of("hi"), "done.txt", platform::ToUtf8(save), "k", 0, 2, 8192);
    d.client.downloads.show();
    QTreeWidget* list = d.client.downloads.DownloadsLIST;
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(d.client.downloads.Disconnect->isEnabled());
    EXPECT_FALSE(d.client.downloads.OpenBtn->isEnabled());
    transfertest::RawPeer pusher;
    ASSERT_TRUE(pusher.connectTo(d.client.p2pPort()));
    pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(transfertest::md5Of("hi")) + " done%2Etxt:k\r\nhi");
    ASSERT_TRUE(waitUntil([&] { return d.progress() == "Completed"; }));
    EXPECT_TRUE(d.client.downloads.OpenBtn->isEnabled());
    EXPECT_FALSE(d.client.downloads.Disconnect->isEnabled());
    EXPECT_EQ(d.client.downloads.ProgressBar->value(), 100);
    QTest::mouseClick(d.client.downloads.OpenBtn, Qt::LeftButton);
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls().front().url, QUrl::fromLocalFile(d.client.folder.path()));
    // A file that has gone is not opened.
    QFile::remove(save);
    QTest::mouseClick(d.client.downloads.OpenBtn, Qt::LeftButton);
    EXPECT_EQ(shell.calls().size(), 1u);
}

TEST(Download, TerminateAndClosingTheManagerEndTheirTransfers)
{
    for (const bool closeWindow : {false, true}) {
        Download d;
        const QByteArray bytes = transfertest::randomBytes(100000);
        const std::string sig = transfertest::md5Of(bytes);
        d.client.downloads.StartDownload("0", "bob", sig, "t.bin", platform::ToUtf8(d.client.folder.file("t.bin")), "k", 0,
                                         bytes.size(), 8192);
        d.client.downloads.show();
        transfertest::RawPeer pusher;
        ASSERT_TRUE(pusher.connectTo(d.client.p2pPort()));
        pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " t%2Ebin:k\r\n" + bytes.left(50000));
        ASSERT_TRUE(waitUntil([&] { return !d.client.downloads.records().empty() && d.client.downloads.records().front()->Received == 50000; }));
        if (closeWindow) {
            d.client.downloads.close();
            EXPECT_EQ(d.client.downloads.DownloadsLIST->topLevelItemCount(), 0);
        } else {
            QTreeWidget* list = d.client.downloads.DownloadsLIST;
            list->setCurrentItem(list->topLevelItem(0));
            QTest::mouseClick(d.client.downloads.Disconnect, Qt::LeftButton);
            EXPECT_EQ(d.progress(), "Download canceled");
            // The row still shows how far the file had come.
            EXPECT_EQ(d.client.downloads.ProgressBar->value(), 50);
            list->clearSelection();
            list->setCurrentItem(list->topLevelItem(0));
            EXPECT_EQ(d.client.downloads.ProgressBar->value(), 50);
            testsupport::saveFormPng(d.client.downloads, "download_cancelled_half_way.png");
        }
        EXPECT_TRUE(pusher.waitClosed());
        EXPECT_TRUE(d.client.downloads.records().empty());
        EXPECT_TRUE(waitUntil([&] { return d.client.p2p.count() == 0; }));
    }
}

TEST(Download, AFileAlreadyBeingDownloadedIsNotAcceptedTwice)
{
    Download d;
    const std::string sig = transfertest::md5Of("abc");
    d.client.downloads.StartDownload("0", "bob", sig, "d.txt", platform::ToUtf8(d.client.folder.file("d.txt")), "k", 0, 3,
                                     8192);
    TNewDownloadFRM* dialog = d.offer("d.txt", 3, "0", 0, sig);
    ASSERT_TRUE(dialog);
    platform::DialogScript dialogs;
    dialogs.ok();
    d.accept(*dialog, d.client.folder.file(QStringLiteral("d2.txt")));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked().front().text, "This file is already being downloaded");
    EXPECT_EQ(d.client.downloads.records().size(), 1u);
    // No acceptance went out; closing the dialog refuses the second offer.
    dialog->close();
    EXPECT_EQ(d.client.waitLine("DENYFILE"), "DENYFILE s3 bob 0 d%2Etxt:" + sig);
    EXPECT_EQ(d.client.sent().size(), 1u);
}

// A sender's name is shown as written, however it is made: markup is text, and a name too long
// for the window is shortened instead of widening it.
TEST(Download, TheSendersNameIsShownAsTextInAWindowOfItsOwnSize)
{
    const std::string names[] = {
        "<h1>MALLORY</h1><img/src=\"/usr/share/pixmaps/debian-logo.png\">",
        "<b>" + std::string(20000, 'm') + "</b>",
        "bob",
    };
    for (const std::string& user : names) {
        Download d;
        d.client.receive({"GETFILE s3 " + user + " 127.0.0.1 1 key7 a.txt 3 8192:" + transfertest::md5Of("abc")});
        ASSERT_TRUE(waitUntil([&] { return !d.client.windows.offers().empty(); })) << user.substr(0, 40);
        TNewDownloadFRM* dialog = d.client.windows.offers().back();
        ASSERT_TRUE(waitUntil([&] { return dialog->isVisible(); }));
        EXPECT_EQ(dialog->NoticeLBL->textFormat(), Qt::PlainText);
        const std::string notice = dialog->NoticeLBL->text().toStdString();
        EXPECT_TRUE(notice.ends_with(" wants to send you this file")) << notice.substr(0, 80);
        EXPECT_EQ(notice.rfind(user.substr(0, 6), 0), 0u) << notice.substr(0, 80);
        if (user.size() < 20) {
            EXPECT_EQ(notice, user + " wants to send you this file");
        }
        EXPECT_LT(dialog->width(), 1000) << user.substr(0, 40);
        EXPECT_LT(dialog->sizeHint().width(), 1000) << user.substr(0, 40);
        if (!qEnvironmentVariableIsEmpty("QUORVALE_GRAB_DIR") && user.size() > 1000)
            dialog->grab().save(qEnvironmentVariable("QUORVALE_GRAB_DIR") + "/file_offer_long_name.png");
    }
}
