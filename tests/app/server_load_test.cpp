// What a busy or hostile server does to a whole client: buddy requests by the thousand come
// as a few windows at a time, one per requester; a termination signal ends the real program
// as its Exit command does.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/app_client.h"
#include "core/forms/add_request_frm.h"
#include "core/forms/add_request_windows.h"
#include "platform/ini_file.h"
#include "support/fake_im_server.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using core::AddRequestWindows;
using core::TAddRequestFrm;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

std::vector<std::string> requesters(const AddRequestWindows& windows)
{
    std::vector<std::string> users;
    for (const TAddRequestFrm* window : windows.openWindows())
        users.push_back(window->User);
    return users;
}

int visibleRequestWindows()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    return static_cast<int>(std::count_if(widgets.begin(), widgets.end(), [](QWidget* w) {
        return qobject_cast<TAddRequestFrm*>(w) && w->isVisible();
    }));
}

} // namespace

// One "PNDBUDDY" line naming 500 users, sent twice (the second time in other letter case):
// three windows open, one per requester, the rest wait in order and come as windows close.
TEST(ServerLoad, BuddyRequestsComeOnePerUserAFewAtATime)
{
    FakeImServer server;
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    apptest::SignedInClient client(server.host(), server.port(), "alice");
    ASSERT_TRUE(waitUntil([&] { return client.main().UserId == "alice" && !server.last().lines.empty(); }));
    AddRequestWindows& windows = *client.client.app->addRequests();

    std::string names;
    std::string shouted;
    for (int i = 0; i < 500; ++i) {
        names += (i ? " " : "") + std::string("user") + std::to_string(i);
        shouted += (i ? " " : "") + std::string("USER") + std::to_string(i);
    }
    server.sendNow("PNDBUDDY s5 1:" + names + "\r\nPNDBUDDY s6 1:" + shouted + "\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.main().protocol().currentSession() == "s6"; }));
    EXPECT_EQ(requesters(windows), (std::vector<std::string>{"user0", "user1", "user2"}));
    EXPECT_EQ(visibleRequestWindows(), static_cast<int>(AddRequestWindows::MaxOpen));
    ASSERT_EQ(windows.waiting().size(), 497u);
    EXPECT_EQ(windows.waiting().front(), "user3");
    EXPECT_EQ(windows.waiting().back(), "user499");

    // Answering one opens the next waiting one.
    TAddRequestFrm* first = windows.openWindows().front();
    QTest::mouseClick(first->Deny, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return requesters(windows).size() == 3 && requesters(windows).back() == "user3"; }));
    EXPECT_EQ(requesters(windows), (std::vector<std::string>{"user1", "user2", "user3"}));
    EXPECT_EQ(windows.waiting().size(), 496u);
    ASSERT_TRUE(waitUntil([&] { return !server.last().lines.empty() && server.last().lines.back() == "REJECTBUDDY s6:user0"; }));

    // A new request of a user whose window is open or who waits changes nothing; one whose
    // window has closed waits again at the end.
    server.sendNow("PNDBUDDY s7 1:user1 user400 user0\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.main().protocol().currentSession() == "s7"; }));
    EXPECT_EQ(windows.waiting().size(), 497u);
    EXPECT_EQ(windows.waiting().back(), "user0");
    EXPECT_EQ(visibleRequestWindows(), 3);
}

namespace {

// The real program, signed in to a scripted server, gets a termination signal.
struct SignalCase {
    const char* name;
    int number;
};

class ExitSignal : public ::testing::TestWithParam<SignalCase> {};

} // namespace

TEST_P(ExitSignal, EndsTheProgramAsExitDoes)
{
    testsupport::TempProgramFolder folder(testsupport::TempProgramFolder::Seed::Defaults);
    FakeImServer server;
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    const QString config = folder.file(QStringLiteral("Config.ini"));
    {
        platform::IniFile ini(config);
        ini.writeString("ImServers", "PrimaryHost", server.host());
        ini.writeInteger("ImServers", "PrimaryPort", server.port());
        ini.writeString("AutoLogin", "Enabled", "1");
        ini.writeString("AutoLogin", "Username", "alice");
        ini.writeString("AutoLogin", "Password", apptest::SecretDigest);
    }
    const QString positions = folder.file(QStringLiteral("cfgpos.ini"));
    QFile::remove(positions);
    ASSERT_FALSE(QFileInfo::exists(positions));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QUORVALE_HOME"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QUORVALE_BINARY_DIR "/src/app/quorvale"), {});
    ASSERT_TRUE(program.waitForStarted());
    // Signed in: the roster has been asked for.
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& lines = server.last().lines;
            return std::find(lines.begin(), lines.end(), "CONTACTC s2:") != lines.end();
        },
        60000));

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam().number), 0);
    ASSERT_TRUE(waitUntil([&] { return program.state() == QProcess::NotRunning; }, 60000));
    // The program ended by itself, not by the signal's default action.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // Signed out: the server saw the client close the connection.
    EXPECT_TRUE(server.last().closedByClient);
    // The window's place was saved.
    ASSERT_TRUE(QFileInfo::exists(positions));
    const platform::IniFile saved(positions);
    EXPECT_GT(saved.readInteger("Size", "Width", 0), 0);
    EXPECT_GT(saved.readInteger("Size", "Height", 0), 0);
    EXPECT_NE(saved.readInteger("Position", "Left", -100000), -100000);
    // Automatic sign-in stays on: ending the program is no sign-out by the user.
    EXPECT_EQ(platform::IniFile(config).readString("AutoLogin", "Enabled", ""), "1");
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Interrupt", SIGINT},
                                           SignalCase{"HangUp", SIGHUP}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });
