// The avatar manager's downloads against the scripted avatar server, and its list and preview
// of the avatar cache.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTreeWidget>

#include "avatar_fixture.h"
#include "conversations/avatars/av_manager_frm.h"
#include "platform/clock.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"

namespace {

using avatarstest::contains;
using avatarstest::kAuthLine;
using avatarstest::kEmptyMd5;
using avatarstest::Lines;
using avatarstest::memoLines;
using conversations::TAvManagerFrm;
using testsupport::FakeAvatarServer;
using testsupport::waitUntil;

// One client's avatar manager and the avatar server it talks to.
struct Rig {
    // The members are built in declaration order, so server and host exist before this body runs.
    // Only the port is pointed at the scripted server.
    Rig() { host.port = server.port(); }

    QString cached(const char* nick) const
    {
        // Cache files live under the host's folder as cache/Avatars/<nick>.jpg. The ".part" checks
        // below test this same path with that suffix added.
        return host.folder.file(QStringLiteral("cache/Avatars/%1.jpg").arg(QLatin1String(nick)));
    }
    QByteArray cacheBytes(const char* nick) const
    {
        QFile file(cached(nick));
        // A missing or unreadable cache file reads as an empty array, so tests can compare it
        // against expected bytes without checking existence first.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void putCache(const char* nick, const std::string& bytes) const
    {
        // Writes the bytes as given, whether or not they are a JPEG, so tests can seed old, broken
        // or real pictures before a download.
        host.folder.write(QStringLiteral("cache/Avatars/%1.jpg").arg(QLatin1String(nick)), QByteArray::fromStdString(bytes));
    }
    // Runs the download of nick until it has ended.
    void download(const std::string& nick, int connections = 1)
    {
        manager.RequestAvatar(nick);
        // Done means the server has run through `connections` scripts and the manager holds no
        // download. Waiting for the server alone could check the cache before the manager has
        // ended the download.
        ASSERT_TRUE(waitUntil([&] { return server.scriptsDone(connections) && manager.downloads().empty(); }));
        EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    }
    Lines log() const { return memoLines(*manager.Log); }

    FakeAvatarServer server;
    avatarstest::RecordingHost host;
    // Constructed after host, so the reference it is given refers to an already built object.
    TAvManagerFrm manager{host};
};

// Mixes Rig into the gtest fixture, so each TEST_F body uses server, host and manager directly
// with a fresh Rig per test.
class AvatarDownload : public ::testing::Test, public Rig {};

TEST_F(AvatarDownload, PiecesOf1000And500BytesAreAcknowledgedByRunningTotalsAndCached)
{
    // Position-dependent bytes make misplaced or repeated pieces visible. For example, byte 2 is
    // 2*7+3 = 17.
    std::string data(1500, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7 + 3);
    // The client acknowledges its running byte total: 0 before any data, 1000 after the first
    // piece, 1500 after the second. The download is only complete once the server drops the
    // connection.
    server.expect(kAuthLine)
        .send("AUTH 0 1:ok")
        .expect("GETAV 0 bob:" + kEmptyMd5)
        .send("GETAV 0 bob 1500:1")
        .expect("0")
        .sendRaw(data.substr(0, 1000))
        .expect("1000")
        .sendRaw(data.substr(1000))
        .expect("1500")
        .drop();
    download("bob");

    EXPECT_EQ(cacheBytes("bob").toStdString(), data);
    EXPECT_FALSE(QFile::exists(cached("bob") + QStringLiteral(".part")));
    // The exact transcript of what the client sent, with lines ending in CRLF and nothing after
    // the final acknowledgement.
    EXPECT_EQ(server.last().received, kAuthLine + "\r\nGETAV 0 bob:" + kEmptyMd5 + "\r\n0\r\n1000\r\n1500\r\n");
    EXPECT_EQ(log(), (Lines{"*** Connected bob", "bob>AUTH 0 1:ok", "*** Authentified", "bob>GETAV 0 bob 1500:1",
                            "***>1<", "*** Download begin", "*** Disconneted bob"}));
    EXPECT_EQ(manager.listEntries(), Lines{"bob downloaded"});
    // The fetched nick is bob and no own cache file was seeded, so no own picture is sent to the
    // main window.
    EXPECT_TRUE(host.ownPictures.empty());
}

TEST_F(AvatarDownload, TheOwnAvatarReachesTheMainWindowAt112By112)
{
    // A single-colour 40x30 JPEG. Its byte count is used both as the announced size and as the
    // final acknowledgement.
    const std::string jpeg = avatarstest::jpegBytes(40, 30, QColor(30, 160, 60));
    const std::string size = std::to_string(jpeg.size());
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 alice:" + kEmptyMd5).send("GETAV 0 alice " + size + ":1")
        .expect("0").sendRaw(jpeg).expect(size).drop();
    manager.RequestOwnAvatar();
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone() && manager.downloads().empty(); }));
    ASSERT_EQ(host.ownPictures.size(), 1u);
    const QImage& shown = host.ownPictures.front();
    EXPECT_EQ(shown.size(), QSize(112, 112));
    // The centre of the scaled 112x112 image is sampled. The tolerance of 10 allows for JPEG loss.
    const QColor c = shown.pixelColor(56, 56);
    EXPECT_NEAR(c.red(), 30, 10);
    EXPECT_NEAR(c.green(), 160, 10);
    EXPECT_NEAR(c.blue(), 60, 10);
}

TEST_F(AvatarDownload, TheEndOfADownloadShowsCachedAvatarsInTheOpenConversationsOnly)
{
    putCache("carol", avatarstest::jpegBytes(20, 20, QColor(200, 40, 40)));
    putCache("dave", avatarstest::jpegBytes(20, 20, QColor(40, 40, 200)));
    // Both carol and dave have cache files, but only carol has an open conversation, so exactly
    // one contact picture is expected.
    host.openChats = {"carol"};
    // A failed authentication still ends the download, which is enough to trigger the refresh of
    // cached avatars.
    server.expect(kAuthLine).send("AUTH 0 0").drop();
    download("bob");
    ASSERT_EQ(host.contactPictures.size(), 1u);
    EXPECT_EQ(host.contactPictures.front().first, "carol");
    const QImage& shown = host.contactPictures.front().second;
    EXPECT_EQ(shown.size(), QSize(112, 112));
    EXPECT_NEAR(shown.pixelColor(56, 56).red(), 200, 12);
}

TEST_F(AvatarDownload, EveryEndOfADownloadShowsTheOwnCachedAvatarAgainAndAnUndecodableOneAsBlank)
{
    // Alice is the own nick (RequestOwnAvatar fetches alice). Her cache holds undecodable bytes,
    // so the refresh must show a blank white 112x112 image.
    putCache("alice", "not a jpeg at all");
    server.expect(kAuthLine).send("AUTH 0 0").drop();
    download("bob");
    ASSERT_EQ(host.ownPictures.size(), 1u);
    EXPECT_EQ(host.ownPictures.front().size(), QSize(112, 112));
    EXPECT_EQ(host.ownPictures.front().pixelColor(50, 50), QColor(Qt::white));
    EXPECT_TRUE(contains(log(), "*** Authentified failed"));
    // After a failed AUTH reply the client sends nothing beyond its authentication line.
    EXPECT_EQ(server.last().received, kAuthLine + "\r\n");
}

TEST_F(AvatarDownload, ANewAvatarReplacesTheOldOneOnlyOnceComplete)
{
    // With a cache file present, the GETAV line carries the MD5 hex of its current bytes instead
    // of kEmptyMd5.
    putCache("bob", "old picture");
    const std::string fresh(900, 'n');
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" +
        QCryptographicHash::hash("old picture", QCryptographicHash::Md5).toHex().toStdString())
        .send("GETAV 0 bob 900:1").expect("0").sendRaw(fresh.substr(0, 400)).expect("400")
        .sendRaw(fresh.substr(400)).expect("900").drop();
    // A second download breaks off after its first piece: the complete avatar stays.
    server.newScript().expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" +
        QCryptographicHash::hash(QByteArray::fromStdString(fresh), QCryptographicHash::Md5).toHex().toStdString())
        .send("GETAV 0 bob 900:1").expect("0").sendRaw(std::string(300, 'x')).expect("300").drop();
    download("bob");
    EXPECT_EQ(cacheBytes("bob").toStdString(), fresh);
    // The second script sends only 300 of the 900 announced bytes. Waiting for two scripts covers
    // both connections, and the complete 900-byte file must survive untouched.
    download("bob", 2);
    EXPECT_EQ(cacheBytes("bob").toStdString(), fresh);
    EXPECT_FALSE(QFile::exists(cached("bob") + QStringLiteral(".part")));
}

