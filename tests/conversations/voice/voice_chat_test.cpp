// Voice chat of one client against a scripted IM server and raw loopback peers: the invitation
// and its answers, the confirmation form in the board, the hand-shake on either connection
// byte for byte, audio both ways through scripted wave devices, the time-outs on a manual
// clock, and every way a voice chat ends.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include "voice_client.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/voice/peer_voice_verbs.h"
#include "audio/wave_players.h"
#include "audio/wave_recorders.h"
#include "conversations/voice/voice_audio.h"
#include "platform/dialogs.h"
#include "platform/server_socket.h"
#include "platform/widgets/image.h"
#include "support/fake_im_server.h"
#include "support/fake_wave_device.h"
#include "support/pcm_faults/pcm_faults.h"
#include "support/wait.h"

using conversations::TChat;
using conversations::VoiceChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::RawPeer;
using voicetest::boardButton;
using voicetest::ramp;
using voicetest::VoiceClient;
using voicetest::withoutSilence;

namespace {

// The board's text on one line: wrapped lines are joined with a blank.
std::string text(TChat& chat) { return testsupport::boardTextOnOneLine(chat); }

// The line without its session token.
std::string withoutSession(const std::string& line)
{
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    return b == std::string::npos ? line : line.substr(0, a) + line.substr(b);
}

bool shows(TChat& chat, const std::string& what)
{
    return text(chat).find(what) != std::string::npos;
}

// alice's window with bob, after she invited him and the server confirmed it with key.
TChat* invited(VoiceClient& client, const std::string& key = "k3y")
{
    TChat* chat = client.chats.OpenChat("bob", 0);
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !client.sentWith("SENDVOICE", before).empty(); }));
    const auto lines = client.sentWith("SENDVOICE", before);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(withoutSession(lines.empty() ? std::string() : lines.back()), "SENDVOICE bob 10 100:Stereo8bit48000Hz");
    client.receive({"SENDVOICE s3 bob " + key + ":Stereo8bit48000Hz"});
    EXPECT_TRUE(waitUntil([&] { return chat->voice().InvitationOutstanding(); }));
    return chat;
}

// bob's connection to alice's listener after the accepted hand-shake; the voice is active.
void handShake(VoiceClient& client, TChat& chat, RawPeer& peer, const std::string& key = "k3y")
{
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send(QByteArray::fromStdString("GETVOICE 0 bob:" + key + "\r\n"));
    ASSERT_TRUE(peer.waitFor(15));
    EXPECT_EQ(peer.received, "GETVOICE 0 1:\r\n");
    EXPECT_FALSE(chat.voice().VoiceActive()); // not before READYVOICE
    peer.received.clear();
    peer.send("READYVOICE 0 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return chat.voice().VoiceActive(); }));
}

// Runs the window's connection deadlines as their timers do.
void checkDeadlines(TChat& chat)
{
    chat.P2PTimeout->check();
    chat.P2PTimeout2->check();
}

// Plays the output device's buffers until what it wrote, without silence, holds count bytes.
std::string played(VoiceClient& client, std::size_t count)
{
    std::string got;
    waitUntil([&] {
        client.out().complete();
        got = withoutSilence(client.out().written());
        return got.size() >= count;
    });
    return got;
}

TEST(VoiceInvite, TheButtonInvitesOnceAndTheServersAnswersAreShown)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    EXPECT_TRUE(chat->Audio->isVisible());
    EXPECT_EQ(chat->voice().InvitationKey(), "k3y");
    EXPECT_TRUE(waitUntil([&] { return shows(*chat, "You have invited bob to voice chat"); }));
    // A second click while the invitation is outstanding sends no second invitation: it takes
    // the first one back.
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    client.sentSoFar();
    EXPECT_TRUE(client.sentWith("SENDVOICE", before).empty());
    EXPECT_EQ(client.sentWith("DENYVOICE", before).size(), 1u);
    EXPECT_FALSE(chat->voice().InvitationOutstanding());

    // Invited again: the server's answers are shown.
    invited(client);
    client.receive({"DENYVOICE s4 bob:"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "bob has denied voice chat"); }));
    EXPECT_FALSE(shows(*chat, "You have invited bob")); // the "sentvoicei" line is replaced
    EXPECT_FALSE(chat->voice().InvitationOutstanding());
    // A late acceptance of the refused invitation is not acted on.
    ListeningPeer peer;
    client.receive({"ACCEPTVOICE s5 bob 127.0.0.1 " + std::to_string(peer.port()) + ":"});
    EXPECT_TRUE(waitUntil([&] { return client.consoleHas("ACCEPTVOICE from bob without an invitation ignored"); }));
    client.sentSoFar();
    EXPECT_EQ(peer.socket, nullptr);

    // Invited again; the server reports no direct connection.
    invited(client, "k4y");
    client.receive({"P2PVERROR s6 bob:"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "Your data connection with bob does not allow you to engage in voice chat"); }));
    EXPECT_FALSE(chat->voice().InvitationOutstanding());
    EXPECT_FALSE(chat->voice().VoiceActive());
}

