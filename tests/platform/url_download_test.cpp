/*
 * Tests UrlDownload against a local fake HTTP server. Most tests go through run(), which sets the
 * address, the target file and the size bound, starts the download and waits for the single
 * finished signal; that signal carries a success flag and an error text. The tests check the saved
 * body, the progress figures and the requests the server saw. They also check that every failure
 * leaves the earlier file alone with no temporary file beside it, that a missing folder stops a
 * download before any request, and that cancelling, destroying or restarting abandons a transfer
 * without a signal.
 */
#include "platform/url_download.h"

#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/fake_http_server.h"
#include "support/wait.h"

namespace {

using platform::UrlDownload;
using testsupport::FakeHttpServer;
using testsupport::waitForSignals;

// Members are built in the order declared and destroyed in reverse, so the download goes first,
// then the server, then the temporary directory and its files.
class UrlDownloadTest : public ::testing::Test {
protected:
    // Every test uses this one name in a fresh temporary directory, so the directory listings
    // below expect exactly "ver.ini".
    QString target() const { return dir.filePath("ver.ini"); }

    void writeTarget(const QByteArray& bytes)
    {
        QFile f(target());
        // An ASSERT in a void helper only returns from the helper; the calling test carries on and
        // reports the failure.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray readTarget() const
    {
        QFile f(target());
        // A missing file reads as "<missing>", so it can never match an expected body, not even an
        // empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Runs a download of url into target and returns its outcome.
    bool run(const std::string& url, std::int64_t maxBytes = UrlDownload::DefaultMaxBytes)
    {
        download.setUrl(url);
        download.setFileName(target());
        download.setMaxBytes(maxBytes);
        // The spy exists before start(), so it records a signal however soon it comes.
        QSignalSpy spy(&download, &UrlDownload::finished);
        download.start();
        // The outcome must come later from the event loop; a signal sent during start() would
        // already be counted here.
        EXPECT_EQ(spy.count(), 0) << "the outcome came from inside start()";
        EXPECT_TRUE(waitForSignals(spy, 1)) << url;
        if (spy.isEmpty())
            return false;
        EXPECT_FALSE(download.running());
        // The finished arguments are (success, error text); the error is kept so a failing test
        // can print it.
        error = spy.at(0).at(1).toString().toStdString();
        return spy.at(0).at(0).toBool();
    }

    QTemporaryDir dir;
    FakeHttpServer server;
    UrlDownload download;
    std::string error;
};

// With a Content-Length sent, the last progress report is (bytes received, total), and both equal
// the body size.
TEST_F(UrlDownloadTest, SavesTheBodyAndReportsProgressToTheTotal)
{
    const std::string body = "[LatestVersion]\r\nVer=DEMO 1.1\r\nDownloadUrl=http://x/setup.exe\r\n";
    server.serve("/apprrd/update.php", body);
    QSignalSpy progress(&download, &UrlDownload::progress);
    ASSERT_TRUE(run(server.url("/apprrd/update.php"))) << error;
    EXPECT_EQ(readTarget().toStdString(), body);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), static_cast<qint64>(body.size()));
    EXPECT_EQ(progress.last().at(1).toLongLong(), static_cast<qint64>(body.size()));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/apprrd/update.php");
}

// With no length, the body is read until the server closes; 70000 bytes is more than one read, and
// the total is reported as -1.
TEST_F(UrlDownloadTest, ABodyWithoutALengthEndsWithTheConnection)
{
    FakeHttpServer::Response response;
    response.body = std::string(70000, 'x');
    response.sendLength = false;
    server.serve("/big", response);
    QSignalSpy progress(&download, &UrlDownload::progress);
    ASSERT_TRUE(run(server.url("/big"))) << error;
    EXPECT_EQ(readTarget().size(), 70000);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), 70000);
    EXPECT_EQ(progress.last().at(1).toLongLong(), -1) << "no total was announced";
}

// The redirect is followed, and the new address is asked for exactly once.
TEST_F(UrlDownloadTest, FollowsAnHttpRedirect)
{
    server.serve("/files/new.ini", "moved");
    server.redirect("/old.ini", server.url("/files/new.ini"));
    ASSERT_TRUE(run(server.url("/old.ini"))) << error;
    EXPECT_EQ(readTarget(), QByteArray("moved"));
    EXPECT_EQ(server.requestCount("/files/new.ini"), 1);
}

