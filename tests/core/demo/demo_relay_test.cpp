// The demo server as a relay between several accounts, driven by bare loopback sockets: presence,
// private lines, messages kept for the next sign-in, the bot, conferences, and the brokering of
// file offers and voice invitations with the addresses from the AGENT lines.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <span>
#include <string>

#include <QDateTime>

#include "core/demo/demo_line_client.h"
#include "support/demo_bot.h"
#include "support/demo_server.h"

using demotest::LineClient;
using demotest::Lines;
using testsupport::DemoAccount;
using testsupport::DemoServer;
using namespace std::chrono_literals;

namespace {

// A kept message carries the UTC time the server took it after its sender.
const std::regex KeptStamp(R"( (\d{8}T\d{6}Z):)");

// The lines with the stamps of kept messages taken out (each one checked to be today's).
Lines unstamped(const Lines& lines)
{
    // Builds a new list in the same order. Today is read once per call, in UTC, as eight digits,
    // so the string comparison below orders days correctly: both sides have the same fixed width.
    Lines out;
    const std::string today = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd")).toStdString();
    for (const std::string& line : lines) {
        std::smatch stamp;
        // rfind at position 0 is a prefix test, so only SENDIM lines are rewritten. regex_search
        // takes the first text that is a space, the stamp and a colon.
        if (line.rfind("SENDIM ", 0) == 0 && std::regex_search(line, stamp, KeptStamp)) {
            // A message kept over midnight is stamped the day before.
            EXPECT_LE(stamp[1].str().substr(0, 8), today) << line;
            // The match took in the space before the stamp and the colon after it. Prefix plus ":"
            // plus suffix turns "SENDIM alice <stamp>:{<Arial;10;clRed}first" into "SENDIM
            // alice:{<Arial;10;clRed}first", the form of a message delivered live.
            out.push_back(stamp.prefix().str() + ":" + stamp.suffix().str());
        } else {
            out.push_back(line);
        }
    }
    return out;
}

// A server with the sample accounts, a fixed challenge, keys "k1", "k2", ... and a quick bot.
struct Net {
    // Members are built before this body runs, so server already exists here. The challenge "abc"
    // is what LineClient::signIn waits for in "CHALLENGE 1:abc" and hashes with the password; any
    // other challenge makes signIn return "no challenge".
    Net()
    {
        server.setChallenge("abc");
        // The mutable lambda owns its counter, which starts at 0, so the first key is "k1", the
        // next "k2", and so on. Each Net has its own counter, which is why every case of
        // expectBrokered sees "k1" again.
        server.setKeyMaker([n = 0]() mutable { return "k" + std::to_string(++n); });
        // Short bot delays keep the bot's notices and replies within the time next() waits for a
        // line.
        server.setBotDelays(1ms, 20ms);
        // A failed listen is recorded but not fatal; online() then has no port to connect to.
        EXPECT_TRUE(server.listen());
    }
    // Signed in and present (AGENT, with a listener when p2pPort is not 0); the server has read
    // the AGENT line when this returns.
    std::unique_ptr<LineClient> online(const std::string& user, int p2pPort = 0, const std::string& password = "secret")
    {
        // Each call opens its own loopback connection, so two calls for one user give two sessions
        // of that user.
        auto client = std::make_unique<LineClient>(server.port());
        // This is EXPECT_EQ, not ASSERT_EQ, because gtest's fatal assertions only compile in
        // functions returning void. A failed sign-in is recorded and the client is still returned.
        EXPECT_EQ(client->signIn(user, password), "AUTH 1:" + user);
        client->agent(p2pPort);
        // settle sends a status question and takes every line up to its answer. Replies and
        // presence lines caused by signing in are dropped, so the test starts with nothing pending
        // on this client.
        client->settle();
        return client;
    }

    // The tests rely on these accounts holding alice, bob, carol and the bot Bobby, each signing
    // in with the default password "secret".
    DemoServer server{DemoServer::sampleAccounts()};
};

// Mixing Net into the fixture lets TEST_F bodies call online() and server directly. Tests that
// need a fresh server for each case build a Net themselves.
class Relay : public ::testing::Test, public Net {};

// A fixed 32-character signature that, together with the file name, tells one file offer from
// another.
const std::string Sig = "0123456789abcdef0123456789abcdef";
const std::string Name = testsupport::demoEscape("my file.txt"); // my%20file%2Etxt
// The bot's font head, put in front of every text the bot writes on its own.
const std::string BotFont = testsupport::DemoBot::Font;

// Rebuilds the wire form: each line followed by CR LF, the separator LineClient splits on, so the
// result can be compared with LineClient::raw byte for byte.
std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

} // namespace

