// What a busy or hostile server does to a whole client: presence changes by the thousand come
// as a few pop-up windows at a time, the rest merged; buddy requests by the thousand come as a
// few windows at a time, one per requester; a termination signal ends the real program as its
// Exit command does.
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
#include "core/forms/popup_frm.h"
#include "core/main/notice_queue.h"
#include "platform/clock.h"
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

// Counts the pop-up notice windows put on screen.
class PopupShows : public QObject {
public:
    PopupShows() { qApp->installEventFilter(this); }
    ~PopupShows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<core::TPopupFrm*>(watched))
            ++count;
        return false;
    }
};

std::vector<std::string> visibleNotices()
{
    std::vector<std::string> texts;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<core::TPopupFrm*>(w); popup && popup->isVisible())
            texts.push_back(popup->text());
    std::sort(texts.begin(), texts.end());
    return texts;
}

// A notice runs its course at once: held, faded, gone.
void finishNotice(core::TPopupFrm* popup)
{
    popup->Timer1Timer();
    for (int i = 0; i < 100 && popup->Timer2->isActive(); ++i)
        popup->Timer2Timer();
}

} // namespace

// A roster of 100 contacts, then 2,000 presence changes (every contact signs in and out ten
// times): four notice windows come on screen in all, one per contact; four more wait, taking
// their contacts' latest state; the other contacts are merged into one notice that comes last.
TEST(ServerLoad, PresenceChangesByTheThousandComeAsAFewNotices)
{
    FakeImServer server;
    server.expect("CHALLENGE 0:").send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    apptest::SignedInClient client(server.host(), server.port(), "alice");
    ASSERT_TRUE(waitUntil([&] { return client.main().UserId == "alice" && !server.last().lines.empty(); }));
    platform::ManualClock clock(1000);
    client.main().setClock(&clock);

    std::string roster = "CONTACTC s3 1:101\r\nGROUPC s4 1:1\r\nQGROUPS s5 1:Friends\r\n";
    for (int c = 0; c < 100; ++c)
        roster += "QCONTACTS s6 * Friends 0:c" + std::to_string(c) + "|Contact " + std::to_string(c) + "|0\r\n";
    roster += "QCONTACTS s6 * Friends 0:marker|Marker|0\r\n";
    server.sendNow(roster);
    ASSERT_TRUE(waitUntil([&] { return client.main().contactGroups().ContactNames().count() == 101; }));

    PopupShows shows;
    std::string flood;
    for (int i = 0; i < 2000; ++i)
        flood += "QSTATUS s7 c" + std::to_string(i % 100) + ((i / 100) % 2 == 0 ? " 1" : " 0") + ":\r\n";
    server.sendNow(flood + "QSTATUS s8 marker 1:done\r\n");
    ASSERT_TRUE(waitUntil([&] { return client.main().protocol().currentSession() == "s8"; }, 60000));

    // The windows come on screen one per turn of the event loop; each tells its contact's
    // latest change: signed out.
    const std::vector<std::string> first{"c0 has signed out", "c1 has signed out", "c2 has signed out",
                                         "c3 has signed out"};
    EXPECT_TRUE(waitUntil([&] { return visibleNotices() == first; })) << visibleNotices().size();
    EXPECT_EQ(shows.count, core::NoticeQueue::MaxShown);
    ASSERT_EQ(client.main().notices().waiting().size(), core::NoticeQueue::MaxWaiting);

    // As the notices on screen go, the waiting ones come, then the merged one.
    for (const core::TPopupFrm* popup : client.main().popups())
        ASSERT_TRUE(popup->isVisible());
    for (core::TPopupFrm* popup : std::vector<core::TPopupFrm*>(client.main().popups()))
        finishNotice(popup);
    const std::vector<std::string> waited{"c4 has signed out", "c5 has signed out", "c6 has signed out",
                                          "c7 has signed out"};
    EXPECT_TRUE(waitUntil([&] { return visibleNotices() == waited; })) << visibleNotices().size();
    for (core::TPopupFrm* popup : std::vector<core::TPopupFrm*>(client.main().popups()))
        finishNotice(popup);
    const std::vector<std::string> merged{"... and 93 more contacts signed in"};
    EXPECT_TRUE(waitUntil([&] { return visibleNotices() == merged; })) << visibleNotices().size();
    EXPECT_EQ(shows.count, 2 * core::NoticeQueue::MaxShown + 1);
}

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