TEST_F(AvatarDownload, TwoDownloadsOfOneNickDoNotMixTheirData)
{
    std::string first(1000, '1');
    std::string second(1000, '2');
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send("GETAV 0 bob 1000:1")
        .expect("0").sendRaw(first.substr(0, 500)).expect("500").stall();
    server.newScript().expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send("GETAV 0 bob 1000:1")
        .expect("0").sendRaw(second).expect("1000").drop();
    manager.RequestAvatar("bob");
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone(1); }));
    manager.RequestAvatar("bob");
    // Waits until the second download has ended and only the stalled first one remains.
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone(2) && manager.downloads().size() == 1; }));
    EXPECT_EQ(cacheBytes("bob").toStdString(), second);
    // The first download ends after the second: its own data, whole, is the avatar now.
    server.sendNow(first.substr(500), 0);
    // The 1000 acknowledgement shows the client took all of the first download's data before the
    // server closes.
    ASSERT_TRUE(waitUntil([&] { return server.connection(0).received.find("1000\r\n") != std::string::npos; }));
    server.closeConnection(0);
    ASSERT_TRUE(waitUntil([&] { return manager.downloads().empty(); }));
    EXPECT_EQ(cacheBytes("bob").toStdString(), first);
    // Only bob.jpg remains, so neither download left a partial file behind.
    EXPECT_EQ(QDir(host.folder.file(QStringLiteral("cache/Avatars"))).entryList(QDir::Files), QStringList{"bob.jpg"});
}

TEST_F(AvatarDownload, AReadTakesAtMostTheBufferAndTheRestComesWithTheNextRead)
{
    // The pattern repeats every 251 bytes, a prime, so a piece shifted by a read boundary shows
    // up. For example, 22000 mod 251 = 163.
    std::string data(30000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i % 251);
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send("GETAV 0 bob 30000:1")
        .expect("0").sendRaw(data).expect("22000").expect("30000").drop();
    download("bob");
    EXPECT_EQ(cacheBytes("bob").toStdString(), data);
}