// online() settles each client as it joins, so alice's settle here finds only carol's presence,
// which carries carol's own status text.
TEST_F(Relay, PresenceIsShownBothWaysAndFollowsStatusStealthAndSignOut)
{
    auto alice = online("alice");
    auto carol = online("carol");
    EXPECT_EQ(alice->settle(), Lines{"QSTATUS carol 1:Back on Monday"});

    // bob is built by hand so the test can look at the gap between signing in and sending AGENT.
    auto bob = std::make_unique<LineClient>(server.port());
    ASSERT_EQ(bob->signIn("bob"), "AUTH 1:bob");
    // quiet() needs the answer about "nobody" as the very next line; a presence line for bob would
    // come first and make it false.
    EXPECT_TRUE(alice->quiet()); // signed in without AGENT: not shown yet
    bob->agent(6002);
    EXPECT_EQ(alice->next(), "QSTATUS bob 1:Out to lunch");
    EXPECT_EQ(carol->next(), "QSTATUS bob 1:Out to lunch");
    // bob's roster shows who is online now, with their own status texts.
    EXPECT_EQ(bob->loadRoster(),
              (Lines{"CONTACTC 1:3", "GROUPC 1:1", "QGROUPS 1:Friends", "QCONTACTS * Friends 1 Available:alice|Alice|0",
                     "QCONTACTS * Friends 1 Back%20on%20Monday:carol||0",
                     "QCONTACTS * Friends 1 Always%20here%2C%20always%20backwards:Bobby|Bobby (bot)|0", "PNDBUDDY 1:"}));

    // Each step is a line from bob and the single line alice and carol should each get. An empty
    // string means that side gets nothing, which is tested through its first character.
    const struct {
        const char* line; // from bob
        const char* toAlice; // "" nothing
        const char* toCarol;
    } steps[] = {
        {"STATUS s1 1:Busy now", "QSTATUS bob 1:Busy now", "QSTATUS bob 1:Busy now"},
        {"STATUS s1 0:", "QSTATUS bob 0:", "QSTATUS bob 0:"},
        {"STATUS s1 0:", "", ""}, // no change, nothing told
        {"STATUS s1 1:Back", "QSTATUS bob 1:Back", "QSTATUS bob 1:Back"},
        {"STEALTH s1 alice:1", "QSTATUS bob 0:", ""},
        {"STEALTH s1 ALICE:0", "QSTATUS bob 1:Back", ""},
    };
    // STEALTH towards alice shows bob offline to her alone, so carol hears nothing. The second
    // STEALTH names ALICE and is expected to reach alice regardless of case.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        bob->send(step.line);
        // bob's settle waits for the answer to his own status question, which the test takes as
        // proof that the step line was handled before the checks below.
        bob->settle();
        if (*step.toAlice) {
            EXPECT_EQ(alice->next(), step.toAlice);
        }
        if (*step.toCarol) {
            EXPECT_EQ(carol->next(), step.toCarol);
        }
        // After the expected line, quiet proves that no second line went to either side.
        EXPECT_TRUE(alice->quiet());
        EXPECT_TRUE(carol->quiet());
    }

    // The question names BOB, but the answer carries the stored spelling "bob".
    alice->send("QSTATUS s1:BOB");
    EXPECT_EQ(alice->next(), "QSTATUS bob 1:Back");
    // Closing bob's connection is expected to send an offline line to both watchers. isPresent is
    // checked only after those lines came, so the server has handled the close by then.
    bob->socket.disconnectFromHost();
    EXPECT_EQ(alice->next(), "QSTATUS bob 0:");
    EXPECT_EQ(carol->next(), "QSTATUS bob 0:");
    EXPECT_FALSE(server.isPresent("bob"));

    // Signed in appearing offline: present, but shown to nobody until a visible status.
    LineClient hidden(server.port());
    // The third argument makes signIn send "AUTH 0 bob 0:" plus the digest, which is the hidden
    // sign-in.
    ASSERT_EQ(hidden.signIn("bob", "secret", true), "AUTH 1:bob");
    hidden.agent();
    hidden.settle();
    // bob is present on the server, yet quiet shows that alice got no presence line, and a direct
    // question still answers 0.
    EXPECT_TRUE(server.isPresent("bob"));
    EXPECT_TRUE(alice->quiet());
    alice->send("QSTATUS s1:bob");
    EXPECT_EQ(alice->next(), "QSTATUS bob 0:");
    // A visible STATUS from the hidden session is the first thing alice hears of bob.
    hidden.send("STATUS s1 1:Visible again");
    EXPECT_EQ(alice->next(), "QSTATUS bob 1:Visible again");
}

