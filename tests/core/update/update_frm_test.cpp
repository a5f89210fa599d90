/*
 * Drives TUpdateFRM against a local fake HTTP server. Each showing of the window fetches the
 * update script, stores the answer as cache/ver.ini, and compares its Ver entry as a whole string
 * with the host's version text; that comparison picks the colour of latestversion and whether
 * DownloadBtn is enabled. A click on the button fetches DownloadUrl into cache under the address's
 * last part and tracks progress. It then shows a non-modal close notice, opens the cache folder
 * through the shell and ends the program through Host::terminate. Downloads run asynchronously, so
 * tests poll with waitUntil until downloading() turns false.
 */
#include "core/update/update_frm.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/widgets/label.h"
#include "support/fake_http_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"
#include "core/update/look.h"

namespace {

using core::TUpdateFRM;
using testsupport::FakeHttpServer;
using testsupport::waitUntil;

// Path of the update script on the fake server; the form asks for it under whatever origin setSite
// gave.
constexpr const char* Script = "/apprrd/update.php";

// Gives the form a program folder and the version text "DEMO 1.0", and counts terminate calls in
// terminated, so tests can check whether and how often the program would end.
class Host : public core::UpdateHost {
public:
    explicit Host(QString folder) : m_folder(std::move(folder)) {}
    QString programFolder() const override { return m_folder; }
    std::string versionText() const override { return "DEMO 1.0"; }
    void terminate() override { ++terminated; }
    int terminated = 0;

private:
    QString m_folder;
};

// Builds the INI answer with CRLF line ends; an empty ver or url leaves that key out, e.g.
// versionIni("DEMO 1.1") gives "[LatestVersion]\r\nVer=DEMO 1.1\r\n" with no DownloadUrl line.
std::string versionIni(const std::string& ver, const std::string& url = "")
{
    std::string text = "[LatestVersion]\r\n";
    if (!ver.empty())
        text += "Ver=" + ver + "\r\n";
    if (!url.empty())
        text += "DownloadUrl=" + url + "\r\n";
    return text;
}

class UpdateFrmTest : public ::testing::Test {
protected:
    // The constructor body runs after every member is built, so the cache folder exists and the
    // server is listening before the form is made and pointed at the server's origin.
    UpdateFrmTest() : host(folder.path())
    {
        QDir(folder.path()).mkpath("cache");
        form = std::make_unique<TUpdateFRM>(host);
        form->setSite(server.origin());
    }

    std::string text(platform::Label* label) const { return platform::ToUtf8(label->caption()); }
    std::string action() const { return text(form->ActionName); }

    // Shows the window and waits for the information download to end.
    void showAndWait()
    {
        form->show();
        // An ASSERT inside a helper returns only from the helper; a timeout still marks the test
        // failed, but the caller carries on.
        ASSERT_TRUE(waitUntil([&] { return !form->downloading(); }));
    }

    // Must stay declared before host, which is initialised from folder.path(); members are built
    // in declaration order.
    testsupport::TempProgramFolder folder;
    Host host;
    FakeHttpServer server;
    platform::ShellRecorder shell;
    platform::DialogScript dialogs;
    // As the last member, form is destroyed first, before the server, recorders, host and folder
    // it uses.
    std::unique_ptr<TUpdateFRM> form;
};

TEST_F(UpdateFrmTest, ComponentsAndTexts)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Automatic Update"));
    EXPECT_EQ(form->DownloadBtn->text(), QStringLiteral("Download Latest Version"));
    EXPECT_FALSE(form->DownloadBtn->isEnabled());
    for (const char* name : {"ActionName", "ProgressBar", "versionlabel", "latestversion", "Summary", "DownloadBtn"})
        EXPECT_TRUE(form->findChild<QWidget*>(QLatin1String(name))) << name;
    // site() reports the origin passed to setSite: plain HTTP, the loopback address and the fake
    // server's port.
    EXPECT_EQ(form->site(), "http://127.0.0.1:" + std::to_string(server.port()));
}

