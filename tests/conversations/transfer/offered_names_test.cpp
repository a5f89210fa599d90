// Offered file names from a hostile or foreign sender: read as text in any script, control
// characters dropped, cut to 255 bytes on a character boundary keeping the extension, shown
// elided in an offer window that keeps its size; and a double click on a received file shows it
// in its folder like Open, never runs it.
#include <gtest/gtest.h>

#include <QFileInfo>

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include "conversations/transfer/new_download_frm.h"
#include "core/protocol/escaping.h"
#include "core/util/byte_size.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/shown_name.h"
#include "platform/text.h"
#include "support/form_png.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TNewDownloadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::TransferClient;

namespace {

TNewDownloadFRM* offer(TransferClient& client, const std::string& name)
{
    client.receive({"GETFILE s3 bob 0 0 key7 " + core::EscapeField(name) + " 3 8192:sig"});
    waitUntil([&] { return !client.windows.offers().empty(); });
    return client.windows.offers().empty() ? nullptr : client.windows.offers().back();
}

// The name the Browse button seeds the save box with.
QString seeded(TNewDownloadFRM& dialog)
{
    platform::DialogScript dialogs;
    dialogs.cancel();
    QTest::mouseClick(dialog.BrowseBTN, Qt::LeftButton);
    // The box opens in the download folder, at the offered name.
    return dialogs.asked().empty() ? QString() : QFileInfo(dialogs.asked().front().fileName).fileName();
}

} // namespace

TEST(OfferedNames, AreTextWithoutControlsAndAtMost255BytesKeepingTheExtension)
{
    const std::string longCyrillic = [] {
        std::string s;
        for (int i = 0; i < 200; ++i)
            s += "ж"; // two bytes each
        return s + ".txt";
    }();
    struct Case {
        std::string offered;
        std::string saved;
    };
    const Case cases[] = {
        {"отчёт за год.txt", "отчёт за год.txt"},
        {"отчёт 2026 — финал.txt", "отчёт 2026 — финал.txt"},
        {"caf\xE9.txt", "café.txt"},                            // cp1252 from an old sender
        {"a\xC2\x85" "b\xC2\x9B" "c.txt", "abc.txt"},            // C1 controls
        {"a\x1B[31mb\x7F.txt", "a[31mb.txt"},                   // C0 and DEL
        {"ok\xC2\xA0name.txt", "ok\xC2\xA0name.txt"},           // U+00A0 is not a control
        {std::string(300, 'a') + ".txt", std::string(251, 'a') + ".txt"},
        {longCyrillic, longCyrillic.substr(0, 250) + ".txt"},   // 125 whole letters
        {std::string(300, 'b'), std::string(255, 'b')},
        {"x." + std::string(300, 'e'), "x." + std::string(253, 'e')}, // no short extension to keep
        {"😀😀😀.png", "😀😀😀.png"},
        // Bidirectional controls would turn the name round: the type shown is the type saved.
        {"invoice\u202Efdp.exe", "invoicefdp.exe"},
        {"\u2067a\u200Fb\u202Bc\u2069.txt", "abc.txt"},
    };
    for (const Case& c : cases) {
        const std::string safe = TNewDownloadFRM::SafeOfferedName(c.offered);
        EXPECT_EQ(safe, c.saved) << c.offered.substr(0, 40);
        EXPECT_LE(safe.size(), 255u);
        // Never cut inside a character.
        EXPECT_EQ(platform::ToUtf8(platform::FromUtf8(safe)), safe);
    }
}

TEST(OfferedNames, AHugeNameKeepsTheOfferWindowWithinTheScreen)
{
    FakeImServer server;
    TransferClient client(&server);
    const std::string huge = "отчёт " + std::string(200000, 'n') + "\xC2\x85.txt";
    TNewDownloadFRM* dialog = offer(client, huge);
    ASSERT_TRUE(dialog);
    dialog->show();
    QTest::qWait(50);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(dialog->frameGeometry().width(), screen.width());
    EXPECT_LE(dialog->width(), 2 * TNewDownloadFRM::DesignWidth);
    EXPECT_LE(dialog->FileName->text().size(), 200);
    EXPECT_TRUE(dialog->FileName->text().contains(QChar(0x2026)));
    const QString name = seeded(*dialog);
    EXPECT_EQ(platform::ToUtf8(name), "отчёт " + std::string(251 - 11, 'n') + ".txt");
    // The name on the wire stays the sender's.
    EXPECT_EQ(dialog->OfferedName, huge);
    testsupport::saveFormPng(*dialog, "new_download_frm_huge_name.png");
    dialog->close();
}

// An offer named to look like another type, from a sender named with an override: the window
// shows the name the file is saved under, its size after it the right way round, and the
// sender without the override; Browse suggests that same name.
TEST(OfferedNames, BidirectionalControlsAreDroppedFromTheOfferWindow)
{
    FakeImServer server;
    TransferClient client(&server);
    client.receive({"GETFILE s3 \u202Eevil.exe 0 0 key7 " + core::EscapeField("invoice\u202Efdp.exe") + " 3 8192:sig"});
    ASSERT_TRUE(waitUntil([&] { return !client.windows.offers().empty(); }));
    TNewDownloadFRM* dialog = client.windows.offers().back();
    dialog->show();
    EXPECT_EQ(platform::ToUtf8(dialog->FileName->text()), "invoicefdp.exe  (" + core::FormatByteSize(3) + ")");
    EXPECT_EQ(dialog->NoticeLBL->text(), QStringLiteral("evil.exe wants to send you this file"));
    EXPECT_EQ(seeded(*dialog), QStringLiteral("invoicefdp.exe"));
    for (const QString& shown : {dialog->FileName->text(), dialog->NoticeLBL->text(), dialog->windowTitle()})
        for (const QChar c : shown)
            EXPECT_FALSE(platform::IsBidiControl(c.unicode())) << shown.toStdString();
    // The names on the wire stay the sender's.
    EXPECT_EQ(dialog->OfferedName, "invoice\u202Efdp.exe");
    EXPECT_EQ(dialog->User, "\u202Eevil.exe");
    dialog->close();
}

TEST(OfferedNames, ADoubleClickOnAReceivedFileShowsItInItsFolder)
{
    FakeImServer server;
    TransferClient client(&server);
    platform::ShellRecorder shell;
    const std::string sig = transfertest::md5Of("#!x");
    const QString save = client.folder.file(QStringLiteral("run me.desktop"));
    client.downloads.StartDownload("0", "bob", sig, "run me.desktop", platform::ToUtf8(save), "k", 0, 3, 8192);
    client.downloads.show();
    transfertest::RawPeer pusher;
    ASSERT_TRUE(pusher.connectTo(client.p2pPort()));
    pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " run%20me%2Edesktop:k\r\n#!x");
    ASSERT_TRUE(waitUntil([&] { return client.downloads.cell(0, TDownloadFrm::ColProgress) == "Completed"; }));
    QTreeWidget* list = client.downloads.DownloadsLIST;
    const QRect row = list->visualItemRect(list->topLevelItem(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls().front().url, QUrl::fromLocalFile(client.folder.path()));
}
