/*
 * Drives a TChatProtocol session against a scripted fake IM server over a real socket.
 * RecordingHost stands in for the main window: it owns the socket, answers the session's questions
 * from plain fields and records every callback and console line. Tests connect, then either wait
 * on what the server received or feed lines straight into ParseLine; linesSoFar proves the writes
 * are complete with a round-trip marker. The cases cover sign-in, cutting the stream into lines,
 * the limits on each read, decoding, the refusal of packets that would not make one line,
 * per-field escaping, request queues and each sender's line format.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QTimer>

#include "support/needs.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/chat_protocol_host.h"
#include "core/protocol/escaping.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "session_wiring.h"
#include "support/fake_im_server.h"
#include "support/sign_in_digest.h"
#include "support/temp_program_folder.h"
#include "support/wait.h"

using core::TChatProtocol;
using core::TQuorvalePacket;
using testsupport::FakeImServer;
using testsupport::waitUntil;

namespace {

// The owner as the main window would be: holds IMclient, wires its events to the session the
// way the connection code does, and records what the session asked of it.
class RecordingHost : public core::ChatProtocolHost {
public:
    // protocol is built on this host. folder and socket are declared before it, so both exist when
    // the protocol is constructed and when wireSession connects the socket's events to it.
    RecordingHost() : protocol(*this) { sessiontest::wireSession(socket, protocol); }

    // Returns once Open has been called; tests wait on the server's lines, not on the connection.
    void connectTo(const FakeImServer& server)
    {
        socket.setHost(server.host());
        socket.setPort(server.port());
        socket.Open();
    }

    platform::ClientSocket& IMclient() override { return socket; }
    // Every console line the session writes lands here in order: received lines marked <-- and
    // sent packets marked -->.
    void debugLog(const std::string& text) override { log.push_back(text); }
    // userId and passwordDigest read the fields below, so a test changes user or password before
    // the challenge is handled.
    std::string userId() const override { return user; }
    std::string passwordDigest() const override { return password; }
    QString programFolder() const override { return folder.path(); }
    // p2pActive and p2pPort feed the AGENT line; the port goes out only while listening, otherwise
    // it is 0.
    bool p2pActive() const override { return listening; }
    int p2pPort() const override { return listenPort; }
    // Each sign-in callback appends one entry to calls, so a test can compare the whole order, for
    // example challenge, clear, accepted Alice, completed online.
    void challengeReceived() override { calls.push_back("challenge"); }
    void clearSession() override { calls.push_back("clear"); }
    void signInAccepted(const std::string& user) override { calls.push_back("accepted " + user); }
    void signInCompleted(bool appearOffline) override
    {
        calls.push_back(std::string("completed ") + (appearOffline ? "offline" : "online"));
    }
    void signInRefused() override { calls.push_back("refused"); }

    // Matches whole lines; it does not search inside them.
    bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

    testsupport::TempProgramFolder folder;
    platform::ClientSocket socket;
    TChatProtocol protocol;
    std::vector<std::string> log;
    std::vector<std::string> calls;
    std::string user = "alice";
    std::string password = "5f933566e6a228758725650790720349"; // MD5 of "password"
    bool listening = false;
    int listenPort = 0;
};

// A sender and the line it must produce, without a name.
struct SenderCaseLite {
    std::function<void(TChatProtocol&)> send;
    const char* line;
};

} // namespace

// server is declared before host, so when a test ends the host and its socket are destroyed first.
class ChatProtocolSession : public ::testing::Test {
protected:
    // Connects and waits until the session has sent its challenge.
    void connect()
    {
        host.connectTo(server);
        // The session's first line on a new connection is CHALLENGE 0:.
        ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 1; }));
        ASSERT_EQ(server.last().lines[0], "CHALLENGE 0:");
    }
    void record(const char* command)
    {
        // handlers().add returns false for a command the protocol does not know, so a mistyped
        // command fails here.
        ASSERT_TRUE(host.protocol.handlers().add(command, [this](const TQuorvalePacket& p) { handled.push_back(p); }));
    }

    // The lines the session wrote so far, proven complete by a round trip: once the event loop
    // has turned, a marker line goes out on the session's connection and the server waits for
    // it; the connection keeps order, so whatever the session wrote before is in.
    std::vector<std::string> linesSoFar()
    {
        QCoreApplication::processEvents();
        const std::string marker = "ROUNDTRIP " + std::to_string(++markers);
        host.socket.SendText(marker + "\r\n");
        const auto has = [&](const std::string& line) { return line == marker; };
        // EXPECT rather than ASSERT because this helper returns a value; after a failed round trip
        // it still returns whatever has arrived.
        EXPECT_TRUE(waitUntil([&] { return std::any_of(server.last().lines.begin(), server.last().lines.end(), has); }))
            << "the round trip through the server";
        std::vector<std::string> lines;
        // Markers from earlier calls are dropped by their prefix as well.
        for (const std::string& line : server.last().lines)
            if (line.rfind("ROUNDTRIP ", 0) != 0)
                lines.push_back(line);
        return lines;
    }

    FakeImServer server;
    RecordingHost host;
    std::vector<TQuorvalePacket> handled;
    int markers = 0;
};

TEST_F(ChatProtocolSession, SignsInThroughChallengeAuthAgentAndTheRosterRequest)
{
    // The script has the server expect AGENT, CONTACTC and QBIN with session s8, the session of
    // the accepting AUTH line, and QBIN is the last line it expects.
    const std::string challenge = "8d1e3f0a77c2";
    const std::string auth = "AUTH 0 alice:" + testsupport::SignInDigest(host.password, challenge);
    // 128 with port 0: no listener and no connect flag, as in the NoListener row of the AGENT
    // table.
    const std::string agent = "AGENT s8 128 " + host.protocol.GetLocalIP() + " 0:WinXP.Quorvale Messenger0x09";
    server.expect("CHALLENGE 0:")
        .send("CHALLENGE s7 1:" + challenge)
        .expect(auth)
        .send("AUTH s8 1:Alice")
        .expect(agent)
        .expect("CONTACTC s8:")
        .expect("QBIN s8:")
        .stall();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return server.scriptDone(); }));

    EXPECT_TRUE(server.failures().empty()) << server.failures().front();
    EXPECT_EQ(server.last().received,
        "CHALLENGE 0:\r\n" + auth + "\r\n" + agent + "\r\nCONTACTC s8:\r\nQBIN s8:\r\n");
    // Four writes for five lines: the roster request and the avatar server request go together.
    EXPECT_EQ(host.socket.writeCount(), 4u);
    const auto& chunks = server.last().chunks;
    EXPECT_TRUE(std::any_of(chunks.begin(), chunks.end(), [](const std::string& c) {
        return c.find("CONTACTC s8:\r\nQBIN s8:\r\n") != std::string::npos;
    }));

    // clear comes between the challenge and the accepted sign-in. The name passed on is the
    // server's spelling, Alice, not the host's alice.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"challenge", "clear", "accepted Alice", "completed online"}));
    EXPECT_EQ(host.protocol.challenge(), challenge);
    // The archive folder is made under the server's spelling of the name.
    EXPECT_TRUE(QDir(host.folder.file("profiles/Alice/archive")).exists());
    // Packets are logged with -->, while the AUTH line is logged as written, with its CR LF and no
    // arrow.
    EXPECT_EQ(host.log, (std::vector<std::string>{
        "--> CHALLENGE 0:",
        "<-- CHALLENGE s7 1:" + challenge,
        auth + "\r\n",
        "<-- AUTH s8 1:Alice",
        "--> " + agent,
        "--> CONTACTC s8:",
        "--> QBIN s8:",
    }));
}

TEST_F(ChatProtocolSession, ARefusedSignInSendsNothingMore)
{
    // AUTH with 0 as its param refuses the sign-in.
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 0:").stall();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 2; }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"challenge", "refused"}));
    // At most the challenge and AUTH lines reach the server: no AGENT or roster request follows,
    // and no profile folder is made.
    EXPECT_LE(linesSoFar().size(), 2u);
    EXPECT_FALSE(QDir(host.folder.file("profiles")).exists());
}

TEST_F(ChatProtocolSession, AUserNameThatIsNoFolderNameStopsTheSignIn)
{
    // The server accepts with .. as the user name, which cannot be a folder; clear is called but
    // accepted is not.
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:..").stall();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return host.logged("*** Invalid user name '..'"); }));
    EXPECT_EQ(host.calls, (std::vector<std::string>{"challenge", "clear"}));
    EXPECT_LE(linesSoFar().size(), 2u);
    EXPECT_FALSE(QDir(host.folder.file("profiles")).exists());
}

struct AuthCase {
    const char* name;
    bool ownSocket; // mode "b"
    std::uint8_t appearOffline;
    std::string user;      // as typed (UTF-8)
    std::string challenge; // the server's bytes
    std::string head;      // the line up to its colon, as bytes
};

void PrintTo(const AuthCase& c, std::ostream* os) { *os << c.name; }

class ChatProtocolAuth : public ChatProtocolSession, public ::testing::WithParamInterface<AuthCase> {};

// The challenge is hashed as its bytes came, whatever they are; the user id goes out in cp1252
// where every character has a cp1252 byte, as the older clients sent it, else in UTF-8.
TEST_P(ChatProtocolAuth, TheSignInLineCarriesModeAndOfflineFlag)
{
    const AuthCase& c = GetParam();
    // host.user is set before the challenge is parsed. The CHALLENGE comes through ParseLine here
    // rather than over the wire.
    host.user = c.user;
    connect();
    host.protocol.AppearOffline = c.appearOffline;
    host.protocol.ParseLine("CHALLENGE 1:" + c.challenge);
    EXPECT_EQ(host.protocol.currentSession(), "") << "a two-word head has no session";
    // Only the head differs between cases; the digest part depends only on the stored password and
    // the challenge bytes.
    const std::string expected = c.head + ":" + testsupport::SignInDigest(host.password, c.challenge);

    // On the IM socket, the AUTH line is the second line the server receives, after CHALLENGE 0:.
    if (!c.ownSocket) {
        ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 2; }));
        EXPECT_EQ(server.last().lines[1], expected);
        return;
    }
    // An avatar transfer signs in on a socket of its own, with the IM session's challenge.
    FakeImServer avatarServer;
    platform::ClientSocket avatar;
    avatar.setHost(avatarServer.host());
    avatar.setPort(avatarServer.port());
    avatar.Open();
    ASSERT_TRUE(waitUntil([&] { return avatar.Active(); }));
    // Passing the avatar socket sends the line there instead; the console still logs it, decoded,
    // with its CR LF.
    host.protocol.SendAuth(c.user, host.password, &avatar);
    ASSERT_TRUE(waitUntil([&] { return avatarServer.last().lines.size() == 1; }));
    EXPECT_EQ(avatarServer.last().lines[0], expected);
    EXPECT_TRUE(host.logged(platform::DecodeText(expected) + "\r\n"));
}

// An offline byte of exactly 1 appends 0 to the head, 2 does not, and mode b never gets it.
INSTANTIATE_TEST_SUITE_P(Table, ChatProtocolAuth,
    ::testing::Values(
        AuthCase{"Visible", false, 0, "alice", "xyz", "AUTH 0 alice"},
        AuthCase{"Invisible", false, 1, "alice", "xyz", "AUTH 0 alice 0"},
        AuthCase{"OtherByteIsNotInvisible", false, 2, "alice", "xyz", "AUTH 0 alice"},
        AuthCase{"AvatarSocket", true, 0, "alice", "xyz", "AUTH b alice"},
        AuthCase{"AvatarSocketNeverInvisible", true, 1, "alice", "xyz", "AUTH b alice"},
        // Bytes from 0x80 up, one that is no UTF-8 at all and the C1 bytes cp1252 leaves out.
        AuthCase{"ChallengeOfHighBytes", false, 0, "alice", "\xe9\xff\x80\x81z\xc3", "AUTH 0 alice"},
        AuthCase{"AvatarSocketChallengeOfHighBytes", true, 0, "alice", "\xe9\xff\x80\x81z\xc3", "AUTH b alice"},
        AuthCase{"ChallengeOfUtf8", false, 0, "alice", "\xd0\x96\xe2\x82\xac", "AUTH 0 alice"},
        AuthCase{"Cp1252UserId", false, 0, "Ren\xc3\xa9\xe2\x82\xac", "xyz", "AUTH 0 Ren\xe9\x80"},
        AuthCase{"AvatarSocketCp1252UserId", true, 0, "Ren\xc3\xa9", "xyz", "AUTH b Ren\xe9"},
        AuthCase{"UserIdBeyondCp1252", false, 0, "Ren\xc3\xa9\xd0\x96", "xyz", "AUTH 0 Ren\xc3\xa9\xd0\x96"}),
    [](const ::testing::TestParamInfo<AuthCase>& info) { return std::string(info.param.name); });

// The known vector: password "secret" (its MD5 text is the stored digest), challenge "123".
TEST_F(ChatProtocolSession, TheSignInDigestOfAKnownVector)
{
    host.password = "5eb65d433a752f20d1da4eb86c784c8a";
    connect();
    host.protocol.ParseLine("CHALLENGE s1 1:123");
    // The second challenge, with AppearOffline set, gives a second AUTH line: only the head gains
    // 0, and the digest is unchanged.
    host.protocol.AppearOffline = 1;
    host.protocol.ParseLine("CHALLENGE s1 1:123");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 3; }));
    EXPECT_EQ(server.last().received, "CHALLENGE 0:\r\n"
                                      "AUTH 0 alice:324ec656542dd986b8e821ebbd8b49c18facaf\r\n"
                                      "AUTH 0 alice 0:324ec656542dd986b8e821ebbd8b49c18facaf\r\n");
}

TEST_F(ChatProtocolSession, SigningInInvisibleTellsTheWindow)
{
    host.protocol.AppearOffline = 1;
    server.send("CHALLENGE s1 1:abc").send("AUTH s2 1:alice").stall();
    host.connectTo(server);
    // Four calls: challenge, clear, accepted and completed, the last one marked offline.
    ASSERT_TRUE(waitUntil([&] { return host.calls.size() == 4; }));
    EXPECT_EQ(host.calls.back(), "completed offline");
}

struct AgentCase {
    const char* name;
    bool listening;
    int port;
    std::uint8_t connectFlag; // f2
    const char* number;
    const char* portText;
};

void PrintTo(const AgentCase& c, std::ostream* os) { *os << c.name; }

class ChatProtocolAgent : public ChatProtocolSession, public ::testing::WithParamInterface<AgentCase> {};

TEST_P(ChatProtocolAgent, IdentifiesTheClientWithItsCapabilities)
{
    const AgentCase& c = GetParam();
    connect();
    // Listening and the port are read when SendAgent builds the line, and the send itself sets f1
    // from listening.
    host.listening = c.listening;
    host.listenPort = c.port;
    host.protocol.Capabilities.f2 = c.connectFlag;
    // Sets the session to tok9, which the AGENT line then carries.
    host.protocol.ParseLine("QSTATUS tok9 bob 1:Away");
    host.protocol.SendAgent();
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 2; }));
    EXPECT_EQ(server.last().lines[1], std::string("AGENT tok9 ") + c.number + " " + host.protocol.GetLocalIP() + " "
        + c.portText + ":WinXP.Quorvale Messenger0x09");
    EXPECT_EQ(host.protocol.Capabilities.f1, c.listening ? 1 : 0);
}

// The numbers trace the weights: 128 alone, 160 with the connect flag (+32), 192 when listening
// (+64) and 224 with both. The port text is 0 whenever nothing listens, even with port 6000 set.
INSTANTIATE_TEST_SUITE_P(Table, ChatProtocolAgent,
    ::testing::Values(
        AgentCase{"NoListener", false, 6000, 0, "128", "0"},
        AgentCase{"NoListenerButConnects", false, 6000, 1, "160", "0"},
        AgentCase{"Listening", true, 6000, 0, "192", "6000"},
        AgentCase{"ListeningAndConnects", true, 6001, 1, "224", "6001"}),
    [](const ::testing::TestParamInfo<AgentCase>& info) { return std::string(info.param.name); });

TEST_F(ChatProtocolSession, CutsTheStreamIntoLines)
{
    record("SENDIM");
    server.stall();
    connect();
    // Two lines in one read, then a line split over two reads, with a lone CR and LF inside.
    server.sendNow("SENDIM s1 bob:hi\r\nSENDIM s2 carol:a:b\r\nSENDIM s3 dave:x\ry\n");
    // Only CR LF ends a line. Two lines are handled; the third keeps its lone CR and LF as data
    // and waits in the receive buffer until z and CR LF complete it.
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 2; }));
    EXPECT_EQ(host.protocol.receiveBuffer(), "SENDIM s3 dave:x\ry\n");
    server.sendNow("z\r\n");
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 3; }));
    EXPECT_EQ(handled[0].Session, "s1");
    EXPECT_EQ(handled[0].ParamList, (std::vector<std::string>{"bob"}));
    EXPECT_EQ(handled[0].Data, "hi");
    EXPECT_EQ(handled[1].Data, "a:b");
    EXPECT_EQ(handled[2].Data, "x\ry\nz");
    EXPECT_EQ(host.protocol.receiveBuffer(), "");
    // CR at the end of one read, LF at the start of the next.
    server.sendNow("SENDIM s4 erin:w\r");
    // A CR LF split across two reads still ends the line, and no stray LF is left at the start of
    // the next one.
    ASSERT_TRUE(waitUntil([&] { return host.protocol.receiveBuffer() == "SENDIM s4 erin:w\r"; }));
    server.sendNow("\nSENDIM s5 finn:v\r\n");
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 5; }));
    EXPECT_EQ(handled[3].Data, "w");
    EXPECT_EQ(handled[4].Data, "v");
    EXPECT_TRUE(host.logged("<-- SENDIM s1 bob:hi"));
}

TEST_F(ChatProtocolSession, ATooLongLineClosesTheConnection)
{
    record("SENDIM");
    server.stall();
    connect();
    // The long tail has no line end, so the buffer passes the limit. The connection is closed and
    // the buffer emptied, but the complete line before the tail is still handled.
    server.sendNow("SENDIM s1 bob:before\r\n" + std::string(TChatProtocol::MaxLineLength + 100, 'x'));
    ASSERT_TRUE(waitUntil([&] { return server.last().closedByClient; }));
    EXPECT_TRUE(host.logged("*** Received line longer than 1048576 bytes; connection closed"));
    EXPECT_FALSE(host.socket.Active());
    EXPECT_EQ(host.protocol.receiveBuffer(), "");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].Data, "before");
}

TEST_F(ChatProtocolSession, ALineOfTheLongestLengthIsStillHandled)
{
    record("SENDIM");
    server.stall();
    connect();
    const std::string head = "SENDIM s1 bob:";
    // Command, session, param and data together are exactly MaxLineLength bytes, so the limit does
    // not count the CR LF; the connection stays open and the next line follows.
    server.sendNow(head + std::string(TChatProtocol::MaxLineLength - head.size(), 'y') + "\r\nSENDIM s2 bob:next\r\n");
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled[0].Data.size(), TChatProtocol::MaxLineLength - head.size());
    EXPECT_EQ(handled[1].Data, "next");
    EXPECT_TRUE(host.socket.Active());
}

TEST_F(ChatProtocolSession, ManyLinesInOneReadAreHandledInOrder)
{
    record("SENDIM");
    server.stall();
    connect();
    std::string burst;
    for (int i = 0; i < 3000; ++i)
        burst += "SENDIM s" + std::to_string(i) + " bob:" + std::to_string(i) + "\r\n";
    // The tail without CR LF stays in the buffer. Every 499th line, from 0 up to 2994, is checked
    // for order.
    server.sendNow(burst + "SENDIM s bob:par");
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 3000 && host.protocol.receiveBuffer() == "SENDIM s bob:par"; }));
    for (int i = 0; i < 3000; i += 499)
        EXPECT_EQ(handled[static_cast<std::size_t>(i)].Data, std::to_string(i));
}

namespace {
// Counts the turns of the event loop: a zero-interval timer fires once per turn.
struct TurnCounter {
    // The timeout fires each time the event loop comes round to the timer, so a handler reads
    // turns to learn which turn it ran in.
    TurnCounter()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++turns; });
        timer.start();
    }
    QTimer timer;
    int turns = 0;
};

// A clock that moves on by step milliseconds each time it is read.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(std::uint64_t step) : m_step(step) {}
    // m_now is mutable because nowMs is const. The first reading returns step, the next 2*step,
    // and so on.
    std::uint64_t nowMs() const override { return m_now += m_step; }

private:
    std::uint64_t m_step;
    mutable std::uint64_t m_now = 0;
};
} // namespace

// A flood is handled a bounded number of lines per read, the event loop turning in between,
// every line once and in order.
TEST_F(ChatProtocolSession, AFloodIsHandledABoundedPartAtATime)
{
    TurnCounter counter;
    std::vector<int> turnOfLine;
    ASSERT_TRUE(host.protocol.handlers().add("SENDIM", [&](const TQuorvalePacket& p) {
        handled.push_back(p);
        turnOfLine.push_back(counter.turns);
    }));
    server.stall();
    connect();
    // Four full reads' worth of lines plus 17 more need five turns at the bound, hence the check
    // for at least five distinct turns below.
    const int lines = 4 * TChatProtocol::MaxLinesPerRead + 17;
    std::string burst;
    for (int i = 0; i < lines; ++i)
        burst += "SENDIM s" + std::to_string(i) + " bob:" + std::to_string(i) + "\r\n";
    server.sendNow(burst);
    // Allows up to 20 seconds for the whole flood.
    ASSERT_TRUE(waitUntil([&] { return handled.size() == static_cast<std::size_t>(lines); }, 20000));
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(handled[static_cast<std::size_t>(i)].Data, std::to_string(i));
    // No turn handled more than the bound, and the load took several turns.
    std::map<int, int> perTurn;
    for (const int turn : turnOfLine)
        ++perTurn[turn];
    EXPECT_GE(perTurn.size(), 5u);
    for (const auto& [turn, count] : perTurn)
        EXPECT_LE(count, TChatProtocol::MaxLinesPerRead) << "turn " << turn;
    // The receive buffer never held more than a read-ahead beyond the lines being handled.
    EXPECT_EQ(host.protocol.receiveBuffer(), "");
}

// The work of one read is bounded in time too: with a clock that runs fast, a read stops after
// a few lines and the rest follows on later turns. However slow the machine (a clock on which
// every reading is past the budget), each read handles one line at least, so the session
// never stalls; a hostile flood of empty and junk lines is read the same way.
TEST_F(ChatProtocolSession, AReadYieldsWhenItsTimeIsUp)
{
    struct Case {
        const char* what;
        std::uint64_t step;
        int perTurn; // lines handled in one turn at most
        std::string junk; // sent before the lines, each CR LF ended
    };
    // With a step of half the budget, two readings use the budget up, so at most two lines go in
    // each turn. With a step past the budget every reading is over it, yet one line per turn still
    // gets through, junk lines included.
    const Case cases[] = {
        {"a fast clock", TChatProtocol::MaxReadMs / 2, 2, ""},
        {"a clock always past the budget", TChatProtocol::MaxReadMs + 1, 1, ""},
        {"past the budget, after junk lines", TChatProtocol::MaxReadMs + 1, 1, "\r\n:::\r\n\x01\x02\r\n\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own server, host and clock, so one case's turns and handled lines
        // cannot count in another.
        FakeImServer caseServer;
        RecordingHost caseHost;
        std::vector<TQuorvalePacket> caseHandled;
        SteppingClock clock(c.step);
        caseHost.protocol.setClock(&clock);
        TurnCounter counter;
        std::map<int, int> perTurn;
        ASSERT_TRUE(caseHost.protocol.handlers().add("SENDIM", [&](const TQuorvalePacket& p) {
            caseHandled.push_back(p);
            ++perTurn[counter.turns];
        }));
        caseServer.stall();
        caseHost.connectTo(caseServer);
        ASSERT_TRUE(waitUntil([&] { return caseServer.last().lines.size() >= 1; }));
        std::string burst = c.junk;
        for (int i = 0; i < 50; ++i)
            burst += "SENDIM s bob:" + std::to_string(i) + "\r\n";
        caseServer.sendNow(burst);
        ASSERT_TRUE(waitUntil([&] { return caseHandled.size() == 50; }));
        EXPECT_EQ(caseHandled.back().Data, "49");
        for (const auto& [turn, count] : perTurn)
            EXPECT_LE(count, c.perTurn) << "turn " << turn;
        // Cleared before the loop body ends: clock is declared after caseHost and is destroyed
        // first, so the host must not keep a pointer to it.
        caseHost.protocol.setClock(nullptr);
    }
}

// The lines a server sent before it closed the connection are all handled, before the
// disconnect, even when they take several reads.
TEST_F(ChatProtocolSession, LinesSentBeforeTheServerClosedAreAllHandledFirst)
{
    bool disconnected = false;
    std::size_t handledAtDisconnect = 0;
    // Records how many lines had been handled when the socket reported the disconnect.
    QObject::connect(&host.socket, &platform::ClientSocket::OnDisconnect, [&] {
        disconnected = true;
        handledAtDisconnect = handled.size();
    });
    record("SENDIM");
    std::string burst;
    const int lines = 3 * TChatProtocol::MaxLinesPerRead;
    for (int i = 0; i < lines; ++i)
        burst += "SENDIM s bob:" + std::to_string(i) + "\r\n";
    // The server sends three reads' worth of lines and closes right away; all of them must be
    // handled before OnDisconnect fires.
    server.sendRaw(burst).drop();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return disconnected; }, 20000));
    EXPECT_EQ(handledAtDisconnect, static_cast<std::size_t>(lines));
}

TEST_F(ChatProtocolSession, AConsoleLineIsHandledLikeAReceivedOne)
{
    record("NOTIFY");
    // ParseLine takes the line as if it had been received: it sets the current session, logs the
    // line with <-- and reaches the handler.
    host.protocol.ParseLine("NOTIFY s5 bob:1");
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].Command, "NOTIFY");
    EXPECT_EQ(handled[0].Session, "s5");
    EXPECT_EQ(host.protocol.currentSession(), "s5");
    EXPECT_EQ(host.log, (std::vector<std::string>{"<-- NOTIFY s5 bob:1"}));
}

// Every field of a line from the wire is decoded on its own: UTF-8 kept, anything else read as
// cp1252; the fields, params and data, come out as UTF-8 and the console shows the decoded line.
TEST_F(ChatProtocolSession, EveryLineIsDecodedOnItsOwn)
{
    record("SENDIM");
    connect();
    struct Case {
        const char* name;
        std::string bytes;
        std::string param;
        std::string data;
    };
    const Case cases[] = {
        {"utf-8", "SENDIM s2 \xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0:\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80",
         "\xd0\x94\xd0\xb8\xd0\xbc\xd0\xb0", "\xe4\xbd\xa0\xe5\xa5\xbd \xf0\x9f\x98\x80"},
        {"cp1252", "SENDIM s2 J\xf6rg:caf\xe9 \x80", "J\xc3\xb6rg", "caf\xc3\xa9 \xe2\x82\xac"},
        // Hostile: valid sequences mixed with a cut one, a lone continuation and C1 bytes.
        {"broken", "SENDIM s2 bob:\xd0\x9e\xd0\xba \xe4\xbd \xbf\x81\x9d",
         "bob", "\xc3\x90\xc5\xbe\xc3\x90\xc2\xba \xc3\xa4\xc2\xbd \xc2\xbf\xc2\x81\xc2\x9d"},
        {"utf-8 after broken", "SENDIM s2 bob:\xce\xa9", "bob", "\xce\xa9"},
        // One field in cp1252 beside one in UTF-8: each reads as itself.
        {"a field each", "SENDIM s2 J\xf6rg:\xce\xa9 caf\xc3\xa9", "J\xc3\xb6rg", "\xce\xa9 caf\xc3\xa9"},
    };
    std::string wire;
    for (const Case& c : cases)
        wire += c.bytes + "\r\n";
    server.sendNow(wire);
    ASSERT_TRUE(waitUntil([&] { return handled.size() == std::size(cases); }));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(handled[i].ParamList.at(0), cases[i].param);
        EXPECT_EQ(handled[i].Data, cases[i].data);
        EXPECT_TRUE(host.logged("<-- SENDIM s2 " + cases[i].param + ":" + cases[i].data));
        // What came stays at hand for what goes back.
        const std::string bytes = cases[i].bytes.substr(std::string_view("SENDIM s2 ").size());
        // ParamBytes and DataBytes keep the undecoded bytes, so dropping SENDIM s2 and the blank
        // after it leaves exactly the param:data that was sent.
        EXPECT_EQ(handled[i].ParamBytes.at(0) + ":" + handled[i].DataBytes, bytes);
    }
}

TEST_F(ChatProtocolSession, AnUnknownCommandIsOnlyEchoed)
{
    // FOO is no command of the protocol, so no handler can be added for it; the line still parses
    // and is logged.
    EXPECT_FALSE(host.protocol.handlers().add("FOO", [](const TQuorvalePacket&) {}));
    record("SENDIM");
    connect();
    host.protocol.ParseLine("FOO s1 a:b");
    // Commands match with case: sendim is not SENDIM.
    host.protocol.ParseLine("sendim s1 bob:lower case is another word");
    host.protocol.ParseLine("no colon at all");
    EXPECT_TRUE(handled.empty());
    // Four log lines: the CHALLENGE sent on connect and the three received ones.
    EXPECT_EQ(host.log.size(), 4u);
    EXPECT_EQ(host.log.back(), "<-- no colon at all");
    // A line without a colon keeps all of its text as Data.
    EXPECT_EQ(host.protocol.currentPacket().Data, "no colon at all");
    // None of the three lines gets an answer.
    EXPECT_LE(linesSoFar().size(), 1u);
}

TEST_F(ChatProtocolSession, BadInputIsLoggedAndTheNextLineStillHandled)
{
    std::vector<std::string> reported;
    platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
    host.protocol.handlers().add("GROUPC", [](const TQuorvalePacket& p) {
        // The three handlers fail in different ways: a conversion error, at(1) on a one-element
        // ParamList (CHGROUP here carries only 1), and a folder creation error.
        throw platform::EConvertError("'" + p.Data + "' is not a valid integer value");
    });
    host.protocol.handlers().add("DELGROUP", [](const TQuorvalePacket&) {
        throw platform::EFCreateError("Cannot create folder x");
    });
    host.protocol.handlers().add("CHGROUP", [](const TQuorvalePacket& p) { (void)p.ParamList.at(1); });
    record("SENDIM");
    server.stall();
    connect();
    server.sendNow("GROUPC s1:many\r\nSENDIM s2 bob:still here\r\nCHGROUP s3 1:short\r\nDELGROUP s3 1:g\r\n");
    ASSERT_TRUE(waitUntil([&] { return host.logged("*** Cannot create folder x"); }));
    EXPECT_TRUE(host.logged("*** 'many' is not a valid integer value"));
    EXPECT_TRUE(host.logged("<-- CHGROUP s3 1:short"));
    // Each failure leaves one *** line, three in all, and the SENDIM between them is still
    // handled.
    EXPECT_EQ(std::count_if(host.log.begin(), host.log.end(), [](const std::string& l) { return l.rfind("*** ", 0) == 0; }), 3);
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0].Data, "still here");
    // Only the local failure reaches the error box; bad server input does not.
    EXPECT_EQ(reported, (std::vector<std::string>{"Cannot create folder x"}));
    // Reset so that the lambda, which holds this test's vector by reference, is not used after the
    // test.
    platform::SetErrorReporter(nullptr);
}

TEST_F(ChatProtocolSession, OutgoingLinesCarryTheLastReceivedSession)
{
    server.stall();
    connect();
    // Before any line has been received the session is empty, which leaves two blanks between
    // STATUS and 1.
    host.protocol.SendPacket(TQuorvalePacket("STATUS", host.protocol.currentSession(), "1", "Available"));
    host.protocol.ParseLine("QSTATUS abc bob 1:Busy");
    host.protocol.SendPacket(TQuorvalePacket("STATUS", host.protocol.currentSession(), "1", "Busy"));
    // SendChallenge writes CHALLENGE 0: whatever the current session is.
    host.protocol.SendChallenge();
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 4; }));
    EXPECT_EQ(server.last().lines[1], "STATUS  1:Available") << "no session before the first line";
    EXPECT_EQ(server.last().lines[2], "STATUS abc 1:Busy");
    EXPECT_EQ(server.last().lines[3], "CHALLENGE 0:");
}

TEST_F(ChatProtocolSession, NothingIsWrittenOrEchoedBeforeTheConnection)
{
    host.protocol.SendPacket(TQuorvalePacket("STATUS", "", "1", "Available"));
    core::TQuorvalePacketCollection batch;
    batch.Add("CONTACTC", "", "", "");
    batch.Add("QBIN", "", "", "");
    host.protocol.SendPackets(batch);
    // The queued line is taken even though it cannot be sent.
    host.protocol.AddQueue("PROFILE").Lines = {"PROFILE s age:"};
    host.protocol.SendNextQueued("PROFILE");
    host.protocol.SendAuth("alice", host.password);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(host.socket.writeCount(), 0u);
    // The queued line is used up, as on a closed connection.
    EXPECT_TRUE(host.protocol.FindQueue("PROFILE")->Lines.empty());
}

TEST_F(ChatProtocolSession, NothingGoesOutAheadOfTheChallengeWhileConnecting)
{
    server.stall();
    // The socket is still connecting, so the session has not yet sent its challenge.
    host.connectTo(server);
    // Still connecting: the profile window or a late timer writes nothing.
    host.protocol.SendPackets([] {
        core::TQuorvalePacketCollection b;
        b.Add("QBIN", "", "", "");
        return b;
    }());
    host.protocol.SendAuth("alice", host.password);
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() >= 1; }));
    // Only CHALLENGE 0: reached the server; neither the QBIN batch nor the AUTH was written.
    EXPECT_LE(linesSoFar().size(), 1u);
    EXPECT_EQ(server.last().lines[0], "CHALLENGE 0:");
}

struct RefusedCase {
    const char* name;
    std::function<void(TChatProtocol&)> send;
    const char* logged;
};

// Every packet makes exactly one line: line breaks anywhere, and blanks or colons in a field of
// the params that does not travel escaped, refuse the packet with a console line.
TEST_F(ChatProtocolSession, PacketsThatWouldNotMakeOneLineAreRefused)
{
    const std::vector<RefusedCase> cases = {
        {"CrInData", [](TChatProtocol& p) { p.SendIM("bob", "hi\r\nQUIT x:"); }, "*** SENDIM not sent: a line break in its data"},
        {"LfInStatus", [](TChatProtocol& p) { p.SendStatus(true, "a\nb"); }, "*** STATUS not sent: a line break in its data"},
        {"CrInGroup", [](TChatProtocol& p) { p.SendAddGroup("x\ry"); }, "*** ADDGROUP not sent: a line break in its data"},
        {"BlankInRecipient", [](TChatProtocol& p) { p.SendIM("bob 1", "hi"); }, "*** SENDIM not sent: a blank, colon or line break in a field"},
        {"ColonInUser", [](TChatProtocol& p) { p.SendAddBuddy("bo:b", "Friends"); }, "*** ADDBUDDY not sent: a blank, colon or line break in a field"},
        {"LfInUser", [](TChatProtocol& p) { p.SendChGroup("bob\n", "Friends"); }, "*** CHGROUP not sent: a blank, colon or line break in a field"},
        {"BlankInKey", [](TChatProtocol& p) { p.SendSetBuddy("bob", "ti tle", "x"); }, "*** SETBUDDY not sent: a blank, colon or line break in a field"},
        {"BlankInProfileKey", [](TChatProtocol& p) { p.SendSetProfile("e mail", "x"); }, "*** SETPROFILE not sent: a blank, colon or line break in a field"},
        {"BlankInConference", [](TChatProtocol& p) { p.SendInviteConf("#room 7", "bob"); }, "*** INVITECONF not sent: a blank, colon or line break in a field"},
        {"ColonInNotify", [](TChatProtocol& p) { p.SendNotify("b:ob", 5); }, "*** NOTIFY not sent: a blank, colon or line break in a field"},
        {"BlankInStealth", [](TChatProtocol& p) { p.SendStealth("bob x", true); }, "*** STEALTH not sent: a blank, colon or line break in a field"},
        {"BlankInVoice", [](TChatProtocol& p) { p.SendAcceptVoice("bob x", true); }, "*** ACCEPTVOICE not sent: a blank, colon or line break in a field"},
        {"BlankInEscapedFile", [](TChatProtocol& p) { p.SendSendFile("bob", "a b", "sig", 1, 8192); }, "*** SENDFILE not sent: a blank, colon or line break in a field"},
        {"LfInSignature", [](TChatProtocol& p) { p.SendDenyFile("bob", "a", false, "s\n"); }, "*** DENYFILE not sent: a line break in its data"},
        {"CrInSession", [](TChatProtocol& p) { p.SendPacket(TQuorvalePacket("STATUS", "s\r", "1", "x")); }, "*** STATUS not sent: a blank, colon or line break in its command or session"},
        {"ColonInParams", [](TChatProtocol& p) { p.SendPacket(TQuorvalePacket("STATUS", "s", "1:2", "x")); }, "*** STATUS not sent: a colon or line break in its params"},
        {"BlankInCommand", [](TChatProtocol& p) { p.SendPacket(TQuorvalePacket("A B", "s", "", "")); }, "*** A packet not sent: a blank, colon or line break in its command or session"},
        {"AuthUser", [](TChatProtocol& p) { p.SendAuth("al ice", "x"); }, "*** AUTH not sent: a blank, colon or line break in the user name"},
    };
    server.stall();
    connect();
    // Sets the session to tk. Each case then clears the log, so the log holds exactly the one
    // refusal line.
    host.protocol.ParseLine("FOO tk x:y");
    for (const RefusedCase& c : cases) {
        host.log.clear();
        c.send(host.protocol);
        EXPECT_EQ(host.log, (std::vector<std::string>{c.logged})) << c.name;
    }
    // A batch leaves out only the packet that would break its line.
    core::TQuorvalePacketCollection batch;
    batch.Add("QCONTACTS", "tk", "* A", "soudiw");
    // B's data holds CR LF, so only B is left out; A and C go out.
    batch.Add("QCONTACTS", "tk", "* B", "soud\r\niw");
    batch.Add("QCONTACTS", "tk", "* C", "soudiw");
    host.protocol.SendPackets(batch);
    // Data may hold blanks and colons, because only the first colon ends the head.
    host.protocol.SendStatus(true, "fine: thanks");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 4; }));
    EXPECT_EQ(server.last().received,
              "CHALLENGE 0:\r\nQCONTACTS tk * A:soudiw\r\nQCONTACTS tk * C:soudiw\r\nSTATUS tk 1:fine: thanks\r\n");
    // Nothing goes out beyond the four lines: the refused packets wrote nothing.
    EXPECT_LE(linesSoFar().size(), 4u);
}

// Fields that travel escaped in the params keep blanks, colons and line breaks as escapes.
TEST_F(ChatProtocolSession, EscapedParamsFieldsCarryBlanksColonsAndLineBreaks)
{
    // RNGROUP escapes the colon and blank of the old name but sends the new name as data, with its
    // colon and blank kept. The SENDFILE name keeps its %20 as given and has only its colon
    // escaped, while SETBUDDY escapes digits and line breaks too.
    const std::vector<SenderCaseLite> cases = {
        {[](TChatProtocol& p) { p.SendRnGroup("a:b c", "New: one"); }, "RNGROUP tk a%3Ab%20c:New: one"},
        {[](TChatProtocol& p) { p.SendDenyFile("bob", "x:y\r\n.txt", true, "sig"); }, "DENYFILE tk bob 1 x%3Ay%0D%0A%2Etxt:sig"},
        {[](TChatProtocol& p) { p.SendAcceptFile("bob", "c:d", false, "sig"); }, "ACCEPTFILE tk bob 0 c%3Ad:sig"},
        {[](TChatProtocol& p) { p.SendP2PFError("bob", "e f:g", "sig"); }, "P2PFERROR tk bob 0 e%20f%3Ag:sig"},
        {[](TChatProtocol& p) { p.SendSendFile("bob", "h:i%20j", "sig", 3, 8192); }, "SENDFILE tk bob h%3Ai%20j 3 8192:sig"},
        {[](TChatProtocol& p) { p.SendSetBuddy("bob", "title", "l1\r\nl2"); }, "SETBUDDY tk bob title:l%31%0D%0Al%32"},
    };
    server.stall();
    connect();
    host.protocol.ParseLine("FOO tk x:y");
    for (const auto& c : cases)
        c.send(host.protocol);
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 1 + cases.size(); }));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(server.last().lines[1 + i], cases[i].line);
    // What the server reads back is the text given.
    TQuorvalePacket back;
    // Parsing the server's copy of the RNGROUP line and unescaping its param gives back a:b c.
    core::ParsePacketLine(server.last().lines[1], back);
    EXPECT_EQ(core::UnescapeText(back.ParamList.at(0)), "a:b c");
}

TEST_F(ChatProtocolSession, AQueueSendsOneLinePerReplyAndEndsOnTheReplyAfterItsLast)
{
    record("PROFILE");
    server.stall();
    connect();
    core::TRequestQueue& queue = host.protocol.AddQueue("PROFILE");
    // Nothing goes out when the lines are queued; each reply sends the next one. Reply 1 sends
    // age, reply 2 city, reply 3 mail, and reply 4, with nothing left, removes the queue.
    queue.Lines = {"PROFILE s age:", "PROFILE s city:", "PROFILE s mail:"};
    for (int reply = 1; reply <= 3; ++reply) {
        host.protocol.ParseLine("PROFILE s x:y");
        ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == static_cast<std::size_t>(1 + reply); }));
        ASSERT_NE(host.protocol.FindQueue("PROFILE"), nullptr);
    }
    EXPECT_EQ(server.last().lines,
        (std::vector<std::string>{"CHALLENGE 0:", "PROFILE s age:", "PROFILE s city:", "PROFILE s mail:"}));
    host.protocol.ParseLine("PROFILE s x:y");
    EXPECT_EQ(host.protocol.FindQueue("PROFILE"), nullptr);
    // The handler still sees all four replies.
    EXPECT_EQ(handled.size(), 4u);
    EXPECT_LE(linesSoFar().size(), 4u);
    EXPECT_TRUE(host.logged("--> PROFILE s city:"));
}

TEST_F(ChatProtocolSession, AQueuedLineTakesTheSessionCurrentWhenItIsSent)
{
    server.stall();
    connect();
    host.protocol.ParseLine("FOO old x:y");
    // The lines are built while the session is old but go out with the session of the reply that
    // releases them: first new, then newer.
    host.protocol.AddQueue("BUDDY").Lines = {host.protocol.BuddyRequestLine("bob", "title"),
                                            host.protocol.BuddyRequestLine("bob", "email")};
    host.protocol.ParseLine("BUDDY new bob title:x");
    host.protocol.ParseLine("BUDDY newer bob title:x");
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 3; }));
    EXPECT_EQ(server.last().lines[1], "BUDDY new bob:title");
    EXPECT_EQ(server.last().lines[2], "BUDDY newer bob:email");
}

TEST_F(ChatProtocolSession, QueuesAreFoundByExactNameAndReplacedByName)
{
    host.protocol.AddQueue("BUDDY").Lines = {"BUDDY s bob:age"};
    // Queue names match exactly, so buddy does not find BUDDY.
    EXPECT_EQ(host.protocol.FindQueue("buddy"), nullptr);
    ASSERT_NE(host.protocol.FindQueue("BUDDY"), nullptr);
    // Adding under a name already in use replaces the queue with an empty one; removing a name
    // leaves the other queues alone.
    core::TRequestQueue& fresh = host.protocol.AddQueue("BUDDY");
    EXPECT_TRUE(fresh.Lines.empty());
    EXPECT_EQ(host.protocol.FindQueue("BUDDY"), &fresh);
    host.protocol.AddQueue("PROFILE");
    host.protocol.RemoveQueue("BUDDY");
    EXPECT_EQ(host.protocol.FindQueue("BUDDY"), nullptr);
    EXPECT_NE(host.protocol.FindQueue("PROFILE"), nullptr);
    // A queue line before any connection has nowhere to go; it is consumed without harm.
    host.protocol.FindQueue("PROFILE")->Lines = {"PROFILE s age:"};
    host.protocol.SendNextQueued("PROFILE");
    EXPECT_TRUE(host.protocol.FindQueue("PROFILE")->Lines.empty());
}

TEST_F(ChatProtocolSession, AReconnectStartsWithAnEmptyBuffer)
{
    record("SENDIM");
    server.stall();
    connect();
    // Half a line with no CR LF stays in the buffer until the close.
    server.sendNow("SENDIM s1 bob:half");
    ASSERT_TRUE(waitUntil([&] { return !host.protocol.receiveBuffer().empty(); }));
    host.socket.Close();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && server.last().lines.size() == 1; }));
    // The new connection starts with an empty buffer, so the leftover half cannot join the next
    // line.
    EXPECT_EQ(host.protocol.receiveBuffer(), "");
    server.sendNow("SENDIM s2 carol:whole\r\n");
    ASSERT_TRUE(waitUntil([&] { return handled.size() == 1; }));
    EXPECT_EQ(handled[0].Data, "whole");
}

TEST_F(ChatProtocolSession, ANewConnectionStartsWithoutQueuesOrPendingAdds)
{
    server.stall();
    connect();
    host.protocol.AddQueue("PROFILE").Lines = {"PROFILE s age:"};
    host.protocol.SendAddBuddy("bob", "Friends");
    host.socket.Close();
    host.connectTo(server);
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 2 && server.last().lines.size() == 1; }));
    EXPECT_EQ(host.protocol.FindQueue("PROFILE"), nullptr);
    // With the queue gone, a PROFILE reply sends nothing.
    host.protocol.ParseLine("PROFILE s age:1");
    EXPECT_FALSE(host.protocol.takeAddBuddyGroup("bob").has_value());
    EXPECT_LE(linesSoFar().size(), 1u);
}

TEST_F(ChatProtocolSession, TheGroupOfAnAddRequestIsKeptUntilItsReply)
{
    server.stall();
    connect();
    // Pending groups are keyed by user regardless of case: bob replaces Bob's entry, BOB takes it,
    // and a take removes the entry.
    host.protocol.SendAddBuddy("Bob", "Friends");
    host.protocol.SendAddBuddy("carol", "Work");
    host.protocol.SendAddBuddy("bob", "Family"); // a second request for bob replaces the first
    EXPECT_EQ(host.protocol.takeAddBuddyGroup("BOB"), std::optional<std::string>("Family"));
    EXPECT_FALSE(host.protocol.takeAddBuddyGroup("bob").has_value());
    EXPECT_EQ(host.protocol.takeAddBuddyGroup("carol"), std::optional<std::string>("Work"));
    // After 100 more requests, the first of them is no longer kept while the last one is.
    for (int i = 0; i < 100; ++i)
        host.protocol.SendAddBuddy("u" + std::to_string(i), "G");
    EXPECT_FALSE(host.protocol.takeAddBuddyGroup("u0").has_value()) << "the oldest are forgotten";
    EXPECT_TRUE(host.protocol.takeAddBuddyGroup("u99").has_value());
}

TEST(ChatProtocolLocalIP, IsOneOfThisHostsAddresses)
{
    RecordingHost host;
    const std::string ip = host.protocol.GetLocalIP();
    ASSERT_FALSE(ip.empty());
    QHostAddress address;
    ASSERT_TRUE(address.setAddress(QString::fromStdString(ip)));
    // The address must parse and be IPv4.
    EXPECT_EQ(address.protocol(), QAbstractSocket::IPv4Protocol);
    // hostname -I lists the host's addresses other than the loopback.
    QProcess p;
    p.start("hostname", {"-I"});
    QUORVALE_NEEDS(p.waitForFinished(5000) && p.exitCode() == 0, "hostname -I");
    const QStringList listed = QString::fromLocal8Bit(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    QStringList ipv4;
    for (const QString& a : listed) {
        if (QHostAddress(a.trimmed()).protocol() == QAbstractSocket::IPv4Protocol)
            ipv4 << a.trimmed();
    }
    // With no IPv4 address listed, the loopback is expected.
    if (ipv4.isEmpty())
        EXPECT_EQ(ip, "127.0.0.1");
    else
        EXPECT_TRUE(ipv4.contains(QString::fromStdString(ip))) << ip << " not in " << listed.join(' ').toStdString();
}

struct SenderCase {
    const char* name;
    std::function<void(TChatProtocol&)> send;
    const char* line;
};

TEST_F(ChatProtocolSession, EverySenderWritesItsLineWithTheCurrentSession)
{
    // Some senders reshape their arguments. LEAVECONF and INVITECONF drop the leading # of #room7
    // while SENDIM keeps it. JOINCONF puts the user in the params and the room in the data.
    // SETBUDDY and SETPROFILE escape their values (3 becomes %33, . becomes %2E, % becomes %25),
    // while the SENDFILE name goes out as given.
    const std::vector<SenderCase> cases = {
        {"AcceptBuddy", [](TChatProtocol& p) { p.SendAcceptBuddy("bob"); }, "ACCEPTBUDDY tk:bob"},
        {"RejectBuddy", [](TChatProtocol& p) { p.SendRejectBuddy("bob"); }, "REJECTBUDDY tk:bob"},
        {"PndBuddy", [](TChatProtocol& p) { p.SendPndBuddy(); }, "PNDBUDDY tk:"},
        {"IM", [](TChatProtocol& p) { p.SendIM("bob", "{<Arial;10;0}hi: there"); }, "SENDIM tk bob:{<Arial;10;0}hi: there"},
        {"IMConference", [](TChatProtocol& p) { p.SendIM("#room7", "yo"); }, "SENDIM tk #room7:yo"},
        {"QStatus", [](TChatProtocol& p) { p.SendQStatus("bob"); }, "QSTATUS tk:bob"},
        {"AddGroup", [](TChatProtocol& p) { p.SendAddGroup("Work mates"); }, "ADDGROUP tk:Work mates"},
        {"QGroups", [](TChatProtocol& p) { p.SendQGroups(); }, "QGROUPS tk:"},
        {"AddBuddy", [](TChatProtocol& p) { p.SendAddBuddy("bob", "Friends"); }, "ADDBUDDY tk bob:Friends"},
        {"DelBuddy", [](TChatProtocol& p) { p.SendDelBuddy("bob"); }, "DELBUDDY tk:bob"},
        {"ChGroup", [](TChatProtocol& p) { p.SendChGroup("bob", "Work mates"); }, "CHGROUP tk bob:Work mates"},
        {"SetBuddy", [](TChatProtocol& p) { p.SendSetBuddy("bob", "title", "Mr 3: X%"); }, "SETBUDDY tk bob title:Mr%20%33:%20X%25"},
        {"SetProfile", [](TChatProtocol& p) { p.SendSetProfile("email", "a@b.c"); }, "SETPROFILE tk email:a@b%2Ec"},
        {"InitConf", [](TChatProtocol& p) { p.SendInitConf("bob"); }, "INITCONF tk:bob"},
        {"LeaveConf", [](TChatProtocol& p) { p.SendLeaveConf("#room7"); }, "LEAVECONF tk:room7"},
        {"InviteConf", [](TChatProtocol& p) { p.SendInviteConf("#room7", "carol"); }, "INVITECONF tk room7:carol"},
        {"RnGroup", [](TChatProtocol& p) { p.SendRnGroup("Old one", "New one"); }, "RNGROUP tk Old%20one:New one"},
        {"ConfChatters", [](TChatProtocol& p) { p.SendConfChatters("room7"); }, "CONFCHATTERS tk:room7"},
        {"SendFile", [](TChatProtocol& p) { p.SendSendFile("bob", "a%20b.txt", "0cc175b9c0f1b6a831c399e269772661", 5000000000LL, 8192); },
         "SENDFILE tk bob a%20b.txt 5000000000 8192:0cc175b9c0f1b6a831c399e269772661"},
        {"DenyFile", [](TChatProtocol& p) { p.SendDenyFile("bob", "a b.txt", true, "sig"); }, "DENYFILE tk bob 1 a%20b%2Etxt:sig"},
        {"AcceptFile", [](TChatProtocol& p) { p.SendAcceptFile("bob", "x.zip", false, "sig"); }, "ACCEPTFILE tk bob 0 x%2Ezip:sig"},
        {"P2PFError", [](TChatProtocol& p) { p.SendP2PFError("bob", "x.zip", "sig"); }, "P2PFERROR tk bob 0 x%2Ezip:sig"},
        {"SendVoice", [](TChatProtocol& p) { p.SendSendVoice("bob", 4, 250, "Stereo8bit48000Hz"); }, "SENDVOICE tk bob 4 250:Stereo8bit48000Hz"},
        {"AcceptVoice", [](TChatProtocol& p) { p.SendAcceptVoice("bob", true); }, "ACCEPTVOICE tk bob 1:"},
        {"DenyVoice", [](TChatProtocol& p) { p.SendDenyVoice("bob"); }, "DENYVOICE tk bob:"},
        {"P2PVError", [](TChatProtocol& p) { p.SendP2PVError("bob"); }, "P2PVERROR tk bob:"},
        {"JoinConf", [](TChatProtocol& p) { p.SendJoinConf("room7", "carol"); }, "JOINCONF tk carol:room7"},
        {"NotifyBuzz", [](TChatProtocol& p) { p.SendNotify("bob", 5); }, "NOTIFY tk bob:5"},
        {"NotifyVoice", [](TChatProtocol& p) { p.SendNotify("bob", 10); }, "NOTIFY tk bob:10"},
        {"GroupC", [](TChatProtocol& p) { p.SendGroupC(); }, "GROUPC tk:"},
        {"Status", [](TChatProtocol& p) { p.SendStatus(true, "Be Right Back..."); }, "STATUS tk 1:Be Right Back..."},
        {"StatusOffline", [](TChatProtocol& p) { p.SendStatus(false, ""); }, "STATUS tk 0:"},
        {"Stealth", [](TChatProtocol& p) { p.SendStealth("bob", true); }, "STEALTH tk bob:1"},
        {"StealthOff", [](TChatProtocol& p) { p.SendStealth("bob", false); }, "STEALTH tk bob:0"},
    };
    server.stall();
    connect();
    // Sets the session to tk, which every sender's line carries.
    host.protocol.ParseLine("FOO tk x:y");
    for (const SenderCase& c : cases)
        c.send(host.protocol);
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 1 + cases.size(); }));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(server.last().lines[1 + i], cases[i].line) << cases[i].name;
    // Sent lines are logged with -->.
    EXPECT_TRUE(host.logged("--> STEALTH tk bob:0"));
}

TEST_F(ChatProtocolSession, WithoutTheCommandsNeitherTypingNorClosingNoticesNorGroupDeletionsGoOut)
{
    server.stall();
    connect();
    // Notify codes 0, 1 and 3 and a group deletion write nothing. Code 12 goes out, with an empty
    // session because no line has been received.
    for (int code : {0, 1, 3})
        host.protocol.SendNotify("bob", code);
    host.protocol.SendDelGroup("Friends");
    host.protocol.SendNotify("bob", 12);
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 2; }));
    EXPECT_EQ(server.last().lines[1], "NOTIFY  bob:12");
    EXPECT_LE(linesSoFar().size(), 2u);
}

TEST_F(ChatProtocolSession, TheContactRequestsOfAllGroupsGoInOneWrite)
{
    server.stall();
    connect();
    host.protocol.ParseLine("FOO s4 x:y");
    const std::size_t writes = host.socket.writeCount();
    // The lines for both groups go in one write, each as * group:soudiw with the name as given.
    // The empty list writes nothing, so the write count rises by exactly one.
    host.protocol.SendQContacts({"Friends", "Work%20mates"});
    host.protocol.SendQContacts({});
    ASSERT_TRUE(waitUntil([&] { return server.last().lines.size() == 3; }));
    EXPECT_EQ(host.socket.writeCount(), writes + 1);
    EXPECT_EQ(server.last().received, "CHALLENGE 0:\r\nQCONTACTS s4 * Friends:soudiw\r\nQCONTACTS s4 * Work%20mates:soudiw\r\n");
}

TEST_F(ChatProtocolSession, RequestLinesForTheQueuesCarryTheCurrentSession)
{
    // No line has been received yet, so the session is empty and two blanks follow PROFILE.
    EXPECT_EQ(host.protocol.ProfileRequestLine("email"), "PROFILE  email:");
    host.protocol.ParseLine("FOO s9 x:y");
    EXPECT_EQ(host.protocol.ProfileRequestLine("email"), "PROFILE s9 email:");
    EXPECT_EQ(host.protocol.BuddyRequestLine("bob", "title"), "BUDDY s9 bob:title");
}