TEST_F(Relay, PrivateMessagesAndNoticesReachTheOtherAccount)
{
    auto alice = online("alice");
    auto bob = online("bob");
    // alice settles again to take bob's presence line, because online() settled her before bob
    // existed.
    alice->settle();
    // Each case names the sender, the line, the receiver and the receiver's expected line. A null
    // receiver means the line should be dropped, which only the quiet checks prove.
    const struct {
        LineClient* from;
        const char* line;
        LineClient* to; // null: dropped
        const char* expected;
    } cases[] = {
        {alice.get(), "SENDIM s1 bob:{<Arial;10;clRed}Hi: how are you?", bob.get(), "SENDIM alice:{<Arial;10;clRed}Hi: how are you?"},
        {bob.get(), "SENDIM s1 ALICE:{<Arial;10;$00FF0000}fine &lt;3", alice.get(), "SENDIM bob:{<Arial;10;$00FF0000}fine &lt;3"},
        {bob.get(), "NOTIFY s1 alice:1", alice.get(), "NOTIFY bob:1"},
        {bob.get(), "NOTIFY s1 alice:0", alice.get(), "NOTIFY bob:0"},
        {alice.get(), "NOTIFY s1 bob:5", bob.get(), "NOTIFY alice:5"},
        {alice.get(), "NOTIFY s1 bob:3", bob.get(), "NOTIFY alice:3"},
        {alice.get(), "SENDIM s1 zed:{<Arial;10;clRed}anyone?", nullptr, ""}, // no such user
        {alice.get(), "NOTIFY s1 carol:1", nullptr, ""},                     // not signed in
        {alice.get(), "SENDIM s1 #nowhere:{<Arial;10;clRed}hi", nullptr, ""}, // no such conference
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // next() strips the session token: withoutSession cuts from the first space to the next
        // space or colon. So "SENDIM s4 alice:{...}" becomes "SENDIM alice:{...}".
        c.from->send(c.line);
        if (c.to) {
            EXPECT_EQ(c.to->next(), c.expected);
        }
        // quiet on the sender also makes sure the server handled the line before the next case
        // starts.
        EXPECT_TRUE(c.from->quiet());
        EXPECT_TRUE(alice->quiet());
        EXPECT_TRUE(bob->quiet());
    }
    // The bytes on the wire: each line as the server sent it, ended by CR LF.
    EXPECT_EQ(bob->raw, "CHALLENGE s1 1:abc\r\n" + joined(server.linesTo("bob")));
    // The first line recorded from alice is expected to be her AGENT line: port 0 gives capability
    // 128, along with the default host.
    EXPECT_EQ(server.linesFrom("alice").front(), "AGENT s1 128 192.0.2.7 0:WinXP.Quorvale Messenger0x09");

    // A second connection of alice gets what is sent to her as well.
    auto again = online("alice");
    // The message names alice once; both of her connections are expected to get it.
    bob->send("SENDIM s1 alice:{<Arial;10;clRed}both of you");
    EXPECT_EQ(alice->next(), "SENDIM bob:{<Arial;10;clRed}both of you");
    EXPECT_EQ(again->next(), "SENDIM bob:{<Arial;10;clRed}both of you");
}

TEST_F(Relay, MessagesToAnAccountNotSignedInArriveAfterItsNextRosterLoad)
{
    // carol is not signed in, so both SENDIM lines are kept, and "Carol" is expected to land in
    // carol's store too.
    auto alice = online("alice");
    alice->send("SENDIM s1 carol:{<Arial;10;clRed}first");
    alice->send("SENDIM s1 Carol:{<Arial;10;clRed}second");
    alice->send("NOTIFY s1 carol:1"); // notices are not kept
    // quiet shows that alice gets no answer for the kept messages or for the dropped notice.
    EXPECT_TRUE(alice->quiet());

    LineClient carol(server.port());
    ASSERT_EQ(carol.signIn("carol"), "AUTH 1:carol");
    carol.agent();
    // AGENT alone, without a settle, makes carol's presence visible to alice.
    EXPECT_EQ(alice->next(), "QSTATUS carol 1:Back on Monday");
    // loadRoster reads counts first. "CONTACTC 1:3" gives three contacts and "GROUPC 1:1" one
    // group, so one QGROUPS line ("Friends") is taken, one QCONTACTS query is sent, three contact
    // lines are read, and PNDBUDDY ends it. bob is offline and shows no status text.
    EXPECT_EQ(carol.loadRoster(),
              (Lines{"CONTACTC 1:3", "GROUPC 1:1", "QGROUPS 1:Friends", "QCONTACTS * Friends 1 Available:alice|Alice|0",
                     "QCONTACTS * Friends 0:bob|Bob|0",
                     "QCONTACTS * Friends 1 Always%20here%2C%20always%20backwards:Bobby|Bobby (bot)|0", "PNDBUDDY 1:"}));
    // The kept messages come right after PNDBUDDY. next(2) waits for both, and each must carry a
    // stamp.
    const Lines kept = carol.next(2);
    for (const std::string& line : kept)
        EXPECT_TRUE(std::regex_search(line, KeptStamp)) << line;
    EXPECT_EQ(unstamped(kept), (Lines{"SENDIM alice:{<Arial;10;clRed}first", "SENDIM alice:{<Arial;10;clRed}second"}));
    EXPECT_TRUE(carol.quiet());
    // The server's record keeps session tokens, which count up one per line on this connection: s1
    // went to the CHALLENGE answer, and s12 is the answer to carol.quiet. unstamped removes only
    // the stamp and keeps the token.
    EXPECT_EQ(unstamped(server.linesTo("carol")),
              (Lines{"AUTH s2 1:carol", "CONTACTC s3 1:3", "GROUPC s4 1:1", "QGROUPS s5 1:Friends",
                     "QCONTACTS s6 * Friends 1 Available:alice|Alice|0", "QCONTACTS s7 * Friends 0:bob|Bob|0",
                     "QCONTACTS s8 * Friends 1 Always%20here%2C%20always%20backwards:Bobby|Bobby (bot)|0",
                     "PNDBUDDY s9 1:", "SENDIM s10 alice:{<Arial;10;clRed}first", "SENDIM s11 alice:{<Arial;10;clRed}second",
                     "QSTATUS s12 nobody 0:"}));

    // Delivered once: the next sign-in finds nothing kept.
    carol.socket.disconnectFromHost();
    // Waiting for alice's offline line makes sure the first connection is gone before the second
    // signs in.
    EXPECT_EQ(alice->next(), "QSTATUS carol 0:");
    LineClient later(server.port());
    ASSERT_EQ(later.signIn("carol"), "AUTH 1:carol");
    // later signs in without AGENT. The roster still ends in PNDBUDDY, and quiet shows that no
    // kept message is delivered twice.
    EXPECT_EQ(later.loadRoster().back(), "PNDBUDDY 1:");
    EXPECT_TRUE(later.quiet());
}