TEST_F(AvatarDownload, DataBeyondTheAnnouncedSizeEndsTheDownload)
{
    const std::string data(300, 'a');
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send("GETAV 0 bob 300:1")
        .expect("0").sendRaw(data + std::string(200, 'b')).expect("300").stall();
    manager.RequestAvatar("bob");
    ASSERT_TRUE(waitUntil([&] { return manager.downloads().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_EQ(cacheBytes("bob").toStdString(), data);
    EXPECT_TRUE(contains(log(), "*** More data than announced from bob"));
    EXPECT_EQ(server.last().received, kAuthLine + "\r\nGETAV 0 bob:" + kEmptyMd5 + "\r\n0\r\n300\r\n");
}

TEST_F(AvatarDownload, ASilentServerEndsTheDownloadAndItsPartialFile)
{
    putCache("bob", "old");
    // 100 ms of silence after 400 of 1000 bytes ends the download. The old cache must stay and the
    // partial file must go.
    manager.setIdleTimeoutMs(100);
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" +
        QCryptographicHash::hash("old", QCryptographicHash::Md5).toHex().toStdString())
        .send("GETAV 0 bob 1000:1").expect("0").sendRaw(std::string(400, 'x')).expect("400").stall();
    manager.RequestAvatar("bob");
    ASSERT_TRUE(waitUntil([&] { return manager.downloads().empty(); }));
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_TRUE(contains(log(), "*** Download timed out bob"));
    EXPECT_EQ(cacheBytes("bob"), QByteArray("old"));
    EXPECT_EQ(QDir(host.folder.file(QStringLiteral("cache/Avatars"))).entryList(QDir::Files), QStringList{"bob.jpg"});
}

// A server that keeps a download alive with a trickle of bytes cannot hold its place: the
// download ends when its average rate falls below the minimum, or at its overall deadline,
// whichever comes first; the idle timer alone would never end it. The clock is driven by hand.
TEST_F(AvatarDownload, ADrippingServerFreesItsPlace)
{
    // Each case sends bytesPerStep bytes, then moves the manual clock on by stepMs. why is the log
    // line expected to end that case.
    struct Case {
        std::size_t bytesPerStep;
        std::uint64_t stepMs;
        const char* why;
    };
    const Case cases[] = {
        {1, 20000, "*** Download too slow bob"},
        {1500, 5000, "*** Download took too long bob"},
    };
    for (const Case& c : cases) {
        // A new server per case, with the host repointed at it, so last() and closedByClient refer
        // to this case's connection only.
        FakeAvatarServer dripping;
        host.port = dripping.port();
        // The clock starts at 1000 ms, which is why elapsed time is measured as nowMs() - 1000.
        platform::ManualClock clock(1000);
        manager.setClock(&clock);
        // The announced 1000000 bytes are never reached. Even 200 steps of 1500 bytes make only
        // 300000, so only a rate or deadline limit can end the download.
        dripping.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send("GETAV 0 bob 1000000:1")
            .expect("0").stall();
        manager.RequestAvatar("bob");
        ASSERT_TRUE(waitUntil([&] { return dripping.last().received.find("\r\n0\r\n") != std::string::npos; }));
        std::size_t sent = 0;
        // The cap of 200 steps turns a missing limit into a failed ASSERT instead of an endless
        // loop.
        for (int step = 0; step < 200 && !manager.downloads().empty(); ++step) {
            dripping.sendNow(std::string(c.bytesPerStep, 'x'));
            sent += c.bytesPerStep;
            // The client has taken the bytes once it acknowledges their running total.
            const std::string ack = "\r\n" + std::to_string(sent) + "\r\n";
            // The result is ignored: if the acknowledgement never comes, the step simply goes on
            // to the clock and limit check.
            waitUntil([&] { return manager.downloads().empty() || dripping.last().received.find(ack) != std::string::npos; });
            clock.advance(c.stepMs);
            // What the watch timer does a few times a second, done at once.
            manager.checkLimits();
        }
        ASSERT_TRUE(manager.downloads().empty()) << c.why;
        EXPECT_TRUE(contains(log(), c.why)) << c.why;
        EXPECT_TRUE(waitUntil([&] { return dripping.last().closedByClient; })) << c.why;
        // checkLimits runs once per step after the clock advances, so the end can come at most one
        // step past MaxDownloadMs.
        EXPECT_LE(clock.nowMs() - 1000, TAvManagerFrm::MaxDownloadMs + c.stepMs) << c.why;
    }
}

TEST_F(AvatarDownload, AServerThatCannotBeReachedEndsTheDownloadQuietly)
{
    // In Refuse mode the connection itself fails, so the log holds only the connect failure.
    server.setMode(FakeAvatarServer::Mode::Refuse);
    manager.RequestAvatar("bob");
    ASSERT_TRUE(waitUntil([&] { return manager.downloads().empty(); }));
    EXPECT_EQ(log(), Lines{"*** Could not connect bob"});
}

TEST_F(AvatarDownload, NickNamesThatCannotBeCacheFilesAreNotFetched)
{
    // The nine nicks cover empty, dot names, path separators, a colon, a space and a line break.
    // None may start a download.
    for (const char* nick : {"", ".", "..", "../bob", "a/b", "a\\b", "a:b", "a b", "a\r\nb"}) {
        manager.RequestAvatar(nick);
        EXPECT_TRUE(manager.downloads().empty()) << nick;
    }
    // A nick that can be fetched afterwards is the server's first and only connection: no
    // connection of a refused nick waits before it.
    server.expect(kAuthLine).send("AUTH 0 0").drop();
    download("bob");
    EXPECT_EQ(server.connectionCount(), 1);
    const Lines lines = log();
    // One "Not a nick name to fetch" line per refused nick, nine in all.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("*** Not a nick name to fetch: ", 0) == 0; }),
              9);
}

TEST_F(AvatarDownload, TheDownloadLogKeepsItsNewestLines)
{
    // Nicks containing a space are refused without any network traffic. Each request adds exactly
    // one log line, MaxLogLines + 5 in all.
    for (int i = 0; i < TAvManagerFrm::MaxLogLines + 5; ++i)
        manager.RequestAvatar("a b" + std::to_string(i));
    const Lines lines = log();
    ASSERT_EQ(lines.size(), std::size_t(TAvManagerFrm::MaxLogLines));
    // The oldest five lines (a b0 to a b4) have been dropped, so a b5 comes first.
    EXPECT_EQ(lines.front(), "*** Not a nick name to fetch: a b5");
    EXPECT_EQ(lines.back(), "*** Not a nick name to fetch: a b" + std::to_string(TAvManagerFrm::MaxLogLines + 4));
}

TEST_F(AvatarDownload, DownloadsRunningAtOnceAreBounded)
{
    // Every connection stalls, so no download ends while the bound is checked.
    server.stall();
    // The loop runs MaxDownloads + 1 times. Only the last request, whose nick is user +
    // MaxDownloads, is refused, and the log expects that nick to be user32.
    for (std::size_t i = 0; i <= TAvManagerFrm::MaxDownloads; ++i)
        manager.RequestAvatar("user" + std::to_string(i));
    EXPECT_EQ(manager.downloads().size(), TAvManagerFrm::MaxDownloads);
    EXPECT_EQ(log(), Lines{"*** Too many downloads; user32 is not fetched"});
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == int(TAvManagerFrm::MaxDownloads); }));
    // The first and last running downloads map back from their sockets to their indexes. A null
    // socket gives -1.
    for (int i : {0, 31})
        EXPECT_EQ(manager.FindDownloadBySocket(manager.downloads()[std::size_t(i)]->Socket), i);
    EXPECT_EQ(manager.FindDownloadBySocket(nullptr), -1);
}