TEST(VoiceInvite, ARequestTheServerNeverAnswersHoldsTheButtonForFiveSecondsOnly)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = client.chats.OpenChat("bob", 0);
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return client.sentWith("SENDVOICE", before).size() == 1; }));
    client.clock.advance(4900);
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    client.sentSoFar();
    EXPECT_EQ(client.sentWith("SENDVOICE", before).size(), 1u);
    client.clock.advance(200);
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return client.sentWith("SENDVOICE", before).size() == 2; }));
}

TEST(VoiceInvite, NotWithOneselfNorInAConference)
{
    FakeImServer server;
    VoiceClient client(&server);
    platform::DialogScript dialogs;
    dialogs.ok();
    TChat* self = client.chats.OpenChat("Alice", 0);
    const std::size_t before = client.sent().size();
    QTest::mouseClick(self->Audio, Qt::LeftButton);
    ASSERT_EQ(dialogs.asked().size(), 1u);
    EXPECT_EQ(dialogs.asked()[0].text, "You cannot initiate vocal communications with yourself");

    TChat* conference = client.chats.MakeConferenceChat("#c1", false);
    conference->MakeConferenceWindow("c1", "bob");
    QTest::mouseClick(conference->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shows(*conference, "Voice chat is not available in conference mode"); }));
    client.sentSoFar();
    EXPECT_TRUE(client.sentWith("SENDVOICE", before).empty());
}

TEST(VoiceListener, HandShakeThenRecordedAudioGoesOutAndReceivedAudioPlaysInWholeFrames)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    RawPeer peer;
    handShake(client, *chat, peer);
    EXPECT_TRUE(chat->VoiceBarIn->isVisible());
    EXPECT_TRUE(chat->VoiceBarOut->isVisible());
    EXPECT_TRUE(chat->VoiceBarsLabel->isVisible());
    EXPECT_NE(conversations::FindVoiceLink(client.p2p, chat->voice()), nullptr);
    EXPECT_EQ(client.p2p.links().front()->UserName, "bob");
    ASSERT_TRUE(waitUntil([&] { return client.in().recording() && client.out().isOpen(); }));
    EXPECT_EQ(client.in().openedFormat().samplesPerSec, 48000u);
    EXPECT_EQ(client.in().openedFormat().channels, 2u);
    EXPECT_EQ(client.in().openedFormat().bitsPerSample, 8u);
    EXPECT_EQ(client.out().openedFormat().blockAlign, 2u);

    // Nothing received yet: the player plays short silences.
    ASSERT_TRUE(waitUntil([&] { return !client.out().written().empty(); }));
    EXPECT_EQ(client.out().written().front(), std::string(960, '\x80'));

    // A ramp recorded here reaches the peer in order (whole 100 ms buffers).
    const std::string out = ramp(3 * 9600);
    client.in().record(out);
    ASSERT_TRUE(peer.waitFor(static_cast<int>(out.size())));
    EXPECT_TRUE(peer.received.toStdString() == out);

    // Three bytes: one frame plays, the odd byte waits for the rest of its frame.
    peer.send("\x01\x02\x03");
    EXPECT_EQ(played(client, 2), "\x01\x02");
    // The odd byte waits in the incoming buffer, where no buffer the player takes can reach it.
    EXPECT_EQ(chat->voice().audio().incoming().Size(), 1u);
    EXPECT_EQ(withoutSilence(client.out().written()), "\x01\x02");
    const std::string in = ramp(4000, 7);
    peer.send(QByteArray("\x04") + QByteArray::fromStdString(in));
    const std::string all = "\x01\x02\x03\x04" + in;
    EXPECT_TRUE(played(client, all.size()) == all);
    for (const std::string& block : client.out().written())
        EXPECT_EQ(block.size() % 2, 0u);

    // The button ends it: the notice, the bars go, the devices close, the link is closed.
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(shows(*chat, "You have terminated the voice chat session"));
    EXPECT_FALSE(chat->voice().VoiceActive());
    EXPECT_FALSE(chat->VoiceBarIn->isVisible());
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return !client.in().isOpen() && !client.out().isOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    EXPECT_EQ(conversations::FindVoiceLink(client.p2p, chat->voice()), nullptr);
}

// Each change of the invitation, of the call and of the listener's link is one console line,
// in order.
TEST(VoiceListener, EachStateChangeIsSaidOnTheConsole)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    RawPeer peer;
    handShake(client, *chat, peer);
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    ASSERT_TRUE(peer.waitClosed());
    ASSERT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
    EXPECT_EQ(chat->voice().call(), conversations::VoiceCall::Idle);
    EXPECT_EQ(chat->voice().invitation(), conversations::VoiceInvitation::None);
    const QString console = client.console.toPlainText();
    qsizetype at = 0;
    for (const char* line :
         {"*** Voice invitation to bob: none -> requested", "*** Voice invitation to bob: requested -> outstanding",
          "*** Peer link: line mode -> linked", "*** Peer link: linked -> voice",
          "*** Voice invitation to bob: outstanding -> none", "*** Voice chat with bob: idle -> active",
          "*** Peer link: voice -> closed", "*** Voice chat with bob: active -> idle"}) {
        const qsizetype found = console.indexOf(QString::fromUtf8(line), at);
        EXPECT_GE(found, 0) << line << "\n" << console.toStdString();
        at = std::max(at, found);
    }
}

TEST(VoiceListener, RefusedHandShakesAnswerTheirCodeAndClose)
{
    FakeImServer server;
    VoiceClient client(&server);
    client.chats.OpenChat("carol", 0);
    TChat* chat = invited(client);
    struct Case {
        std::string line;
        const char* reply;
    };
    const Case cases[] = {
        {"GETVOICE 0 bob:wrong\r\n", "GETVOICE 0 0:\r\n"},   // another key
        {"GETVOICE 0 bob:\r\n", "GETVOICE 0 0:\r\n"},        // no key
        {"GETVOICE 0 carol:k3y\r\n", "GETVOICE 0 -1:\r\n"},  // no invitation to carol
        {"GETVOICE 0 dave:k3y\r\n", "GETVOICE 0 -1:\r\n"},   // no window
        {"GETVOICE 0:k3y\r\n", "GETVOICE 0 -1:\r\n"},        // no user
    };
    for (const Case& c : cases) {
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        peer.send(QByteArray::fromStdString(c.line));
        EXPECT_TRUE(peer.waitClosed()) << c.line;
        EXPECT_EQ(peer.received.toStdString(), c.reply) << c.line;
    }
    // READYVOICE without an accepted GETVOICE does nothing.
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("READYVOICE 0 0:\r\n");
    // A refused hand-shake behind it shows the line before it was handled.
    peer.send("GETVOICE 0 dave:k3y\r\n");
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_EQ(peer.received.toStdString(), "GETVOICE 0 -1:\r\n");
    EXPECT_FALSE(chat->voice().VoiceActive());
    EXPECT_TRUE(chat->voice().InvitationOutstanding());
}