TEST_F(Relay, KeepsABoundedNumberOfMessagesForAnAccount)
{
    auto alice = online("alice");
    // The bound is inclusive, so MaxOfflineMessages + 1 messages go out; with a bound of 3,
    // messages 0 to 3 are sent.
    for (std::size_t i = 0; i <= DemoServer::MaxOfflineMessages; ++i)
        alice->send("SENDIM s1 carol:{<Arial;10;clRed}" + std::to_string(i));
    // settle makes sure the server has taken every message before carol signs in.
    alice->settle();
    LineClient carol(server.port());
    ASSERT_EQ(carol.signIn("carol"), "AUTH 1:carol");
    carol.loadRoster();
    // carol.settle collects everything after the roster up to its status answer, which is the kept
    // messages.
    const Lines kept = unstamped(carol.settle());
    ASSERT_EQ(kept.size(), DemoServer::MaxOfflineMessages);
    // Only the first MaxOfflineMessages are kept. With a bound of 3, messages 0, 1 and 2 arrive
    // and 3 is lost, so the newest message over the bound is the one dropped.
    EXPECT_EQ(kept.front(), "SENDIM alice:{<Arial;10;clRed}0");
    EXPECT_EQ(kept.back(), "SENDIM alice:{<Arial;10;clRed}" + std::to_string(DemoServer::MaxOfflineMessages - 1));
}

