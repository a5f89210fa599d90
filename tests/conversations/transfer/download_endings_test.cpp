// Every way a download can end, checked on disk: only a complete file whose signature matches
// ever appears under the chosen name; a file already there stays as it was until then, and the
// temporary file is gone afterwards. Also: replacing a file is asked first, and one path takes
// one download at a time.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "conversations/transfer/download_record.h"
#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "platform/dialogs.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using conversations::TNewDownloadFRM;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::RawPeer;
using transfertest::TransferClient;

namespace {

// A folder whose file system holds only a few bytes: a small tmpfs when one can be mounted,
// else the process may not write files past that size (the write fails as on a full disk).
struct SmallDisk {
    // 64 KiB is far below the 300000- and 600000-byte payloads, so writing fails partway through.
    static constexpr qint64 Bytes = 64 * 1024;
    // Mounting tmpfs needs privileges. Without them, SIGXFSZ is ignored so that writing past
    // RLIMIT_FSIZE fails with an error instead of ending the process. Only the soft limit is
    // lowered, and the old limits are kept for the destructor. The limit covers every file the
    // process writes, not just this folder.
    explicit SmallDisk(const QString& path) : m_path(path)
    {
        QDir().mkpath(path);
        const QByteArray where = QFile::encodeName(path);
        m_mounted = ::mount("tmpfs", where.constData(), "tmpfs", 0, "size=64k") == 0;
        if (!m_mounted) {
            std::signal(SIGXFSZ, SIG_IGN);
            ::getrlimit(RLIMIT_FSIZE, &m_old);
            rlimit small = m_old;
            small.rlim_cur = Bytes;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
    }
    // MNT_DETACH unmounts even while files under the mount are still open. The rlimit path
    // restores the saved limits.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        else
            ::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    QString m_path;
    bool m_mounted = false;
    rlimit m_old{};
};

enum class Ending { Complete, Mismatch, PeerResets, PeerClosesEarly, UserTerminates, DiskFull };

struct EndingCase {
    Ending ending;
    const char* name;
    // Compared as a prefix, because the disk-full text goes on with the path and a reason.
    const char* progress; // the row's last "Progress" (a prefix)
};

} // namespace

TEST(DownloadEndings, OnlyAVerifiedFileReplacesTheTargetAndNoTemporaryFileStays)
{
    const EndingCase cases[] = {
        {Ending::Complete, "complete", "Completed"},
        {Ending::Mismatch, "mismatch", TDownloadFrm::SignatureMismatchText},
        {Ending::PeerResets, "reset", "Download canceled"},
        {Ending::PeerClosesEarly, "early close", "Download canceled"},
        {Ending::UserTerminates, "terminate", "Download canceled"},
        {Ending::DiskFull, "disk full", "Could not write to "},
    };
    // Each case gets its own server, client and folder, so no ending sees another's files.
    for (const EndingCase& c : cases) {
        FakeImServer server;
        TransferClient client(&server);
        const QByteArray bytes = transfertest::randomBytes(300000, 5);
        const std::string sig = transfertest::md5Of(bytes);
        std::unique_ptr<SmallDisk> disk;
        const QString folder = client.folder.file(QStringLiteral("in"));
        QDir().mkpath(folder);
        // Only the disk-full case is limited. The old file is small enough to be written even
        // under the limit.
        if (c.ending == Ending::DiskFull)
            disk = std::make_unique<SmallDisk>(folder);
        // The non-ASCII name checks that the path survives the conversion to UTF-8 and back.
        const QString save = folder + QStringLiteral("/отчёт.bin");
        const QByteArray old = "the file that was there before";
        transfertest::writeFile(save, old);
        client.downloads.StartDownload("0", "bob", sig, "r.bin", platform::ToUtf8(save), "k", 0, bytes.size(), 8192);
        client.downloads.show();
        RawPeer pusher;
        ASSERT_TRUE(pusher.connectTo(client.p2pPort()));
        QByteArray payload = bytes;
        // Flipping one bit keeps the size right but changes the MD5, so only the signature check
        // can reject it.
        if (c.ending == Ending::Mismatch)
            payload[200000] = static_cast<char>(payload[200000] ^ 0x40);
        // The name is sent escaped ("r%2Ebin"), followed by the key "k". The client's reply
        // "PUTFILE 0 1:\r\n" is 14 bytes, which is the count waitFor waits for.
        pusher.send("PUTFILE 0 bob " + QByteArray::fromStdString(sig) + " r%2Ebin:k\r\n");
        ASSERT_TRUE(pusher.waitFor(14)) << c.name;
        EXPECT_EQ(pusher.received, "PUTFILE 0 1:\r\n") << c.name;
        // The disk-full case also sends everything, so the failure comes from the write and not
        // from the peer.
        const bool whole = c.ending == Ending::Complete || c.ending == Ending::Mismatch || c.ending == Ending::DiskFull;
        pusher.send(whole ? payload : payload.left(150000));
        if (!whole) {
            // Waiting until 150000 bytes are counted makes sure the partial data has arrived
            // before the check and the ending.
            ASSERT_TRUE(waitUntil([&] {
                return !client.downloads.records().empty() && client.downloads.records().front()->Received == 150000;
            })) << c.name;
            // Halfway, the old file is still there and nothing new is under its name.
            EXPECT_EQ(transfertest::readFile(save), old) << c.name;
        }
        if (c.ending == Ending::PeerResets) {
            transfertest::resetNow(pusher.socket);
        } else if (c.ending == Ending::PeerClosesEarly) {
            pusher.socket.disconnectFromHost();
        } else if (c.ending == Ending::UserTerminates) {
            QTreeWidget* list = client.downloads.DownloadsLIST;
            list->setCurrentItem(list->topLevelItem(0));
            QTest::mouseClick(client.downloads.Disconnect, Qt::LeftButton);
        }
        // The record disappears when the download ends, however it ends. The row stays in the
        // list, so its progress cell can still be read.
        ASSERT_TRUE(waitUntil([&] { return client.downloads.records().empty(); }, 10000)) << c.name;
        const std::string progress = client.downloads.cell(0, TDownloadFrm::ColProgress);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(progress.rfind(c.progress, 0), 0u) << c.name << ": " << progress;
        if (c.ending == Ending::Complete) {
            EXPECT_EQ(transfertest::md5sum(save), sig);
        } else {
            EXPECT_EQ(transfertest::readFile(save), old) << c.name;
        }
        if (c.ending == Ending::DiskFull) {
            EXPECT_NE(progress.find(": "), std::string::npos) << "the reason is shown: " << progress;
        }
        EXPECT_FALSE(QFile::exists(save + QStringLiteral(".part"))) << c.name;
        // Exactly one file must remain: the target, holding either the old or the new content, and
        // nothing left over.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1) << c.name;
    }
}

TEST(DownloadEndings, ReplacingAFileIsAskedFirstAndOnePathTakesOneDownload)
{
    FakeImServer server;
    TransferClient client(&server);
    const QString save = client.folder.file(QStringLiteral("same.txt"));
    transfertest::writeFile(save, "keep me");
    // The offered signature is the MD5 of the name, which only makes the two offers differ. The
    // wait ends when a dialog for this name appears.
    const auto offer = [&](const std::string& name) {
        client.receive({"GETFILE s3 bob 0 0 key7 " + core::EscapeField(name) + " 3 8192:" + transfertest::md5Of(QByteArray::fromStdString(name))});
        waitUntil([&] { return !client.windows.offers().empty() && client.windows.offers().back()->OfferedName == name; });
        return client.windows.offers().back();
    };
    const auto accept = [&](TNewDownloadFRM* dialog) {
        // The click lands at x = 6, at half the button's height, rather than at its centre. The
        // save path is then typed into a cleared field before OK is pressed.
        QTest::mouseClick(dialog->Accept, Qt::LeftButton, Qt::NoModifier, QPoint(6, dialog->Accept->height() / 2));
        dialog->SaveTarget->clear();
        QTest::keyClicks(dialog->SaveTarget, save);
        QTest::mouseClick(dialog->OK, Qt::LeftButton);
    };
    // No: nothing is accepted and the dialog stays.
    TNewDownloadFRM* first = offer("one.txt");
    {
        // DialogScript answers the next question as set and records what was asked. Leaving the
        // block ends the script.
        platform::DialogScript dialogs;
        dialogs.no();
        accept(first);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_NE(dialogs.asked().front().text.find("already exists"), std::string::npos);
    }
    EXPECT_TRUE(client.downloads.records().empty());
    EXPECT_EQ(client.windows.offers().size(), 1u);
    // Yes: the download starts; the old file stays until the new one is complete.
    {
        platform::DialogScript dialogs;
        dialogs.yes();
        accept(first);
        EXPECT_EQ(dialogs.asked().size(), 1u);
    }
    ASSERT_EQ(client.downloads.records().size(), 1u);
    EXPECT_EQ(transfertest::readFile(save), "keep me");
    // A second offer saved to the same path is refused while the first runs.
    TNewDownloadFRM* second = offer("two.txt");
    {
        platform::DialogScript dialogs;
        dialogs.ok();
        accept(second);
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_EQ(dialogs.asked().front().text, "Another download is being saved to this file");
    }
    EXPECT_EQ(client.downloads.records().size(), 1u);
    // The download list itself refuses it too, however it is started.
    {
        platform::DialogScript dialogs;
        dialogs.ok();
        // This starts the download directly with no dialog, and it is refused because the path is
        // taken. The scripted "ok" answers that refusal.
        client.downloads.StartDownload("0", "carol", "sig", "x", platform::ToUtf8(save), "k", 0, 3, 8192);
        EXPECT_EQ(client.downloads.records().size(), 1u);
    }
}

TEST(DownloadEndings, ADiskFullAtTheReceiverFailsTheTransferAtBothEnds)
{
    // Two clients on real sockets: the sender serves the file, the receiver's disk is full.
    FakeImServer senderServer;
    TransferClient sender(&senderServer);
    FakeImServer receiverServer;
    TransferClient receiver(&receiverServer);
    const QString source = sender.folder.file(QStringLiteral("big.bin"));
    const QByteArray bytes = transfertest::randomBytes(600000, 9);
    transfertest::writeFile(source, bytes);
    // The count of sent messages before opening the window lets the wait detect the window's first
    // outgoing message.
    const std::size_t before = sender.sent().size();
    conversations::TUploadFRM* upload = sender.windows.OpenUploadWindow("alice", platform::ToUtf8(source));
    ASSERT_TRUE(waitUntil([&] { return sender.sent().size() > before; }));
    sender.receive({"SENDFILE s3 alice k " + core::EscapeField("big.bin") + ":" + upload->Signature});
    ASSERT_TRUE(waitUntil([&] { return upload->Key == "k"; }));
    sender.receive({"ACCEPTFILE s4 alice 0 0 big%2Ebin:" + upload->Signature});

    const QString folder = receiver.folder.file(QStringLiteral("small"));
    // The limit is set only after the 600000-byte source is written. In the rlimit fallback it
    // applies to the whole process and would otherwise stop that write too.
    SmallDisk disk(folder);
    const QString save = folder + QStringLiteral("/big.bin");
    receiver.downloads.StartDownload("127.0.0.1", "alice", upload->Signature, "big.bin", platform::ToUtf8(save), "k",
                                     sender.p2pPort(), bytes.size(), 8192);
    ASSERT_TRUE(waitUntil([&] { return receiver.downloads.records().empty(); }, 10000));
    const std::string progress = receiver.downloads.cell(0, TDownloadFrm::ColProgress);
    EXPECT_EQ(progress.rfind("Could not write to " + platform::ToUtf8(save) + ": ", 0), 0u) << progress;
    EXPECT_FALSE(QFile::exists(save));
    // The receiver's failure must reach the sender, whose upload window must show the
    // cancellation.
    EXPECT_TRUE(waitUntil([&] { return upload->status() == "Your transfer was canceled"; }, 10000)) << upload->status();
}