TEST(VoiceInvited, TheFormAcceptsConnectsAndHandsShakeOnItsOwnSocket)
{
    FakeImServer server;
    VoiceClient client(&server);
    ListeningPeer bob;
    const std::size_t before = client.sent().size();
    client.receive({"GETVOICE s3 bob 127.0.0.1 " + std::to_string(bob.port()) + " k3y 10 100:Stereo8bit48000Hz"});
    TChat* chat = client.waitChat("bob");
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(waitUntil([&] { return boardButton(*chat, "Accept") != nullptr; }));
    EXPECT_TRUE(shows(*chat, "bob has invited you to voice chat"));
    EXPECT_EQ(chat->voice().VoiceKey(), "k3y");
    QTest::mouseClick(boardButton(*chat, "Accept"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("ACCEPTVOICE", before).empty(); }));
    EXPECT_EQ(client.sentWith("ACCEPTVOICE", before), std::vector<std::string>{"ACCEPTVOICE s3 bob 0:"});
    EXPECT_FALSE(shows(*chat, "has invited you to voice chat")); // the form goes
    ASSERT_TRUE(bob.waitLine());
    EXPECT_EQ(bob.received, "GETVOICE 0 alice:k3y\r\n");
    // The reply is read up to its CR LF, in whatever pieces it comes.
    bob.send("GETVOICE 0 ");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().HandshakeReplyHeld() == 11; }));
    EXPECT_FALSE(chat->voice().VoiceActive());
    bob.received.clear();
    bob.send("1:\r\n");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive(); }));
    ASSERT_TRUE(bob.waitFor(17));
    EXPECT_EQ(bob.received, "READYVOICE 0 0:\r\n");
    EXPECT_EQ(chat->voice().VoiceMode(), 1);
    EXPECT_EQ(chat->voice().voiceSocket(), static_cast<platform::SocketConnection*>(chat->VoiceClient));

    // Audio both ways at once.
    bob.received.clear();
    const std::string out = ramp(2 * 9600, 3);
    const std::string in = ramp(6000, 11);
    ASSERT_TRUE(waitUntil([&] { return client.in().recording(); }));
    client.in().record(out);
    bob.send(QByteArray::fromStdString(in));
    ASSERT_TRUE(bob.waitFor(static_cast<int>(out.size())));
    EXPECT_TRUE(bob.received.toStdString() == out);
    EXPECT_TRUE(played(client, in.size()) == in);

    // The inviter ends it by closing the connection.
    bob.socket->disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !chat->voice().VoiceActive(); }));
    EXPECT_TRUE(shows(*chat, "The voice chat session has ended"));
    EXPECT_FALSE(chat->VoiceBarOut->isVisible());
    EXPECT_TRUE(waitUntil([&] { return !client.in().isOpen() && !client.out().isOpen(); }));
}

TEST(VoiceInvited, DenyAnswersAndAHostOfZeroOpensNothing)
{
    FakeImServer server;
    VoiceClient client(&server);
    std::size_t before = client.sent().size();
    client.receive({"GETVOICE s3 bob 0 0 k3y 10 100:Stereo8bit48000Hz"});
    TChat* chat = client.waitChat("bob");
    ASSERT_TRUE(waitUntil([&] { return boardButton(*chat, "Deny") != nullptr; }));
    QTest::mouseClick(boardButton(*chat, "Deny"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("DENYVOICE", before).empty(); }));
    EXPECT_EQ(client.sentWith("DENYVOICE", before), std::vector<std::string>{"DENYVOICE s3 bob:"});
    EXPECT_FALSE(shows(*chat, "has invited you"));
    EXPECT_TRUE(client.sentWith("ACCEPTVOICE", before).empty());

    // Accepted, with no address: this side waits for the inviter to connect to its listener.
    before = client.sent().size();
    client.receive({"GETVOICE s4 bob 0 0 k5y 10 100:Stereo8bit48000Hz"});
    ASSERT_TRUE(waitUntil([&] { return boardButton(*chat, "Accept") != nullptr; }));
    QTest::mouseClick(boardButton(*chat, "Accept"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("ACCEPTVOICE", before).empty(); }));
    EXPECT_FALSE(chat->VoiceClient->Active());
    // The inviter's VoiceServer connects to this side's listener with the same hand-shake.
    RawPeer inviter;
    ASSERT_TRUE(inviter.connectTo(client.p2pPort()));
    inviter.send("GETVOICE 0 bob:k5y\r\nREADYVOICE 0 0:\r\n\x10\x11\x12\x13");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive(); }));
    ASSERT_TRUE(inviter.waitFor(15));
    EXPECT_EQ(inviter.received, "GETVOICE 0 1:\r\n");
    EXPECT_EQ(played(client, 4), "\x10\x11\x12\x13"); // the audio right behind the hand-shake
}

TEST(VoiceTimeouts, FiveSecondsWithoutAHandShakeOnAManualClock)
{
    FakeImServer server;
    VoiceClient client(&server);
    // The invited side reaches a peer that never answers: after 5 s it asks the inviter to
    // connect instead.
    ListeningPeer silent;
    std::size_t before = client.sent().size();
    client.receive({"GETVOICE s3 bob 127.0.0.1 " + std::to_string(silent.port()) + " k3y 10 100:Stereo8bit48000Hz"});
    TChat* chat = client.waitChat("bob");
    ASSERT_TRUE(waitUntil([&] { return boardButton(*chat, "Accept") != nullptr; }));
    QTest::mouseClick(boardButton(*chat, "Accept"), Qt::LeftButton);
    ASSERT_TRUE(silent.waitLine());
    client.clock.advance(4900);
    checkDeadlines(*chat);
    client.sentSoFar();
    EXPECT_EQ(client.sentWith("ACCEPTVOICE", before).size(), 1u);
    client.clock.advance(200);
    ASSERT_TRUE(waitUntil([&] { return client.sentWith("ACCEPTVOICE", before).size() == 2; }));
    EXPECT_EQ(client.sentWith("ACCEPTVOICE", before).back(), "ACCEPTVOICE s3 bob 1:");

    // The inviter connects out to an address that never answers: after 5 s, P2PVERROR.
    TChat* carol = client.chats.OpenChat("carol", 0);
    before = client.sent().size();
    QTest::mouseClick(carol->Audio, Qt::LeftButton);
    client.receive({"SENDVOICE s4 carol c4y:Stereo8bit48000Hz"});
    ASSERT_TRUE(waitUntil([&] { return carol->voice().InvitationOutstanding(); }));
    ListeningPeer silent2;
    client.receive({"ACCEPTVOICE s5 carol 127.0.0.1 " + std::to_string(silent2.port()) + ":"});
    ASSERT_TRUE(silent2.waitLine());
    EXPECT_EQ(silent2.received, "GETVOICE 0 alice:c4y\r\n");
    EXPECT_TRUE(shows(*carol, "carol has accepted voice chat"));
    client.clock.advance(5100);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("P2PVERROR", before).empty(); }));
    EXPECT_EQ(client.sentWith("P2PVERROR", before), std::vector<std::string>{"P2PVERROR s5 carol:"});
    EXPECT_TRUE(shows(*carol, "Your data connection with carol does not allow you to engage in voice chat"));
    EXPECT_FALSE(carol->voice().InvitationOutstanding());
}

TEST(VoiceTimeouts, NoFailureIsReportedOnceTheLinkStands)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    ListeningPeer bob;
    const std::size_t before = client.sent().size();
    client.receive({"ACCEPTVOICE s4 bob 127.0.0.1 " + std::to_string(bob.port()) + ":"});
    ASSERT_TRUE(bob.waitLine());
    bob.send("GETVOICE 0 1:\r\n");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive(); }));
    EXPECT_EQ(chat->voice().voiceSocket(), static_cast<platform::SocketConnection*>(chat->VoiceServer));
    client.clock.advance(60000);
    checkDeadlines(*chat);
    client.sentSoFar();
    EXPECT_TRUE(client.sentWith("P2PVERROR", before).empty());
    EXPECT_TRUE(chat->voice().VoiceActive());
}

TEST(VoiceNotify, ProposalsAreAskedWithoutBlockingAndAnswered)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = client.chats.OpenChat("bob", 0);
    struct Case {
        bool yes;
        const char* line;
    };
    for (const Case c : {Case{true, "NOTIFY s3 bob:11"}, Case{false, "NOTIFY s3 bob:12"}}) {
        platform::DialogScript dialogs;
        if (c.yes)
            dialogs.yes();
        else
            dialogs.no();
        const std::size_t before = client.sent().size();
        client.receive({"NOTIFY s3 bob:10"});
        ASSERT_TRUE(waitUntil([&] { return !client.sentWith("NOTIFY", before).empty(); }));
        ASSERT_EQ(dialogs.asked().size(), 1u);
        EXPECT_FALSE(dialogs.asked()[0].modal);
        EXPECT_EQ(dialogs.asked()[0].text, "bob has invited you to voice chat. Do you accept?");
        EXPECT_EQ(client.sentWith("NOTIFY", before), std::vector<std::string>{c.line});
    }
    client.receive({"NOTIFY s4 bob:11", "NOTIFY s5 bob:12"});
    EXPECT_TRUE(waitUntil([&] { return shows(*chat, "bob has denied your invitation to voice chat"); }));
    EXPECT_TRUE(shows(*chat, "bob has accepted your invitation to voice chat"));
}

