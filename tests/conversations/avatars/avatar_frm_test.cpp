// The avatar window: choosing a picture, writing the upload file, and the upload on its own
// connection against the scripted avatar server.

#include <QCryptographicHash>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

#include "avatar_fixture.h"
#include "conversations/avatars/av_manager_frm.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_optimizer.h"
#include "conversations/avatars/avatar_pictures.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"

namespace {

using avatarstest::contains;
using avatarstest::kAuthLine;
using avatarstest::Lines;
using avatarstest::memoLines;
using testsupport::FakeAvatarServer;
using testsupport::waitUntil;

class AvatarUpload : public ::testing::Test {
protected:
    AvatarUpload()
    {
        host.port = server.port();
        host.listed.insert("alice");
    }

    // Shows the window, puts a picture in it as Continue does, and applies: the upload file
    // is written and the connection opens on the next turn of the event loop.
    void apply(const QImage& picture = avatarstest::noisePicture(112, 112))
    {
        window.show();
        window.Avatar->setPicture(picture);
        window.Apply->setEnabled(true);
        window.Apply->click();
        QFile file(host.folder.file(QStringLiteral("cache/alice.jpg")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        bytes = file.readAll().toStdString();
        md5 = QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toStdString();
    }
    // The start of every upload: signed in, the file announced.
    // The reply to "PUTAV" goes as a line, or, raw, exactly as given.
    FakeAvatarServer& signedIn(const std::string& putav, bool raw = false)
    {
        return server.expect(kAuthLine)
            .send("AUTH 0 1:ok")
            .expect("PUTAV 0 " + md5 + ":" + std::to_string(bytes.size()))
            .sendRaw(raw ? putav : putav + "\r\n");
    }
    void waitForEnd()
    {
        ASSERT_TRUE(waitUntil([&] { return server.scriptsDone() && !window.Gate->Active(); }));
        EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    }
    std::string chunks() const
    {
        std::string all;
        for (const std::string& block : server.connection(0).blocks)
            all += block;
        return all;
    }
    Lines log() const { return memoLines(*window.log); }

    FakeAvatarServer server;
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager{host};
    conversations::TAvatarOptimizer optimizer;
    conversations::TAvatarFRM window{host, manager, optimizer};
    std::string bytes;
    std::string md5;
};

TEST_F(AvatarUpload, TheFileGoesInTheChunksTheServerAsksFor)
{
    apply();
    ASSERT_GT(bytes.size(), 2048u);
    EXPECT_EQ(platform::DecodeJpeg(QByteArray::fromStdString(bytes)).size(), QSize(112, 112));
    EXPECT_TRUE(window.Progress->isVisible());
    EXPECT_EQ(window.Progress->maximum(), int(bytes.size()));
    EXPECT_TRUE(window.NoticeUpload->isVisible());
    EXPECT_FALSE(window.Apply->isEnabled());

    FakeAvatarServer& script = signedIn("PUTAV 0 2048:1");
    for (std::size_t offset = 0; offset < bytes.size(); offset += 2048)
        script.send(std::to_string(offset)).expectBytes(std::min<std::size_t>(2048, bytes.size() - offset));
    script.drop();
    waitForEnd();

    EXPECT_EQ(chunks(), bytes);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.Progress->isVisible());
    EXPECT_EQ(window.Progress->value(), 0);
    EXPECT_TRUE(window.Apply->isEnabled());
    const Lines lines = log();
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6),
              (Lines{"connected", ">>AUTH 0 1:ok", "Authentified", ">>PUTAV 0 2048:1", "Upload started", ">>0"}));
    EXPECT_EQ(lines[6], "I:0");
    EXPECT_EQ(lines[7], "Sent:2048; citit:2048");
    EXPECT_EQ(lines.back(), "deconectie");
    // The user is in his own list: nothing is fetched back (a fetch is a download of the
    // manager from the moment it is asked for).
    EXPECT_TRUE(manager.downloads().empty());
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(AvatarUpload, AUserOutsideHisOwnListFetchesTheNewAvatarBack)
{
    host.listed.clear();
    // A picture larger than an avatar (a cached one may be) makes a file larger than a chunk.
    apply(avatarstest::noisePicture(220, 220));
    ASSERT_GT(bytes.size(), std::size_t(conversations::TAvatarFRM::SendBufferSize));
    signedIn("PUTAV 0 100000:1").send("0").expectBytes(conversations::TAvatarFRM::SendBufferSize).drop();
    server.newScript().expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 alice:" + avatarstest::kEmptyMd5).stall();
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone(2); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    // The chunk is held to the send buffer even when the server allows more.
    EXPECT_EQ(server.connection(0).blocks.front(), bytes.substr(0, conversations::TAvatarFRM::SendBufferSize));
    EXPECT_EQ(server.connection(0).received.size(),
              kAuthLine.size() + 2 + 8 + md5.size() + 1 + std::to_string(bytes.size()).size() + 2 +
                  conversations::TAvatarFRM::SendBufferSize);
}

TEST(AvatarUploadReplies, TheChunkSizeComesFromAnAcceptingReply)
{
    struct Case {
        const char* reply;
        std::size_t chunk; // 0: refused
    };
    const Case cases[] = {
        {"PUTAV 0 2048:1", 2048}, {"PUTAV 0 x:1", 1024}, {"PUTAV 0 512:1:extra", 512}, {"PUTAV 0:1", 1024},
        {"PUTAV 0 512:0", 0},     {"PUTAV 0 512", 0},
    };
    for (const Case& c : cases) {
        FakeAvatarServer local;
        avatarstest::RecordingHost localHost;
        localHost.port = local.port();
        localHost.listed.insert("alice");
        conversations::TAvManagerFrm localManager{localHost};
        conversations::TAvatarOptimizer localOptimizer;
        conversations::TAvatarFRM w{localHost, localManager, localOptimizer};
        w.show();
        w.Avatar->setPicture(avatarstest::noisePicture(112, 112));
        w.ApplyClick();
        QFile file(localHost.folder.file(QStringLiteral("cache/alice.jpg")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string data = file.readAll().toStdString();
        const std::string sum =
            QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Md5).toHex().toStdString();
        FakeAvatarServer& script = local.expect(kAuthLine)
                                       .send("AUTH 0 1")
                                       .expect("PUTAV 0 " + sum + ":" + std::to_string(data.size()))
                                       .send(c.reply);
        if (c.chunk)
            script.send("0").expectBytes(c.chunk).drop();
        // An accepted upload runs to the server's close; a refused one is closed by the client.
        if (c.chunk)
            ASSERT_TRUE(waitUntil([&] { return local.scriptsDone() && !w.Gate->Active(); })) << c.reply;
        else
            ASSERT_TRUE(waitUntil([&] { return local.last().closedByClient && !w.Gate->Active(); })) << c.reply;
        EXPECT_TRUE(local.failures().empty()) << c.reply;
        const Lines lines = memoLines(*w.log);
        if (c.chunk) {
            EXPECT_EQ(local.last().blocks, std::vector<std::string>{data.substr(0, c.chunk)}) << c.reply;
            EXPECT_TRUE(contains(lines, "Upload started")) << c.reply;
        } else {
            EXPECT_TRUE(contains(lines, std::to_string(data.size()) + ">" + c.reply)) << c.reply;
            EXPECT_TRUE(contains(lines, "Upload failed")) << c.reply;
            EXPECT_TRUE(local.last().closedByClient) << c.reply;
        }
    }
}

TEST_F(AvatarUpload, OffsetLinesAreAnsweredInOrderOneChunkEach)
{
    apply();
    // The offsets come with the reply; " 100 " is a number once trimmed, "abc" is not, a
    // repeated offset is sent again, and one past the end sends nothing.
    signedIn("PUTAV 0 100:1\r\n0\r\n 100 \r\nabc\r\n0\r\n999999")
        .expectBytes(300)
        .drop();
    waitForEnd();
    EXPECT_EQ(chunks(), bytes.substr(0, 100) + bytes.substr(100, 100) + bytes.substr(0, 100));
    EXPECT_EQ(server.last().received.size(), kAuthLine.size() + 2 + 8 + md5.size() + 1 +
                                                 std::to_string(bytes.size()).size() + 2 + 300);
    EXPECT_TRUE(contains(log(), "I:100"));
    EXPECT_TRUE(contains(log(), ">>abc"));
}

TEST_F(AvatarUpload, AnOffsetSplitOverTwoReadsIsOneOffset)
{
    apply();
    signedIn("PUTAV 0 10:1\r\n0\r\n1", true).expectBytes(10).sendRaw("00\r\n").expectBytes(10).send("999999").drop();
    waitForEnd();
    EXPECT_EQ(chunks(), bytes.substr(0, 10) + bytes.substr(100, 10));
    EXPECT_TRUE(contains(log(), "Sent:0; citit:0"));
    EXPECT_FALSE(contains(log(), "I:1"));
}

// A server that floods the upload with lines (here offsets past the end, each answered with
// nothing): the lines of one read are logged as one change of the log, not one layout per
// line, and the log keeps the newest lines in order, down to the end of the connection.
TEST_F(AvatarUpload, AFloodOfLinesIsLoggedOneReadAtATimeAndTheNewestAreKept)
{
    apply();
    const int offsets = 2 * conversations::TAvatarFRM::MaxLogLines;
    std::string flood = "PUTAV 0 1:1\r\n";
    for (int i = 0; i < offsets; ++i)
        flood += std::to_string(bytes.size() + std::size_t(i)) + "\r\n";
    int changes = 0;
    QObject::connect(window.log->document(), &QTextDocument::contentsChanged, [&] { ++changes; });
    signedIn(flood, true).drop();
    waitForEnd();
    const Lines lines = log();
    ASSERT_EQ(lines.size(), std::size_t(conversations::TAvatarFRM::MaxLogLines));
    const std::string last = std::to_string(bytes.size() + std::size_t(offsets) - 1);
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()), (Lines{">>" + last, "I:" + last, "Sent:0; citit:0", "deconectie"}));
    // However the reads cut the flood, far fewer changes than lines.
    EXPECT_LT(changes, offsets / 10);
}

TEST_F(AvatarUpload, ARefusedSignInSendsNothingMore)
{
    apply();
    server.expect(kAuthLine).send("AUTH 0 0:no").drop();
    waitForEnd();
    EXPECT_EQ(server.last().received, kAuthLine + "\r\n");
    EXPECT_TRUE(contains(log(), "Could not login"));
}

TEST_F(AvatarUpload, AnUploadFileThatHasGoneClosesTheConnection)
{
    apply();
    signedIn("PUTAV 0 100:1").stall();
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone() && contains(log(), "Upload started"); }));
    ASSERT_TRUE(QFile::remove(host.folder.file(QStringLiteral("cache/alice.jpg"))));
    server.sendNow("0\r\n");
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_TRUE(contains(log(), "CLOSE MANER"));
    EXPECT_EQ(log().back(), "deconectie");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(AvatarUpload, AnUnreachableServerEndsTheUploadAndApplyCanBeTriedAgain)
{
    server.setMode(FakeAvatarServer::Mode::Refuse);
    apply();
    ASSERT_TRUE(waitUntil([&] { return window.Apply->isEnabled(); }));
    EXPECT_FALSE(window.Progress->isVisible());
    EXPECT_FALSE(window.NoticeUpload->isVisible());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(AvatarUpload, ClosingTheWindowClosesTheConnection)
{
    apply();
    server.expect(kAuthLine).stall();
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone(); }));
    window.CloseBtn->click();
    EXPECT_FALSE(window.Gate->Active());
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_TRUE(window.Apply->isEnabled());
    EXPECT_FALSE(window.NoticeUpload->isVisible());
}