// The latest version is compared as a whole with the program's own version text.
TEST_F(UpdateFrmTest, VersionCheckColoursTheLatestVersion)
{
    struct Case {
        std::string ini;
        const char* latest;
        unsigned colour;
        bool downloadEnabled;
    };
    // Ver is compared byte for byte. Lower-case "demo 1.0" counts as newer. A missing Ver key, or
    // a Ver outside [LatestVersion], shows an empty latest version and also counts as newer.
    const Case cases[] = {
        {versionIni("DEMO 1.0"), "DEMO 1.0", TUpdateFRM::SameColor, false},
        {versionIni("DEMO 1.1", "http://x/setup.exe"), "DEMO 1.1", TUpdateFRM::NewerColor, true},
        {versionIni("demo 1.0"), "demo 1.0", TUpdateFRM::NewerColor, true},
        {versionIni(""), "", TUpdateFRM::NewerColor, true},   // no "Ver": empty, so different
        {"[Other]\r\nVer=DEMO 1.0\r\n", "", TUpdateFRM::NewerColor, true},
    };
    for (const Case& c : cases) {
        server.serve(Script, c.ini);
        // Hiding first makes the next show a new showing, which starts a fresh information
        // download.
        form->hide();
        showAndWait();
        EXPECT_EQ(action(), TUpdateFRM::InformationText) << c.ini;
        EXPECT_EQ(text(form->versionlabel), "DEMO 1.0") << c.ini;
        EXPECT_EQ(text(form->latestversion), c.latest) << c.ini;
        EXPECT_EQ(form->latestversion->fontColor(), c.colour) << c.ini;
        EXPECT_EQ(form->DownloadBtn->isEnabled(), c.downloadEnabled) << c.ini;
        // ver.ini holds the server's answer unchanged, CRLF line ends included.
        EXPECT_EQ(folder.read("cache/ver.ini").toStdString(), c.ini);
    }
}

TEST_F(UpdateFrmTest, EveryShowingDownloadsTheInformationAgain)
{
    server.serve(Script, versionIni("DEMO 1.0"));
    showAndWait();
    EXPECT_EQ(form->latestversion->fontColor(), TUpdateFRM::SameColor);
    form->hide();
    server.serve(Script, versionIni("DEMO 2.0"));
    showAndWait();
    // Two showings make two requests: nothing from the first answer is reused.
    EXPECT_EQ(server.requestCount(Script), 2);
    EXPECT_EQ(text(form->latestversion), "DEMO 2.0");
    EXPECT_TRUE(form->DownloadBtn->isEnabled());
    // Only the update script is asked for, by GET.
    for (const FakeHttpServer::Request& r : server.requests()) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.target, Script);
    }
}

// A failed information download leaves the labels, the button state and ver.ini as they were
// after the last successful one.
TEST_F(UpdateFrmTest, FailedInformationDownloadKeepsThePreviousLabels)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"no server", [this] { server.setMode(FakeHttpServer::Mode::Refuse); }},
        {"not found", [this] { form->setSite(server.origin() + "/elsewhere"); }},
        {"too large",
         [this] {
             // The valid section is followed by MaxVersionFileBytes semicolons, so the whole
             // answer is over the limit; DEMO 9.9 must not appear in the labels.
             server.serve(Script, versionIni("DEMO 9.9") + std::string(TUpdateFRM::MaxVersionFileBytes, ';'));
         }},
    };
    for (const Case& c : cases) {
        // Each case restarts from a cache folder, a serving server and the right site, undoing
        // what the previous case broke.
        QDir(folder.path()).mkpath("cache");
        server.setMode(FakeHttpServer::Mode::Serve);
        form->setSite(server.origin());
        server.serve(Script, versionIni("DEMO 1.0"));
        form->hide();
        showAndWait();
        // ASSERT here, since the checks after the breakage only mean something once a good answer
        // has been shown.
        ASSERT_EQ(text(form->latestversion), "DEMO 1.0") << c.name;

        c.breakIt();
        form->hide();
        showAndWait();
        EXPECT_EQ(action(), TUpdateFRM::FailedText) << c.name;
        EXPECT_EQ(text(form->versionlabel), "DEMO 1.0") << c.name;
        EXPECT_EQ(text(form->latestversion), "DEMO 1.0") << c.name;
        EXPECT_EQ(form->latestversion->fontColor(), TUpdateFRM::SameColor) << c.name;
        // The kept latest version equals this version, so the button stays disabled as it was
        // after the good download.
        EXPECT_FALSE(form->DownloadBtn->isEnabled()) << c.name;
        // The failed or oversized answer does not overwrite the cached ver.ini.
        EXPECT_EQ(folder.read("cache/ver.ini").toStdString(), versionIni("DEMO 1.0")) << c.name;
    }
}

// A program folder without "cache" (a new user's, or one emptied by hand) gets it made, and the
// check works.
TEST_F(UpdateFrmTest, AMissingCacheFolderIsMade)
{
    // removeRecursively deletes the cache folder the fixture made, so the form must make it again
    // before writing ver.ini.
    ASSERT_TRUE(QDir(folder.file("cache")).removeRecursively());
    server.serve(Script, versionIni("DEMO 1.1", server.url("/files/setup-1.1.exe")));
    showAndWait();
    EXPECT_EQ(action(), TUpdateFRM::InformationText);
    EXPECT_EQ(text(form->latestversion), "DEMO 1.1");
    EXPECT_TRUE(form->DownloadBtn->isEnabled());
    EXPECT_EQ(folder.read("cache/ver.ini").toStdString(), versionIni("DEMO 1.1", server.url("/files/setup-1.1.exe")));
}

// The version running is shown whatever the server does; only the latest version stays
// unknown until the server has told it.
TEST_F(UpdateFrmTest, NoAnswerAtTheFirstShowingStillShowsThisVersion)
{
    struct Case {
        const char* name;
        std::function<void()> breakIt;
    };
    const Case cases[] = {
        {"no server", [this] { server.setMode(FakeHttpServer::Mode::Refuse); }},
        {"not found",
         [this] {
             server.setMode(FakeHttpServer::Mode::Serve);
             form->setSite(server.origin() + "/elsewhere");
         }},
        {"markup instead of a version file",
         [this] {
             form->setSite(server.origin());
             // Markup padded past MaxVersionFileBytes; whichever check catches it, nothing must be
             // taken from it as version information.
             server.serve(Script, "<html><img src=x width=30000></html>" + std::string(TUpdateFRM::MaxVersionFileBytes, 'x'));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no cached ver.ini, so no earlier answer can supply the latest
        // version.
        QFile::remove(folder.file("cache/ver.ini"));
        c.breakIt();
        form->hide();
        showAndWait();
        EXPECT_EQ(action(), TUpdateFRM::FailedText);
        EXPECT_EQ(text(form->versionlabel), "DEMO 1.0");
        EXPECT_EQ(text(form->latestversion), "Unknown");
        EXPECT_FALSE(form->DownloadBtn->isEnabled());
    }
}

TEST_F(UpdateFrmTest, InstallerIsSavedUnderItsNameInCacheAndShownAfterTheNotice)
{
    // 5002 bytes, later compared byte for byte with the saved file and with the progress bar's
    // maximum and value.
    const std::string installer = "MZ" + std::string(5000, '\x90');
    server.serve("/files/quorvale-1.1-setup.exe", installer);
    server.serve(Script, versionIni("DEMO 1.1", server.url("/files/quorvale-1.1-setup.exe")));
    showAndWait();
    ASSERT_TRUE(form->DownloadBtn->isEnabled());

    form->DownloadBtn->click();
    // Checked right after click() returns, before the event loop runs, so the button and action
    // text change synchronously in the click handler.
    EXPECT_FALSE(form->DownloadBtn->isEnabled());
    EXPECT_EQ(action(), TUpdateFRM::InstallerText);
    EXPECT_EQ(form->latestversion->fontColor(), TUpdateFRM::NewerColor);
    // Once terminate has been called, the saved file, the notice and the shell call are all
    // checked afterwards.
    ASSERT_TRUE(waitUntil([&] { return host.terminated > 0; }));

    const QString saved = folder.file("cache/quorvale-1.1-setup.exe");
    EXPECT_EQ(QDir::cleanPath(form->installerPath()), QDir::cleanPath(saved));
    EXPECT_EQ(folder.read("cache/quorvale-1.1-setup.exe").toStdString(), installer);
    // Maximum and final value both equal the 5002 bytes of the installer.
    EXPECT_EQ(form->ProgressBar->maximum(), static_cast<int>(installer.size()));
    EXPECT_EQ(form->ProgressBar->value(), static_cast<int>(installer.size()));
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].kind, platform::DialogKind::Message);
    EXPECT_EQ(dialogs.asked()[0].text, TUpdateFRM::CloseNotice);
    // The fixture's DialogScript records the notice as a non-modal message; the next test covers
    // the real box.
    EXPECT_FALSE(dialogs.asked()[0].modal);
    // The installer is shown in its folder, never opened or run.
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].verb, "open");
    // The shell is asked to open the cache folder, not the installer file.
    EXPECT_EQ(QDir::cleanPath(shell.calls()[0].url.toLocalFile()), QDir::cleanPath(folder.file("cache")));
    EXPECT_EQ(host.terminated, 1);
}

