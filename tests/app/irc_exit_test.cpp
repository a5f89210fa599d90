// Ending the program leaves the IRC server with QUIT, so the other members of a channel see the
// user quit (not a dropped connection): from the Exit command and from a termination signal,
// against a real IRC server.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <string>

#include <QLineEdit>

#include "app/exit_signals.h"
#include "app/quorvale_app.h"
#include "app_client.h"
#include "core/main/main_frm.h"
#include "irc/irc_client.h"
#include "support/ngircd.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using testsupport::waitUntil;

namespace {

// One way for the program to end: name becomes the test's suffix, and bySignal picks a SIGTERM
// caught by ExitSignals over a direct Exit call.
struct EndCase {
    const char* name;
    bool bySignal;
};

class IrcAtExit : public ::testing::TestWithParam<EndCase> {};

} // namespace

TEST_P(IrcAtExit, TheChannelSeesTheUserQuit)
{
    testsupport::Ngircd server;
    if (!server.available())
        GTEST_SKIP() << "ngircd is not installed";
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    testsupport::RawIrc bob("rawbob");
    ASSERT_TRUE(bob.registerOn(server.port(), testsupport::ServerPassword));
    bob.send("JOIN #qtest");
    // 366 ends the server's name list for a join, so bob is in the channel before alice joins and
    // will see her JOIN.
    ASSERT_FALSE(bob.waitFor(" 366 rawbob #qtest ").empty());

    testsupport::TempProgramFolder folder(testsupport::TempProgramFolder::Seed::Defaults);
    apptest::Client client(folder);
    client.start();
    client.timerFires();
    irc::IrcClient& irc = *client.app->ircClient();
    irc.ConnectFromPreferences({"127.0.0.1", server.port(), testsupport::ServerPassword, "alice"});
    ASSERT_TRUE(waitUntil([&] { return client.main().IRCcommand->isEnabled(); }));
    client.main().IRCcommand->setText(QStringLiteral("/join #qtest"));
    client.main().IRCcommand->returnPressed();
    // Only alice's JOIN can reach bob with that prefix here, so her /join has taken effect.
    ASSERT_FALSE(bob.waitFor(":alice!").empty());

    std::unique_ptr<app::ExitSignals> exitSignals;
    if (GetParam().bySignal) {
        // The handler calls Exit, so both cases end through the same call; raise delivers SIGTERM
        // to this process.
        exitSignals = std::make_unique<app::ExitSignals>([&](int) { client.app->Exit(); });
        ASSERT_TRUE(exitSignals->installed());
        ASSERT_EQ(::raise(SIGTERM), 0);
    } else {
        client.app->Exit();
    }
    const std::string quit = bob.waitFor(" QUIT ");
    // rfind from position 0 only matches at the start, so this checks that the QUIT line comes
    // from alice.
    EXPECT_EQ(quit.rfind(":alice!", 0), 0u) << quit;
    EXPECT_NE(quit.find(irc::IrcClient::QuitMessage), std::string::npos) << quit;
    // Neither a reset nor a PART may appear: the channel must see a plain QUIT.
    EXPECT_TRUE(bob.linesWith("Connection reset").empty());
    EXPECT_TRUE(bob.linesWith(" PART ").empty());
    // The program ends once the server has closed the connection.
    ASSERT_TRUE(waitUntil([&] { return client.terminated == 1; }));
    EXPECT_FALSE(irc.connected());
}

// The name lambda turns each case's name into the test name, as in
// TheChannelSeesTheUserQuit/ExitCommand.
INSTANTIATE_TEST_SUITE_P(Ends, IrcAtExit,
                         ::testing::Values(EndCase{"ExitCommand", false}, EndCase{"TerminationSignal", true}),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });
