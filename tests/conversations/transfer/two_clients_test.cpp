// Two clients in one process, each signed in to its own scripted server, with a broker passing
// their file offers as an IM server does: files of 0 bytes, 8192 x 3 bytes and 3 MiB of random
// bytes go both ways, served by the sender (GETFILE) and pushed to the receiver (PUTFILE), and
// arrive byte for byte (checked by md5sum too).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include "conversations/transfer/new_download_frm.h"
#include "conversations/transfer/upload_frm.h"
#include "core/protocol/escaping.h"
#include "support/offer_broker.h"
#include "transfer_client.h"

using conversations::TDownloadFrm;
using testsupport::FakeImServer;
using testsupport::OfferBroker;
using testsupport::waitUntil;
using transfertest::TransferClient;

namespace {

struct Pair {
    explicit Pair(bool senderReachable) : alice(&aliceServer), bob(&bobServer)
    {
        bob.main.UserId = "bob";
        broker = std::make_unique<OfferBroker>(OfferBroker::Side{&aliceServer, "alice", alice.p2pPort(), senderReachable},
                                               OfferBroker::Side{&bobServer, "bob", bob.p2pPort(), true});
    }
    // from sends bytes to to, which accepts by clicks; returns when both ends have finished.
    void send(TransferClient& from, const std::string& toUser, TransferClient& to, const QByteArray& bytes,
              const QString& name)
    {
        const QString source = from.folder.file(QStringLiteral("out-") + name);
        transfertest::writeFile(source, bytes);
        conversations::TUploadFRM* window = from.windows.OpenUploadWindow(toUser, platform::ToAnsi(source));
        ASSERT_TRUE(waitUntil([&] { return !to.windows.offers().empty(); }));
        conversations::TNewDownloadFRM* offer = to.windows.offers().front();
        const QString save = to.folder.file(QStringLiteral("in-") + name);
        QTest::mouseClick(offer->Accept, Qt::LeftButton, Qt::NoModifier, QPoint(6, offer->Accept->height() / 2));
        QTest::keyClicks(offer->SaveTarget, save);
        QTest::mouseClick(offer->OK, Qt::LeftButton);
        const int row = to.downloads.DownloadsLIST->topLevelItemCount() - 1;
        ASSERT_TRUE(waitUntil([&] { return to.downloads.cell(row, TDownloadFrm::ColProgress) == "Completed"; }, 20000))
            << to.downloads.cell(row, TDownloadFrm::ColProgress);
        EXPECT_TRUE(waitUntil([&] {
            return window->status() == "Transfer completed" || window->status() == "Transfer Completed";
        })) << window->status();
        EXPECT_EQ(transfertest::readFile(save), bytes);
        EXPECT_EQ(transfertest::md5sum(save), transfertest::md5sum(source));
        const std::string escaped = core::EscapeField(platform::ToAnsi(QStringLiteral("out-") + name));
        bool offered = false;
        for (const std::string& line : from.sent())
            offered = offered
                || line == "SENDFILE s2 " + toUser + " " + escaped + " " + std::to_string(bytes.size()) + " 8192:"
                        + transfertest::md5Of(bytes)
                || line == "SENDFILE b1 " + toUser + " " + escaped + " " + std::to_string(bytes.size()) + " 8192:"
                        + transfertest::md5Of(bytes);
        EXPECT_TRUE(offered);
        window->close();
    }

    FakeImServer aliceServer;
    FakeImServer bobServer;
    TransferClient alice;
    TransferClient bob;
    std::unique_ptr<OfferBroker> broker;
};

const qsizetype Sizes[] = {0, 8192 * 3, 3 * 1024 * 1024};

} // namespace

TEST(TwoClients, ServedFilesGoBothWays)
{
    Pair pair(true);
    for (const qsizetype size : Sizes) {
        pair.send(pair.alice, "bob", pair.bob, transfertest::randomBytes(size, 1), QStringLiteral("a%1.bin").arg(size));
        pair.send(pair.bob, "alice", pair.alice, transfertest::randomBytes(size, 2), QStringLiteral("b%1.bin").arg(size));
    }
    // The receiver asked for the file ("0": it connects to the sender) and the sender served it.
    bool asked = false;
    for (const std::string& line : pair.bob.sent())
        asked = asked || line.rfind("ACCEPTFILE b1 alice 0 ", 0) == 0;
    EXPECT_TRUE(asked);
}

TEST(TwoClients, FilesArePushedWhenTheSenderCannotBeReached)
{
    Pair pair(false);
    for (const qsizetype size : Sizes)
        pair.send(pair.alice, "bob", pair.bob, transfertest::randomBytes(size, 3), QStringLiteral("p%1.bin").arg(size));
    // The offer came with host "0": the receiver asked to be pushed.
    bool asked = false;
    for (const std::string& line : pair.bob.sent())
        asked = asked || line.rfind("ACCEPTFILE b1 alice 1 ", 0) == 0;
    EXPECT_TRUE(asked);
}