// Without a script the notice is a real non-modal box: nothing happens until it is closed.
TEST(UpdateFrmNotice, TheProgramEndsOnlyAfterTheNoticeIsClosed)
{
    // There is no DialogScript in this test, so a real QMessageBox appears and has to be found and
    // clicked.
    testsupport::TempProgramFolder folder;
    QDir(folder.path()).mkpath("cache");
    Host host(folder.path());
    FakeHttpServer server;
    platform::ShellRecorder shell;
    server.serve("/setup.exe", "MZ");
    server.serve(Script, versionIni("DEMO 1.1", server.url("/setup.exe")));
    TUpdateFRM form(host);
    form.setSite(server.origin());
    form.show();
    ASSERT_TRUE(waitUntil([&] { return !form.downloading(); }));
    form.DownloadBtnClick();
    QMessageBox* box = nullptr;
    // The box shows up only once the installer has arrived, after DownloadBtnClick returns, so the
    // test polls for a visible child box.
    ASSERT_TRUE(waitUntil([&] {
        box = form.findChild<QMessageBox*>();
        return box && box->isVisible();
    }));
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(platform::ToUtf8(box->text()), TUpdateFRM::CloseNotice);
    // While the box is open nothing else has happened: the program is not ended and the folder is
    // not opened.
    EXPECT_EQ(host.terminated, 0);
    EXPECT_TRUE(shell.calls().empty());
    box->button(QMessageBox::Ok)->click();
    // Clicking OK lets the rest run: one terminate call and one shell call for the cache folder.
    ASSERT_TRUE(waitUntil([&] { return host.terminated == 1; }));
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(QDir::cleanPath(shell.calls()[0].url.toLocalFile()), QDir::cleanPath(folder.file("cache")));
}

TEST_F(UpdateFrmTest, InstallerFileNameIsTheLastPartOfTheAddress)
{
    struct Case {
        const char* address;
        const char* name;
    };
    // The name is what follows the last '/', '\\' or ':', e.g. "dl:setup.exe" gives "setup.exe".
    // Query text stays in, a trailing separator gives an empty name, and ".." comes back as is;
    // such names are refused only at download time.
    const Case cases[] = {
        {"http://www.quorvale.com/files/setup.exe", "setup.exe"},
        {"setup.exe", "setup.exe"},
        {"http://www.quorvale.com/files\\win32\\setup.exe", "setup.exe"},
        {"http://www.quorvale.com/dl:setup.exe", "setup.exe"},
        {"http://www.quorvale.com/get.php?file=setup.exe", "get.php?file=setup.exe"},
        {"http://www.quorvale.com/files/", ""},
        {"http://www.quorvale.com/..", ".."},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TUpdateFRM::InstallerFileName(c.address), c.name) << c.address;
}

// An installer address whose name would not stay a plain file in "cache", or no address at
// all, fails like an unreachable server: nothing is fetched, shown or ended.
TEST_F(UpdateFrmTest, InstallerDownloadFailures)
{
    struct Case {
        const char* name;
        std::string downloadUrl; // "" leaves the key out; "@" is replaced by the server's origin
        bool fetched;
    };
    // fetched tells whether the installer request reaches the server at all; of these cases, only
    // the missing file does.
    const Case cases[] = {
        {"no DownloadUrl", "", false},
        {"no file name", "@/files/", false},
        {"dot-dot name", "@/files/..", false},
        {"not found", "@/files/missing.exe", true},
        {"not HTTP", "file:///etc/hostname", false},
        // A control character would reach the file name (the server does have the file).
        {"control character", "@/files/setup\x7f.exe", false},
    };
    // The file with the control character exists under its escaped path, so a refusal in that case
    // comes from the form's own name check, not from the server.
    server.serve("/files/setup%7F.exe", "MZ");
    for (const Case& c : cases) {
        std::string url = c.downloadUrl;
        // A leading '@' marks a path on the fake server, e.g. "@/files/.." becomes the origin
        // followed by "/files/..".
        if (!url.empty() && url[0] == '@')
            url = server.origin() + url.substr(1);
        server.serve(Script, versionIni("DEMO 1.1", url));
        form->hide();
        showAndWait();
        // Every case announces DEMO 1.1, so the button is enabled; the address is only judged on
        // click.
        ASSERT_TRUE(form->DownloadBtn->isEnabled()) << c.name;
        const std::size_t before = server.requests().size();
        form->DownloadBtnClick();
        ASSERT_TRUE(waitUntil([&] { return !form->downloading(); })) << c.name;
        EXPECT_EQ(action(), TUpdateFRM::FailedText) << c.name;
        // Comparing the request count before and after the click shows whether the form contacted
        // the server for the installer.
        EXPECT_EQ(server.requests().size() > before, c.fetched) << c.name;
        EXPECT_FALSE(form->DownloadBtn->isEnabled()) << c.name;
    }
    // Pending events are processed so that any late notice, shell call or terminate would be seen
    // by the final checks.
    QApplication::processEvents();
    EXPECT_TRUE(dialogs.asked().empty());
    EXPECT_TRUE(shell.calls().empty());
    EXPECT_EQ(host.terminated, 0);
    // Only ver.ini is left in cache, and the program folder itself gets no files.
    EXPECT_EQ(QDir(folder.file("cache")).entryList(QDir::Files), QStringList{"ver.ini"});
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{});
}