TEST_F(Relay, TheBotTypesAndAnswersWithTheTextReversedOrABuzz)
{
    auto alice = online("alice");
    // Each case is a line to the bot and every line expected back. In the first case the runs come
    // back in reverse order and each run is reversed with its escapes kept whole: the blue
    // "&gt;dlroW&lt;" first, then the red " olleH".
    const struct {
        const char* line;
        Lines answer;
    } cases[] = {
        {"SENDIM s1 Bobby:{<Arial;10;clRed}Hello {<Arial;10;clBlue}&lt;World&gt;",
         {"NOTIFY Bobby:1", "NOTIFY Bobby:0", "SENDIM Bobby:{<Arial;10;clBlue}&gt;dlroW&lt;{<Arial;10;clRed} olleH"}},
        {"SENDIM s1 bobby:{<Verdana;12;$00804000}Buzz me, please", {"NOTIFY Bobby:1", "NOTIFY Bobby:0", "NOTIFY Bobby:5"}},
        {"NOTIFY s1 Bobby:5", {"NOTIFY Bobby:5"}},
        {"NOTIFY s1 Bobby:10", {"NOTIFY Bobby:12"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        alice->send(c.line);
        // next takes exactly as many lines as the case expects, and quiet then proves nothing more
        // came.
        EXPECT_EQ(alice->next(c.answer.size()), c.answer);
        EXPECT_TRUE(alice->quiet());
    }

    // Stopped, the bot is offline and its messages are kept; started, it reads and answers them.
    server.setBotEnabled(false);
    EXPECT_EQ(alice->next(), "QSTATUS Bobby 0:");
    EXPECT_FALSE(server.isPresent("Bobby"));
    alice->send("SENDIM s1 Bobby:{<Arial;10;clRed}abc");
    EXPECT_TRUE(alice->quiet());
    server.setBotEnabled(true);
    // On start the bot's presence comes first; then it reads the kept "abc" and answers "cba"
    // after its typing notices.
    EXPECT_EQ(alice->next(4), (Lines{"QSTATUS Bobby 1:Always here, always backwards", "NOTIFY Bobby:1", "NOTIFY Bobby:0",
                                     "SENDIM Bobby:{<Arial;10;clRed}cba"}));
}

TEST(DemoBot, ReversesTheShownTextByCharactersKeepingEachCharactersFont)
{
    // The cases show the rules. Heads move with their runs, and runs come back in reverse order.
    // Equal heads next to each other merge, and a head with no text is dropped. Text before the
    // first head is reversed in place. An unclosed "{<" or an escape with no ";" is plain text.
    const struct {
        const char* markup;
        const char* reversed;
    } cases[] = {
        {"{<Arial;10;clRed}abc", "{<Arial;10;clRed}cba"},
        {"{<A;10;clRed}ab{<B;12;$00FF0000}cd", "{<B;12;$00FF0000}dc{<A;10;clRed}ba"},
        {"{<A;10;clRed}ab{<A;10;clRed}cd", "{<A;10;clRed}dcba"},
        {"{<A;10;clRed}a&lt;b&gt;", "{<A;10;clRed}&gt;b&lt;a"},
        {"{<A;10;clRed}one\r\ntwo", "{<A;10;clRed}owt\r\neno"},
        {"{<A;10;clRed}x&lt", "{<A;10;clRed}tl&x"},
        {"hidden{<A;10;clRed}ab", "neddih{<A;10;clRed}ba"},
        {"{<A;10;clRed}{<B;8;clBlue}z", "{<B;8;clBlue}z"},
        {"{<A;10;clRed}", ""},
        {"{<open", "nepo<{"},
        {"", ""},
        // Characters as a reader counts them: other scripts, emoji with a skin tone, flags,
        // joined sequences and letters with combining marks come back whole.
        {"{<A;10;clRed}\u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d \U0001F44D\U0001F3FD",
         "{<A;10;clRed}\U0001F44D\U0001F3FD \u597d\u4f60 \u0442\u0435\u0432\u0438\u0440\u041f"},
        {"{<A;10;clRed}\U0001F3F3\uFE0F\u200D\U0001F308\U0001F1E9\U0001F1EA!",
         "{<A;10;clRed}!\U0001F1E9\U0001F1EA\U0001F3F3\uFE0F\u200D\U0001F308"},
        {"{<A;10;clRed}\U0001F1E9\U0001F1EA\U0001F1EB", "{<A;10;clRed}\U0001F1EB\U0001F1E9\U0001F1EA"},
        {"{<A;10;clRed}\U0001F469\u200D\U0001F469\u200D\U0001F467 e\u0301", "{<A;10;clRed}e\u0301 \U0001F469\u200D\U0001F469\u200D\U0001F467"},
        {"{<A;10;clRed}\uAC00\u1100\u1161\u11A8x", "{<A;10;clRed}x\u1100\u1161\u11A8\uAC00"},
        // A cluster never reaches over a head, an escape or a line end.
        {"{<A;10;clRed}a{<B;8;clBlue}\u0301b", "{<B;8;clBlue}b\u0301{<A;10;clRed}a"},
        {"{<A;10;clRed}&lt;\u0301\r\n\U0001F44D", "{<A;10;clRed}\U0001F44D\r\n\u0301&lt;"},
        // Bytes of an older client that are not UTF-8 are reversed one by one.
        {"{<A;10;clRed}ab\xE9", "{<A;10;clRed}\xE9" "ba"},
        {"{<A;10;clRed}\xF0\x9F\x91", "{<A;10;clRed}\x91\x9F\xF0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(testsupport::demoReverseMarkup(c.markup), c.reversed);
    }
    // demoShownText drops the text before the first head and the heads themselves, but leaves
    // escapes such as &lt; as they are.
    EXPECT_EQ(testsupport::demoShownText("hidden{<A;10;clRed}a{<B;8;clBlue}&lt;b"), "a&lt;b");
}

TEST_F(Relay, AConferenceOfThreeFromTheStartThroughMessagesToLeaving)
{
    // dave signs in with password "pw". A second add spelled DAVE is expected to fail, so names
    // clash regardless of case.
    ASSERT_TRUE(server.addAccount({"dave", "pw", {}, {}, {}, "Available", false}));
    EXPECT_FALSE(server.addAccount({"DAVE", "pw", {}, {}, {}, "Available", false}));
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    auto dave = online("dave", 0, "pw");
    // Each client settles to take the presence lines of those who came online after it.
    for (LineClient* c : {alice.get(), bob.get(), carol.get(), dave.get()})
        c->settle();

    // INITCONF answers alice with the new conference name "conf1" and sends bob an invitation; bob
    // then lists the members and joins.
    alice->send("INITCONF s1:bob");
    EXPECT_EQ(alice->next(), "INITCONF bob:conf1");
    EXPECT_EQ(bob->next(), "INVF alice:conf1");
    bob->send("CONFCHATTERS s1:conf1");
    EXPECT_EQ(bob->next(), "CONFCHATTERS 1 conf1:alice");
    bob->send("JOINCONF s1 alice:conf1");
    EXPECT_EQ(bob->next(), "JOINCONF conf1 alice:1");
    EXPECT_EQ(alice->next(), "NOTIFY #conf1 bob:23");

    // alice gets a success answer, carol gets the invitation, and bob, already a member, gets a
    // notice naming the invited user.
    alice->send("INVITECONF s1 conf1:carol");
    EXPECT_EQ(alice->next(), "INVITECONF conf1 carol:1");
    EXPECT_EQ(carol->next(), "INVF alice:conf1");
    EXPECT_EQ(bob->next(), "NOTIFY #conf1 alice:21 carol");
    carol->send("JOINCONF s1 alice:conf1");
    EXPECT_EQ(carol->next(), "JOINCONF conf1 alice:1");
    EXPECT_EQ(alice->next(), "NOTIFY #conf1 carol:23");
    EXPECT_EQ(bob->next(), "NOTIFY #conf1 carol:23");
    carol->send("CONFCHATTERS s1:conf1");
    EXPECT_EQ(carol->next(), "CONFCHATTERS 1 conf1:alice bob carol");

    // A conference message goes to every member except the sender, with the conference name before
    // the sender.
    bob->send("SENDIM s1 #conf1:{<Arial;10;clRed}Hi all: ready?");
    EXPECT_EQ(alice->next(), "SENDIM #conf1 bob:{<Arial;10;clRed}Hi all: ready?");
    EXPECT_EQ(carol->next(), "SENDIM #conf1 bob:{<Arial;10;clRed}Hi all: ready?");
    bob->send("NOTIFY s1 #conf1:1");
    EXPECT_EQ(alice->next(), "NOTIFY #conf1 bob:1");
    EXPECT_EQ(carol->next(), "NOTIFY #conf1 bob:1");
    bob->send("NOTIFY s1 #conf1:24 alice"); // the server's own notice: not carried
    // quiet on all three shows that the server's own notice went nowhere.
    for (LineClient* c : {alice.get(), bob.get(), carol.get()})
        EXPECT_TRUE(c->quiet());

    // Nobody gets in or speaks without an invitation; the invitation of a user who cannot take
    // it, or of a member, fails.
    const struct {
        LineClient* from;
        const char* line;
        const char* answer; // "" none
    } refusals[] = {
        {dave.get(), "JOINCONF s1 alice:conf1", "JOINCONF conf1 alice:0"},
        {dave.get(), "SENDIM s1 #conf1:{<Arial;10;clRed}let me in", ""},
        {dave.get(), "CONFCHATTERS s1:conf1", ""},
        {dave.get(), "INVITECONF s1 conf1:dave", "INVITECONF conf1 dave:0"},
        {alice.get(), "INVITECONF s1 conf1:zed", "INVITECONF conf1 zed:0"},
        {alice.get(), "INVITECONF s1 conf1:bob", "INVITECONF conf1 bob:0"},
        {alice.get(), "INVITECONF s1 conf9:dave", "INVITECONF conf9 dave:0"},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.line);
        r.from->send(r.line);
        if (*r.answer) {
            EXPECT_EQ(r.from->next(), r.answer);
        }
        for (LineClient* c : {alice.get(), bob.get(), carol.get(), dave.get()})
            EXPECT_TRUE(c->quiet());
    }

    // Leaving is announced to the others. carol's later message reaches nobody and her new join is
    // refused, so her invitation was used up.
    carol->send("LEAVECONF s1:conf1");
    EXPECT_EQ(alice->next(), "NOTIFY #conf1 carol:24 carol");
    EXPECT_EQ(bob->next(), "NOTIFY #conf1 carol:24 carol");
    carol->send("SENDIM s1 #conf1:{<Arial;10;clRed}still here?");
    carol->send("JOINCONF s1 alice:conf1");
    EXPECT_EQ(carol->next(), "JOINCONF conf1 alice:0");
    EXPECT_TRUE(alice->quiet());
    EXPECT_TRUE(bob->quiet());

    // The bot takes an invitation and says hello.
    alice->send("INVITECONF s1 conf1:Bobby");
    EXPECT_EQ(alice->next(), "INVITECONF conf1 Bobby:1");
    EXPECT_EQ(bob->next(), "NOTIFY #conf1 alice:21 Bobby");
    const Lines greeting{"NOTIFY #conf1 Bobby:23",
                         "SENDIM #conf1 Bobby:" + BotFont + "Hello everyone! I am Bobby, and I say everything backwards."};
    EXPECT_EQ(alice->next(2), greeting);
    EXPECT_EQ(bob->next(2), greeting);

    // A member whose connection closes leaves; with only the bot left the conference ends.
    bob->socket.disconnectFromHost();
    EXPECT_EQ(alice->next(2), (Lines{"QSTATUS bob 0:", "NOTIFY #conf1 bob:24 bob"}));
    EXPECT_EQ(carol->next(), "QSTATUS bob 0:");
    // After alice leaves only the bot remains, and CONFCHATTERS gets no answer.
    alice->send("LEAVECONF s1:conf1");
    alice->send("CONFCHATTERS s1:conf1");
    EXPECT_TRUE(alice->quiet());

    // A partner who is not signed in cannot be invited.
    alice->send("INITCONF s1:bob");
    EXPECT_EQ(alice->next(2), (Lines{"INITCONF bob:conf2", "INVITECONF conf2 bob:0"}));
}

namespace {

// A broker case: a name for the trace, the listener ports of alice and bob (0 makes agent send
// capability 128 and no port), and bob's steps.
struct Broker {
    const char* name;
    int alicePort; // 0: no listener
    int bobPort;
    // One step: a line bob sends, and the full lists of lines alice and bob should then get; an
    // empty list means nothing.
    struct Step {
        std::string bobLine;
        Lines toAlice;
        Lines toBob;
    };
    std::vector<Step> steps;
};

// Each case: alice offers bob something (offer, echoed back to her as echo), bob is handed
// get (or getNoHost when alice has no listener), then bob's steps and what each side gets.
void expectBrokered(std::span<const Broker> cases, const std::string& offer, const std::string& echo,
                    const std::string& get, const std::string& getNoHost)
{
    // Each case gets its own Net, so server state, offers and the key counter start over, and the
    // first key is "k1".
    for (const Broker& c : cases) {
        SCOPED_TRACE(c.name);
        Net net;
        auto alice = net.online("alice", c.alicePort);
        auto bob = net.online("bob", c.bobPort);
        // alice settles again to drop bob's presence line, which came after her own settle.
        alice->settle();
        alice->send(offer);
        EXPECT_EQ(alice->next(), echo);
        // The line bob is handed depends only on whether alice listens: with a port it carries her
        // address and port, without one it carries "0 0".
        EXPECT_EQ(bob->next(), c.alicePort ? get : getNoHost);
        for (const auto& step : c.steps) {
            SCOPED_TRACE(step.bobLine);
            bob->send(step.bobLine);
            // next(0) returns an empty list without waiting, so an empty expectation passes, and
            // the quiet checks then prove nothing came.
            EXPECT_EQ(alice->next(step.toAlice.size()), step.toAlice);
            EXPECT_EQ(bob->next(step.toBob.size()), step.toBob);
            EXPECT_TRUE(alice->quiet());
            EXPECT_TRUE(bob->quiet());
        }
    }
}

} // namespace

TEST(DemoRelayFiles, AnOfferIsBrokeredWithTheListenersOfBothSides)
{
    // bob is expected to get the loopback address rather than the host alice announced in AGENT.
    // The announced host is used only once setAnnouncedPeerHosts is on, as a later test shows.
    const std::string getFile = "GETFILE alice 127.0.0.1 6001 k1 " + Name + " 1234 8192:" + Sig;
    const std::string getFileNoHost = "GETFILE alice 0 0 k1 " + Name + " 1234 8192:" + Sig;
    const std::string tail = " " + Name + ":" + Sig;
    // As the case names show, the digit after alice in bob's ACCEPTFILE picks the way: 0 for bob
    // fetching, 1 for asking alice to push, which needs bob's listener. A name escaped another way
    // still matches, and a different signature matches no offer.
    const Broker cases[] = {
        {"both listen, the receiver fetches", 6001, 6002, {{"ACCEPTFILE s1 alice 0" + tail, {"ACCEPTFILE bob 0 0" + tail}, {}}}},
        {"the receiver could not reach the sender and asks for a push", 6001, 6002,
         {{"ACCEPTFILE s1 alice 0" + tail, {"ACCEPTFILE bob 0 0" + tail}, {}},
          {"ACCEPTFILE s1 alice 1" + tail, {"ACCEPTFILE bob 127.0.0.1 6002" + tail}, {}}}},
        {"the sender has no listener: it pushes", 0, 6002,
         {{"ACCEPTFILE s1 alice 1" + tail, {"ACCEPTFILE bob 127.0.0.1 6002" + tail}, {}}}},
        {"the receiver has no listener and fetches", 6001, 0, {{"ACCEPTFILE s1 alice 0" + tail, {"ACCEPTFILE bob 0 0" + tail}, {}}}},
        {"no way for a push either", 6001, 0,
         {{"ACCEPTFILE s1 alice 1" + tail, {"DENYFILE bob 1" + tail}, {"P2PFERROR alice 0" + tail}}}},
        {"refused, and the offer is gone", 6001, 6002,
         {{"DENYFILE s1 alice 0" + tail, {"DENYFILE bob 0" + tail}, {}},
          {"ACCEPTFILE s1 alice 0" + tail, {}, {"P2PFERROR alice 0" + tail}}}},
        {"the name escaped otherwise still matches", 6001, 6002,
         {{"ACCEPTFILE s1 alice 0 my%20file.txt:" + Sig, {"ACCEPTFILE bob 0 0" + tail}, {}}}},
        {"another signature is another offer", 6001, 6002,
         {{"ACCEPTFILE s1 alice 0 " + Name + ":ffff", {}, {"P2PFERROR alice 0 " + Name + ":ffff"}}}},
    };
    expectBrokered(cases, "SENDFILE s1 bob " + Name + " 1234 8192:" + Sig, "SENDFILE bob k1 " + Name + ":" + Sig,
                   getFile, getFileNoHost);
}

TEST_F(Relay, FileOffersThatCannotWorkAreRefusedAndErrorsReachTheReceiver)
{
    // Only alice listens here, so bob is handed her address.
    auto alice = online("alice", 6001);
    auto bob = online("bob");
    alice->settle();
    // The sender gives up on a push: the receiver is told.
    alice->send("SENDFILE s1 bob " + Name + " 10 8192:" + Sig);
    EXPECT_EQ(alice->next(), "SENDFILE bob k1 " + Name + ":" + Sig);
    EXPECT_EQ(bob->next(), "GETFILE alice 127.0.0.1 6001 k1 " + Name + " 10 8192:" + Sig);
    // alice's error is passed to bob once; the second error finds the offer ended and is dropped.
    alice->send("P2PFERROR s1 bob 0 " + Name + ":" + Sig);
    EXPECT_EQ(bob->next(), "P2PFERROR alice 0 " + Name + ":" + Sig);
    alice->send("P2PFERROR s1 bob 0 " + Name + ":" + Sig); // the offer has ended
    EXPECT_TRUE(bob->quiet());

    // Nobody to take it, or no way to meet: refused at once.
    alice->send("SENDFILE s1 carol " + Name + " 10 8192:" + Sig);
    // Offers to a signed-out or unknown user are refused to the sender with 1.
    EXPECT_EQ(alice->next(), "DENYFILE carol 1 " + Name + ":" + Sig);
    alice->send("SENDFILE s1 zed " + Name + " 10 8192:" + Sig);
    EXPECT_EQ(alice->next(), "DENYFILE zed 1 " + Name + ":" + Sig);
    bob->send("SENDFILE s1 Bobby " + Name + " 10 8192:" + Sig); // bob has no listener, nor the bot
    EXPECT_EQ(bob->next(), "DENYFILE Bobby 1 " + Name + ":" + Sig);
    EXPECT_TRUE(bob->quiet());

    // The bot refuses politely.
    alice->send("SENDFILE s1 Bobby " + Name + " 10 8192:" + Sig);
    // k2 shows that the refused offers took no key. The bot takes the offer's key, refuses with 0
    // and adds a message in its font.
    EXPECT_EQ(alice->next(3), (Lines{"SENDFILE Bobby k2 " + Name + ":" + Sig, "DENYFILE Bobby 0 " + Name + ":" + Sig,
                                     "SENDIM Bobby:" + BotFont + "Thank you, but I do not take files."}));

    // A server that hands out the announced address.
    server.setAnnouncedPeerHosts(true);
    // With announced hosts on, alice is handed carol's AGENT host and port 7001, and the key count
    // on this server goes on to k3.
    auto far = online("carol", 7001);
    // alice settles to drop carol's presence line.
    alice->settle();
    far->send("SENDFILE s1 alice " + Name + " 10 8192:" + Sig);
    EXPECT_EQ(alice->next(), "GETFILE carol 192.0.2.7 7001 k3 " + Name + " 10 8192:" + Sig);
    EXPECT_EQ(far->next(), "SENDFILE alice k3 " + Name + ":" + Sig);
}

TEST(DemoRelayVoice, AnInvitationIsBrokeredWithTheListenersOfBothSides)
{
    // Voice takes the same shape as a file offer, with the audio format in place of the name and
    // signature.
    const std::string getVoice = "GETVOICE alice 127.0.0.1 6001 k1 10 100:Stereo8bit48000Hz";
    const std::string getVoiceNoHost = "GETVOICE alice 0 0 k1 10 100:Stereo8bit48000Hz";
    // When bob has no listener, alice is given "0 0" for him, and a second request with 1 ends the
    // invitation with an error to both sides.
    const Broker cases[] = {
        {"both listen: the invited side connects, then asks the inviter to", 6001, 6002,
         {{"ACCEPTVOICE s1 alice 0:", {"ACCEPTVOICE bob 0 0:"}, {}},
          {"ACCEPTVOICE s1 alice 1:", {"ACCEPTVOICE bob 127.0.0.1 6002:"}, {}}}},
        {"the inviter has no listener", 0, 6002, {{"ACCEPTVOICE s1 alice 0:", {"ACCEPTVOICE bob 127.0.0.1 6002:"}, {}}}},
        {"the invited side has no listener and cannot connect", 6001, 0,
         {{"ACCEPTVOICE s1 alice 1:", {"ACCEPTVOICE bob 0 0:"}, {}},
          {"ACCEPTVOICE s1 alice 1:", {"P2PVERROR bob:"}, {"P2PVERROR alice:"}}}},
        {"refused", 6001, 6002,
         {{"DENYVOICE s1 alice:", {"DENYVOICE bob:"}, {}}, {"ACCEPTVOICE s1 alice 0:", {}, {"P2PVERROR alice:"}}}},
        {"no direct link came", 6001, 6002, {{"P2PVERROR s1 alice:", {"P2PVERROR bob:"}, {}}}},
    };
    expectBrokered(cases, "SENDVOICE s1 bob 10 100:Stereo8bit48000Hz", "SENDVOICE bob k1:Stereo8bit48000Hz", getVoice,
                   getVoiceNoHost);
}

TEST_F(Relay, VoiceInvitationsThatCannotWorkAreRefused)
{
    auto alice = online("alice", 6001);
    auto bob = online("bob");
    alice->settle();
    // Inviting a signed-out user is refused at once with DENYVOICE.
    alice->send("SENDVOICE s1 carol 10 100:Stereo8bit48000Hz");
    EXPECT_EQ(alice->next(), "DENYVOICE carol:");
    // The inviter ends it: the invited side hears of it.
    alice->send("SENDVOICE s1 bob 10 100:Stereo8bit48000Hz");
    EXPECT_EQ(alice->next(), "SENDVOICE bob k1:Stereo8bit48000Hz");
    EXPECT_EQ(bob->next(), "GETVOICE alice 127.0.0.1 6001 k1 10 100:Stereo8bit48000Hz");
    // The inviter's error is passed on to the invited side.
    alice->send("P2PVERROR s1 bob:");
    EXPECT_EQ(bob->next(), "P2PVERROR alice:");
    bob->send("SENDVOICE s1 Bobby 10 100:Stereo8bit48000Hz"); // neither bob nor the bot listens
    // Unlike a file offer, an invitation to the bot that cannot work ends with P2PVERROR. No key
    // is used: alice's next invitation gets k2.
    EXPECT_EQ(bob->next(), "P2PVERROR Bobby:");
    alice->send("SENDVOICE s1 Bobby 10 100:Stereo8bit48000Hz");
    // The bot takes the key, refuses, and writes in its font.
    EXPECT_EQ(alice->next(3), (Lines{"SENDVOICE Bobby k2:Stereo8bit48000Hz", "DENYVOICE Bobby:",
                                     "SENDIM Bobby:" + BotFont + "Sorry, I cannot talk. Let us write instead!"}));
    EXPECT_TRUE(alice->quiet());
    EXPECT_TRUE(bob->quiet());
}