TEST(VoiceEnd, NoUsableSoundDeviceIsANoticeAndACleanEnd)
{
    FakeImServer server;
    VoiceClient client(&server);
    client.failOpen = true;
    TChat* chat = invited(client);
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("GETVOICE 0 bob:k3y\r\nREADYVOICE 0 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, VoiceChat::NoDeviceNotice); }));
    EXPECT_FALSE(chat->voice().VoiceActive());
    EXPECT_FALSE(chat->VoiceBarIn->isVisible());
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return !client.in().isOpen() && !client.out().isOpen(); }));
    // The button invites again.
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !client.sentWith("SENDVOICE", before).empty(); }));
}

TEST(VoiceEnd, ClosingTheWindowDuringVoiceEndsItAndTheLink)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    RawPeer peer;
    handShake(client, *chat, peer);
    ASSERT_TRUE(waitUntil([&] { return client.in().recording(); }));
    client.in().record(ramp(9600));
    peer.send(QByteArray::fromStdString(ramp(9600)));
    auto in = client.inputs.back();
    auto out = client.outputs.back();
    chat->close();
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_TRUE(waitUntil([&] { return client.chats.FindChatWindow("bob") == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return !in->isOpen() && !out->isOpen(); }));
    EXPECT_TRUE(waitUntil([&] { return client.p2p.count() == 0; }));
}

TEST(VoiceEnd, AFailureReportedWhileTheVoiceRunsOnlyClearsTheInvitation)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    RawPeer peer;
    handShake(client, *chat, peer);
    client.receive({"P2PVERROR s9 bob:"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "Your data connection with bob does not allow you to engage in voice chat"); }));
    EXPECT_TRUE(chat->voice().VoiceActive());
    EXPECT_FALSE(chat->voice().InvitationOutstanding());
    EXPECT_TRUE(chat->VoiceBarIn->isVisible());
    peer.send(QByteArray::fromStdString(ramp(960)));
    EXPECT_TRUE(played(client, 960) == ramp(960));
}

// A sound device that fails for good while the voice runs (unplugged, suspended and never
// resumed, failing on every call) ends the voice with the notice, and both devices are closed;
// the partner's audio that keeps coming changes nothing. (How long a troubled device is given,
// PcmTrouble::GiveUpMs, is tested on a driven clock; the waits here only bound a hang.)
TEST(VoiceEnd, ADeviceThatFailsWhileTheVoiceRunsEndsItWithItsNotice)
{
    for (const bool output : {true, false}) {
        SCOPED_TRACE(output ? "the playing device fails" : "the recording device fails");
        FakeImServer server;
        VoiceClient client(&server);
        TChat* chat = invited(client);
        RawPeer peer;
        handShake(client, *chat, peer);
        ASSERT_TRUE(waitUntil([&] { return client.in().recording(); }));
        auto in = client.inputs.back();
        auto out = client.outputs.back();
        ASSERT_TRUE(output ? out->fail() : in->fail());
        peer.send(QByteArray::fromStdString(ramp(96000))); // the partner goes on sending
        ASSERT_TRUE(waitUntil([&] { return shows(*chat, VoiceChat::NoDeviceNotice); }));
        EXPECT_FALSE(chat->voice().VoiceActive());
        EXPECT_FALSE(chat->VoiceBarIn->isVisible());
        EXPECT_TRUE(peer.waitClosed());
        EXPECT_TRUE(waitUntil([&] { return !in->isOpen() && !out->isOpen(); }));
    }
}