// Every failure leaves the previous file as it was.
TEST_F(UrlDownloadTest, FailuresKeepThePreviousFile)
{
    // prepare sets up the given server and returns the address to download; maxBytes is the bound
    // for that case.
    struct Case {
        const char* name;
        std::function<std::string(FakeHttpServer&)> prepare; // returns the address
        std::int64_t maxBytes;
    };
    // The cases cover error statuses, a size bound broken with and without an announced length,
    // schemes other than http (also reached through a redirect), addresses with no host or no text
    // at all, and a refused connection.
    const Case cases[] = {
        {"not found", [](FakeHttpServer& s) { return s.url("/nothing-here"); }, UrlDownload::DefaultMaxBytes},
        {"server error",
         [](FakeHttpServer& s) {
             FakeHttpServer::Response r;
             r.status = 500;
             r.body = "[LatestVersion]\r\nVer=broken\r\n";
             s.serve("/e", r);
             return s.url("/e");
         },
         UrlDownload::DefaultMaxBytes},
        {"announced length over the bound",
         [](FakeHttpServer& s) {
             s.serve("/long", std::string(2000, 'a'));
             return s.url("/long");
         },
         1000},
        {"unannounced length over the bound",
         [](FakeHttpServer& s) {
             FakeHttpServer::Response r;
             r.body = std::string(5000, 'b');
             r.sendLength = false;
             s.serve("/stream", r);
             return s.url("/stream");
         },
         1000},
        {"redirect to a local file",
         [](FakeHttpServer& s) {
             s.redirect("/r", "file:///etc/hostname");
             return s.url("/r");
         },
         UrlDownload::DefaultMaxBytes},
        {"ftp address", [](FakeHttpServer&) { return std::string("ftp://127.0.0.1/ver.ini"); }, UrlDownload::DefaultMaxBytes},
        {"local file address", [](FakeHttpServer&) { return std::string("file:///etc/hostname"); }, UrlDownload::DefaultMaxBytes},
        {"no address", [](FakeHttpServer&) { return std::string(); }, UrlDownload::DefaultMaxBytes},
        {"no host", [](FakeHttpServer&) { return std::string("http:///ver.ini"); }, UrlDownload::DefaultMaxBytes},
        {"refused",
         [](FakeHttpServer& s) {
             s.setMode(FakeHttpServer::Mode::Refuse);
             return s.url("/apprrd/update.php");
         },
         UrlDownload::DefaultMaxBytes},
    };
    // Each case gets its own server, so routes and modes from one case cannot leak into the next,
    // and "previous" is written again before each run.
    for (const Case& c : cases) {
        FakeHttpServer fresh;
        writeTarget("previous");
        const std::string url = c.prepare(fresh);
        EXPECT_FALSE(run(url, c.maxBytes)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(readTarget(), QByteArray("previous")) << c.name;
        // Nothing but ver.ini may remain, so any partial file the download made must have been
        // removed.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"ver.ini"}) << c.name << ": a temporary file was left";
    }
}

// No run() here, since the request never happens: the failure comes before any connection, and the
// folder is not created.
TEST_F(UrlDownloadTest, AMissingFolderFailsWithoutAsking)
{
    server.serve("/v", "x");
    download.setUrl(server.url("/v"));
    download.setFileName(dir.filePath("cache/ver.ini"));
    QSignalSpy spy(&download, &UrlDownload::finished);
    download.start();
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QDir(dir.path()).exists("cache"));
}

// The server stalls, and a 150 ms transfer timeout must turn that into a failure that keeps the
// earlier file.
TEST_F(UrlDownloadTest, AStalledTransferFailsAfterItsTimeOut)
{
    writeTarget("previous");
    server.setMode(FakeHttpServer::Mode::Stall);
    download.setTransferTimeout(150);
    EXPECT_FALSE(run(server.url("/apprrd/update.php")));
    EXPECT_EQ(readTarget(), QByteArray("previous"));
}

// The server sends 1000 of 4000 announced bytes and then stalls, which keeps the download
// mid-transfer long enough to cancel it.
TEST_F(UrlDownloadTest, CancellingOrDestroyingAbandonsWithoutASignal)
{
    FakeHttpServer::Response half;
    half.body = std::string(4000, 'z');
    half.stallAfter = 1000;
    server.serve("/setup.exe", half);

    auto running = std::make_unique<UrlDownload>();
    running->setUrl(server.url("/setup.exe"));
    running->setFileName(target());
    QSignalSpy finished(running.get(), &UrlDownload::finished);
    QSignalSpy progress(running.get(), &UrlDownload::progress);
    running->start();
    const bool reached = testsupport::waitUntil([&] {
        return !progress.isEmpty() && progress.last().at(0).toLongLong() == 1000;
    });
    ASSERT_TRUE(reached);
    EXPECT_EQ(progress.last().at(1).toLongLong(), 4000);
    EXPECT_TRUE(running->running());
    // cancel() takes effect at once: running() is false straight away, no finished signal follows,
    // and the connection closes.
    running->cancel();
    EXPECT_FALSE(running->running());
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(QFile::exists(target()));

    // Started again and destroyed while it runs.
    running->start();
    // The download is destroyed only after its connection is open; destroying it must close the
    // connection and leave no file in the directory.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.openConnections() == 1; }));
    running.reset();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

// The first request stalls; a second start() with a new address must abandon it and finish on the
// second alone.
TEST_F(UrlDownloadTest, StartingAgainAbandonsTheRunningDownload)
{
    server.setMode(FakeHttpServer::Mode::Stall);
    download.setUrl(server.url("/first"));
    download.setFileName(target());
    QSignalSpy spy(&download, &UrlDownload::finished);
    download.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requestCount("/first") == 1; }));
    server.setMode(FakeHttpServer::Mode::Serve);
    server.serve("/second", "second");
    download.setUrl(server.url("/second"));
    download.start();
    ASSERT_TRUE(waitForSignals(spy, 1));
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(readTarget(), QByteArray("second"));
    // The first request's connection was given up by the client (the server closes the second
    // after its answer): the first can end in no signal.
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.openConnections() == 0; }));
    // Even after every connection has closed, only the second download has reported.
    EXPECT_EQ(spy.count(), 1);
}

} // namespace