TEST_F(AvatarDownload, TheCachedFileIsAskedForByItsMd5AndKeptWhenCurrent)
{
    const std::string old = avatarstest::jpegBytes(16, 16);
    putCache("bob", old);
    std::string md5 = QCryptographicHash::hash(QByteArray::fromStdString(old), QCryptographicHash::Md5).toHex().toStdString();
    // When an md5sum program is on the path, its first 32 output characters replace the Qt hash,
    // checking the client against an independent MD5. Otherwise the Qt hash is used.
    const QString md5sum = QStandardPaths::findExecutable(QStringLiteral("md5sum"));
    if (!md5sum.isEmpty()) {
        QProcess process;
        process.start(md5sum, {cached("bob")});
        ASSERT_TRUE(process.waitForFinished(10000));
        md5 = process.readAllStandardOutput().left(32).toStdString();
    }
    // A status of -1 ends the exchange with no acknowledgement, and the cached file stays as it
    // was.
    server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + md5).send("GETAV 0 bob 700:-1").drop();
    download("bob");
    EXPECT_EQ(cacheBytes("bob").toStdString(), old);
    EXPECT_TRUE(contains(log(), "*** Download not needed"));
    EXPECT_TRUE(contains(log(), "***>-1<"));
}

// Each case builds its own Rig, so every reply meets a fresh server, host folder and log.
TEST(AvatarDownloadReplies, RepliesThatDoNotStartADownloadSendNothingMore)
{
    struct Case {
        const char* reply;
        const char* outcome;
    };
    // Rejected replies: trailing space, status 0, no status, missing nick and size, non-numeric,
    // zero, negative and too-large sizes. 2000000 fails here, while the dripping test shows
    // 1000000 is accepted.
    const Case cases[] = {
        {"GETAV 0 bob 700:1 ", "*** Download failed"},
        {"GETAV 0 bob 700:0", "*** Download failed"},
        {"GETAV 0 bob 700", "*** Download failed"},
        {"GETAV 0:1", "*** Download failed"},
        {"GETAV 0 bob x7:1", "*** 'x7' is not a valid integer value"},
        {"GETAV 0 bob 0:1", "*** Download failed"},
        {"GETAV 0 bob -5:1", "*** Download failed"},
        {"GETAV 0 bob 2000000:1", "*** Download failed"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.server.expect(kAuthLine).send("AUTH 0 1").expect("GETAV 0 bob:" + kEmptyMd5).send(c.reply).drop();
        rig.download("bob");
        // None of these replies is acknowledged; the client sends nothing after its GETAV line.
        EXPECT_EQ(rig.server.last().received, kAuthLine + "\r\nGETAV 0 bob:" + kEmptyMd5 + "\r\n") << c.reply;
        EXPECT_TRUE(contains(rig.log(), c.outcome)) << c.reply;
        EXPECT_FALSE(contains(rig.log(), "*** Download begin")) << c.reply;
        // No cache file is created when no download began.
        EXPECT_FALSE(QFile::exists(rig.cached("bob"))) << c.reply;
    }
}

TEST_F(AvatarDownload, TheListShowsTheCacheAndTheSelectedAvatar)
{
    putCache("bob", avatarstest::jpegBytes(40, 30));
    // Listed as alice, with the rest of the name cut off at the first dot.
    putCache("alice.backup", avatarstest::jpegBytes(8, 8));
    putCache("carol", "broken");
    // Built after the cache is seeded, so construction alone fills the list from those files.
    TAvManagerFrm fresh(host);
    // Entries appear in name order, and the redownload button stays disabled until a row is
    // selected.
    EXPECT_EQ(fresh.listEntries(), (Lines{"alice downloaded", "bob downloaded", "carol downloaded"}));
    EXPECT_FALSE(fresh.redownload->isEnabled());

    struct Case {
        int row;
        const char* nick;
        const char* resolution;
    };
    // alice.backup.jpg lists as alice, whose own file (alice.jpg) does not exist.
    for (const Case& c : {Case{1, "bob", "40x30"}, Case{2, "carol", "0x0"}, Case{0, "alice", "0x0"}}) {
        fresh.AvatarList->setCurrentItem(fresh.AvatarList->topLevelItem(c.row));
        EXPECT_TRUE(fresh.redownload->isEnabled());
        EXPECT_EQ(fresh.nicklabel->caption().toStdString(), c.nick);
        EXPECT_EQ(fresh.Reslabel->caption().toStdString(), c.resolution);
        EXPECT_EQ(fresh.preview->picture().isNull(), std::string(c.resolution) == "0x0");
    }
    // Clearing the selection disables the redownload button again.
    fresh.AvatarList->clearSelection();
    EXPECT_FALSE(fresh.redownload->isEnabled());
}

TEST_F(AvatarDownload, ReDownloadFetchesTheSelectedAvatar)
{
    putCache("bob", "old");
    // manager was built before bob's file existed, so its list has to be refilled before row 0 can
    // be selected.
    manager.FillAvatarList();
    server.expect(kAuthLine).send("AUTH 0 1")
        .expect("GETAV 0 bob:" + QCryptographicHash::hash("old", QCryptographicHash::Md5).toHex().toStdString())
        .send("GETAV 0 bob 3:1").expect("0").sendRaw("new").expect("3").drop();
    manager.AvatarList->setCurrentItem(manager.AvatarList->topLevelItem(0));
    // Clicking redownload fetches the selected nick, sending the MD5 of its current cache bytes.
    manager.redownload->click();
    ASSERT_TRUE(waitUntil([&] { return server.scriptsDone() && manager.downloads().empty(); }));
    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(cacheBytes("bob"), QByteArray("new"));
}

} // namespace