// A voice chat running on the ALSA wave devices over the null PCM, with a raw partner that has
// heard the first of what the null device records; faults set while it lives are cleared after.
struct VoiceOnAlsaDevices {
    VoiceOnAlsaDevices() : client(&server, true), chat(invited(client))
    {
        handShake(client, *chat, peer);
        EXPECT_TRUE(peer.waitFor(9600)) << peer.received.size();
    }
    // Both devices close (the close is reported by the device, a moment later).
    bool devicesClose()
    {
        return waitUntil([&] {
            return !chat->voice().audio().recorder()->Active() && !chat->voice().audio().player()->Active();
        });
    }

    testsupport::PcmFaultScope faults;
    FakeImServer server;
    VoiceClient client;
    TChat* chat;
    RawPeer peer;
};

// The same through the ALSA wave devices (the null PCM) whose hardware fails under them: the
// device code path reads, writes, resumes and prepares for real and meets the fault there.
TEST(VoiceEnd, AnAlsaDeviceSuspendedForEverOrUnpluggedEndsTheVoiceWithItsNotice)
{
    using testsupport::PcmDirection;
    using testsupport::PcmFault;
    struct Case {
        const char* what;
        PcmDirection direction;
        PcmFault fault;
    };
    const Case cases[] = {
        {"the playing device is suspended and never resumes", PcmDirection::Playback, PcmFault::Suspended},
        {"the playing device is unplugged", PcmDirection::Playback, PcmFault::Unplugged},
        {"the recording device is suspended and never resumes", PcmDirection::Capture, PcmFault::Suspended},
        {"the recording device is unplugged", PcmDirection::Capture, PcmFault::Unplugged},
    };
    testsupport::PcmOverride pcm("null");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The devices run: what the null device records goes to the partner.
        VoiceOnAlsaDevices v;
        TChat* chat = v.chat;
        RawPeer& peer = v.peer;
        testsupport::setPcmFault(c.direction, c.fault);
        peer.send(QByteArray::fromStdString(ramp(96000))); // the partner goes on sending
        ASSERT_TRUE(waitUntil([&] { return shows(*chat, VoiceChat::NoDeviceNotice); }));
        EXPECT_GT(testsupport::pcmFaultHits(), 0);
        EXPECT_FALSE(chat->voice().VoiceActive());
        EXPECT_FALSE(chat->VoiceBarIn->isVisible());
        EXPECT_TRUE(v.devicesClose());
        EXPECT_TRUE(peer.waitClosed());
    }
}

// The user ends the voice while a device is suspended: the button comes back (nothing waits
// for the device), the voice ends and the devices close.
TEST(VoiceEnd, EndingTheVoiceWhileTheAlsaDeviceIsSuspendedWaitsForNothing)
{
    using testsupport::PcmDirection;
    using testsupport::PcmFault;
    testsupport::PcmOverride pcm("null");
    for (const PcmDirection direction : {PcmDirection::Playback, PcmDirection::Capture}) {
        VoiceOnAlsaDevices v;
        TChat* chat = v.chat;
        testsupport::setPcmFault(direction, PcmFault::Suspended);
        ASSERT_TRUE(waitUntil([&] { return testsupport::pcmFaultHits() > 0; }));
        QTest::mouseClick(chat->Audio, Qt::LeftButton);
        // A stop that waited for the device would not come back while the suspend lasts; no
        // call waited for it to lift.
        EXPECT_EQ(testsupport::pcmSuspendWaits(), 0);
        EXPECT_FALSE(chat->voice().VoiceActive());
        EXPECT_TRUE(shows(*chat, "You have terminated the voice chat session"));
        EXPECT_TRUE(v.devicesClose());
        EXPECT_TRUE(v.peer.waitClosed());
    }
}

TEST(VoiceEnd, APartnerThatDisconnectsEndsTheVoiceOnTheListener)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invited(client);
    RawPeer peer;
    handShake(client, *chat, peer);
    peer.socket.disconnectFromHost();
    ASSERT_TRUE(waitUntil([&] { return !chat->voice().VoiceActive(); }));
    EXPECT_TRUE(shows(*chat, "The voice chat session has ended"));
    EXPECT_TRUE(waitUntil([&] { return !client.in().isOpen() && !client.out().isOpen(); }));
    // The button invites anew.
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !client.sentWith("SENDVOICE", before).empty(); }));
}

} // namespace