TEST_F(UpdateFrmTest, DownloadButtonDoesNothingWithoutANewerVersion)
{
    // No information at all.
    form->DownloadBtn->setEnabled(true);
    // Before any information has arrived, a click on a button enabled by hand disables it and
    // starts no download.
    form->DownloadBtnClick();
    EXPECT_FALSE(form->DownloadBtn->isEnabled());
    EXPECT_FALSE(form->downloading());
    // Up to date.
    server.serve(Script, versionIni("DEMO 1.0", server.url("/setup.exe")));
    showAndWait();
    form->DownloadBtn->setEnabled(true);
    form->DownloadBtnClick();
    EXPECT_FALSE(form->DownloadBtn->isEnabled());
    EXPECT_FALSE(form->downloading());
    EXPECT_EQ(server.requestCount("/setup.exe"), 0);
    // The action text is still InformationText, so the click did not start an installer download.
    EXPECT_EQ(action(), TUpdateFRM::InformationText);
}

TEST_F(UpdateFrmTest, ProgressIsShownWhileTheInstallerArrives)
{
    // An 8000-byte body whose sending stops after 3000 bytes, leaving the download open midway.
    FakeHttpServer::Response half;
    half.body = std::string(8000, 'i');
    half.stallAfter = 3000;
    server.serve("/setup.exe", half);
    server.serve(Script, versionIni("DEMO 1.1", server.url("/setup.exe")));
    showAndWait();
    form->DownloadBtn->click();
    // The value reaches 3000 while the maximum already shows 8000, so the maximum does not come
    // from the bytes received so far.
    ASSERT_TRUE(waitUntil([&] { return form->ProgressBar->value() == 3000; }));
    EXPECT_EQ(form->ProgressBar->maximum(), 8000);
    EXPECT_TRUE(form->downloading());
    EXPECT_FALSE(form->DownloadBtn->isEnabled());
    EXPECT_EQ(action(), TUpdateFRM::InstallerText);
    // saveLook only writes a picture when the picture folder is set; it checks nothing.
    saveLook(*form, "update_downloading.png");

    // A new showing abandons it and checks again; nothing is kept from the half installer.
    form->hide();
    // Hiding and showing again abandons the stalled installer and fetches the script a second
    // time.
    showAndWait();
    EXPECT_EQ(action(), TUpdateFRM::InformationText);
    EXPECT_EQ(server.requestCount(Script), 2);
    // No partial installer file is left in cache.
    EXPECT_EQ(QDir(folder.file("cache")).entryList(QDir::Files), QStringList{"ver.ini"});
    EXPECT_EQ(host.terminated, 0);
}

TEST_F(UpdateFrmTest, ClosingTheProgramWhileDownloadingIsSafe)
{
    // Stall mode holds the script request open, so the form is still downloading when it is
    // destroyed.
    server.setMode(FakeHttpServer::Mode::Stall);
    form->show();
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(Script) == 1; }));
    EXPECT_TRUE(form->downloading());
    // Destroying the form mid-download must close its connection and must not end the program.
    form.reset();
    ASSERT_TRUE(waitUntil([&] { return server.openConnections() == 0; }));
    EXPECT_EQ(host.terminated, 0);
}

TEST_F(UpdateFrmTest, Look)
{
    server.serve(Script, versionIni("DEMO 1.1", server.url("/setup.exe")));
    showAndWait();
    const QImage shot = grabLook(*form, "update_newer.png");
    // latestversion sits inside GroupBox1, so its geometry is moved by the group box's position to
    // get form coordinates.
    EXPECT_EQ(shot.size(), QSize(TUpdateFRM::FormWidth, TUpdateFRM::FormHeight));
    // latestversion is drawn in red.
    EXPECT_TRUE(hasColour(shot, form->latestversion->geometry().translated(form->GroupBox1->pos()), QColor(0xFF, 0, 0)));
    // Then the same version, checked for the dark green (0, 0x80, 0) in the same area.
    server.serve(Script, versionIni("DEMO 1.0"));
    form->hide();
    showAndWait();
    const QImage same = grabLook(*form, "update_same.png");
    EXPECT_TRUE(hasColour(same, form->latestversion->geometry().translated(form->GroupBox1->pos()), QColor(0, 0x80, 0)));
}

} // namespace