TEST(AvatarWindow, ShowingItShowsTheCachedOwnAvatarAndDisablesApply)
{
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager{host};
    conversations::TAvatarOptimizer optimizer;
    conversations::TAvatarFRM window{host, manager, optimizer};
    EXPECT_EQ(window.Avatar->picture(), conversations::TAvatarFRM::DefaultAvatarPicture());
    host.folder.write(QStringLiteral("cache/Avatars/alice.jpg"), "broken");
    window.show();
    EXPECT_FALSE(window.Apply->isEnabled());
    EXPECT_EQ(window.Avatar->picture(), conversations::TAvatarFRM::DefaultAvatarPicture());
    window.close();
    EXPECT_TRUE(window.Apply->isEnabled());

    host.folder.write(QStringLiteral("cache/Avatars/alice.jpg"),
                      QByteArray::fromStdString(avatarstest::jpegBytes(60, 40)));
    window.show();
    EXPECT_FALSE(window.Apply->isEnabled());
    EXPECT_EQ(window.Avatar->picture().size(), QSize(60, 40));
    window.close();

    // Another account with nothing cached: its window never offers the last one's picture.
    host.user = "carol";
    window.show();
    EXPECT_EQ(window.Avatar->picture(), conversations::TAvatarFRM::DefaultAvatarPicture());
}

TEST(AvatarWindow, BrowsingTakesAJpegIntoTheOptimizerAndRefusesOtherFiles)
{
    avatarstest::RecordingHost host;
    conversations::TAvManagerFrm manager{host};
    conversations::TAvatarOptimizer optimizer;
    conversations::TAvatarFRM window{host, manager, optimizer};
    host.folder.write(QStringLiteral("wide.jpg"), QByteArray::fromStdString(avatarstest::jpegBytes(300, 200)));
    host.folder.write(QStringLiteral("not.jpg"), "plain text");
    window.show();

    platform::DialogScript script;
    script.file(host.folder.file(QStringLiteral("not.jpg"))).file(host.folder.file(QStringLiteral("wide.jpg")));
    EXPECT_THROW(window.Button1Click(), platform::JpegError);
    EXPECT_FALSE(optimizer.isVisible());
    window.Button1->click();
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[1].filter, QStringLiteral("JPEG Image File (*.jpg)|*.jpg"));
    EXPECT_TRUE(optimizer.isVisible());
    EXPECT_EQ(optimizer.Scaled.size(), QSize(168, 112));
    EXPECT_FALSE(window.Apply->isEnabled());
}

} // namespace
