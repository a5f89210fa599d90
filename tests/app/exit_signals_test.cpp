// A termination signal is one request to end, however often it comes at once: a whole client in a
// process of its own (this test program run again, with the program entry's signal handling),
// signed in to a scripted IM server and connected to a scripted IRC server, gets real signals
// from outside. Signals that come with the first, or while it is being acted on, end the program
// in order: the IM connection closed by the client, QUIT sent to the IRC server, the program's
// own exit. A signal that comes well after the first ends the program at once.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/types.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include "app/exit_signals.h"
#include "app/quorvale_app.h"
#include "app_client.h"
#include "core/startup/load_frm.h"
#include "irc/irc_client.h"
#include "platform/ini_file.h"
#include "support/fake_im_server.h"
#include "support/fake_irc_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using testsupport::FakeImServer;
using testsupport::FakeIrcServer;
using testsupport::waitUntil;

namespace {

constexpr const char* ChildVariable = "QUORVALE_SIGNALS_CHILD";
constexpr const char* HomeVariable = "QUORVALE_SIGNALS_HOME";
constexpr const char* IrcPortVariable = "QUORVALE_SIGNALS_IRC_PORT";

// What the child process runs: the client as the program entry makes it, its splash over,
// connected to the IRC server, until the client ends the event loop.
void runClientUntilItEnds()
{
    // As the program entry has it: the client ends the program, not its last window closing.
    QApplication::setQuitOnLastWindowClosed(false);
    app::StartupOptions options;
    options.programFolder = qEnvironmentVariable(HomeVariable);
    options.listenForMessages = false;
    app::QuorvaleApp client(std::move(options));
    app::ExitSignals exitSignals([&client](int) { client.Exit(); });
    ASSERT_TRUE(exitSignals.installed());
    client.Start();
    ASSERT_TRUE(QMetaObject::invokeMethod(client.loadFrm()->Timer, "timeout", Qt::DirectConnection));
    client.ircClient()->ConnectFromPreferences({"127.0.0.1", qEnvironmentVariableIntValue(IrcPortVariable), "", "alice"});
    QApplication::exec();
}

enum class Then { CloseIrc, Nothing };

struct Case {
    const char* name;
    bool twiceAtOnce;        // the first signal comes twice, back to back
    int again;               // a signal sent once QUIT has reached the IRC server (0: none)
    bool againWellAfter;     // ... only after the repeat window has passed since then
    Then server;             // what the IRC server does once the signals are sent
    bool endsInOrder;        // the program ends by itself (else by the signal's default action)
};

class ExitSignalRepeats : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(ExitSignalRepeats, AreOneRequestToEndUnlessTheyComeWellAfterTheFirst)
{
    if (qEnvironmentVariableIsSet(ChildVariable)) {
        runClientUntilItEnds();
        return;
    }
    const Case& c = GetParam();
    testsupport::TempProgramFolder folder(testsupport::TempProgramFolder::Seed::Defaults);
    FakeImServer im;
    im.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    FakeIrcServer irc;
    {
        platform::IniFile ini(folder.file(QStringLiteral("Config.ini")));
        ini.writeString("ImServers", "PrimaryHost", im.host());
        ini.writeInteger("ImServers", "PrimaryPort", im.port());
        ini.writeString("AutoLogin", "Enabled", "1");
        ini.writeString("AutoLogin", "Username", "alice");
        ini.writeString("AutoLogin", "Password", apptest::SecretDigest);
    }
    const QString positions = folder.file(QStringLiteral("cfgpos.ini"));
    QFile::remove(positions);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(ChildVariable), QStringLiteral("1"));
    env.insert(QLatin1String(HomeVariable), folder.path());
    env.insert(QLatin1String(IrcPortVariable), QString::number(irc.port()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    program.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    ASSERT_TRUE(program.waitForStarted());
    const pid_t pid = static_cast<pid_t>(program.processId());
    auto irclines = [&] { return irc.lines(); };
    auto has = [&](const std::string& prefix) {
        for (const std::string& line : irclines())
            if (line.rfind(prefix, 0) == 0)
                return true;
        return false;
    };
    // Signed in (the roster asked for) and registered on the IRC server.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& lines = im.last().lines;
            return std::find(lines.begin(), lines.end(), "CONTACTC s2:") != lines.end() && has("USER ");
        },
        60000));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    if (c.twiceAtOnce) {
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    // The first is acted on: the IM connection closed by the client, then QUIT on IRC.
    ASSERT_TRUE(waitUntil([&] { return has("QUIT ") || program.state() == QProcess::NotRunning; }, 60000));
    ASSERT_TRUE(has("QUIT ")) << "the program ended before QUIT reached the IRC server";
    EXPECT_TRUE(im.last().closedByClient);
    if (c.again != 0) {
        if (c.againWellAfter) {
            // The first signal came before QUIT was seen here: this is later than the window.
            const QDeadlineTimer windowOver(app::ExitSignals::RepeatWindowMs + 100);
            waitUntil([&] { return windowOver.hasExpired(); }, 60000);
        }
        ASSERT_EQ(program.state(), QProcess::Running);
        ASSERT_EQ(::kill(pid, c.again), 0);
    }
    if (c.server == Then::CloseIrc) {
        irc.closeConnection();
    }
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
    if (c.endsInOrder) {
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // The window's place was saved on the way out.
        EXPECT_TRUE(QFileInfo::exists(positions));
    } else {
        EXPECT_EQ(program.exitStatus(), QProcess::CrashExit);
    }
    // Exactly one QUIT, whatever came.
    int quits = 0;
    for (const std::string& line : irclines())
        quits += line.rfind("QUIT ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(quits, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ExitSignalRepeats,
    ::testing::Values(Case{"TwiceAtOnce", true, 0, false, Then::CloseIrc, true},
                      Case{"AgainWhileTheFirstIsActedOn", false, SIGTERM, false, Then::CloseIrc, true},
                      Case{"AnotherKindWhileTheFirstIsActedOnAndTheServerSilent", true, SIGHUP, false, Then::Nothing, true},
                      Case{"AgainWellAfterTheFirst", false, SIGTERM, true, Then::Nothing, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
