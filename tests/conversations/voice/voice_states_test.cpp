// The states of one voice conversation as the debug console tells them, for each way a voice
// chat starts, crosses, settles and ends, and for hostile peers and servers: every row drives
// alice's window through the scripted server, raw loopback peers and real clicks, and expects
// exactly the state changes it lists, in order (a change that should not happen fails a row as
// surely as a missing one).
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>

#include "voice_client.h"
#include "conversations/chat/chat_windows.h"
#include "support/fake_im_server.h"
#include "support/open_boxes.h"
#include "support/wait.h"

using conversations::TChat;
using conversations::VoiceCall;
using conversations::VoiceChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::RawPeer;
using voicetest::boardButton;
using voicetest::VoiceClient;

namespace {

// The start of the notice the board shows when the partner ends the session; a notice that the
// user ended it ("You have terminated…") does not contain it, so rows that end by the button
// expect it to be absent.
const char* const EndedByPeer = "The voice chat session has ended";

// The board text is flattened to one line first, so a notice that wraps across lines on the board
// still matches as one string.
bool shows(TChat& chat, const std::string& what)
{
    return testsupport::boardTextOnOneLine(chat).find(what) != std::string::npos;
}

// The console's lines that tell a change of a voice state, without their "*** ".
std::vector<std::string> stateChanges(const VoiceClient& client)
{
    // The whole console is read again on each call, so the list holds every change since the
    // client was made, in the order they were logged.
    std::vector<std::string> changes;
    for (const QString& line : client.console.toPlainText().split(QLatin1Char('\n'))) {
        const std::string text = line.toStdString();
        // Only lines that start with "*** Voice " and contain " -> " count; substr(4) drops the
        // "*** ", so "*** Voice chat with bob: idle -> active" becomes "Voice chat with bob: idle
        // -> active".
        if (text.rfind("*** Voice ", 0) == 0 && text.find(" -> ") != std::string::npos)
            changes.push_back(text.substr(4));
    }
    return changes;
}

// One scenario: alice's window with bob, driven to the end of the row.
struct Scene {
    // The server is declared before the client because members are built in declaration order and
    // the client is given the server's address.
    FakeImServer server;
    VoiceClient client{&server};
    // Null until a step opens or finds the window; the test body dereferences it, so every row
    // must set it.
    TChat* chat = nullptr;

    // alice invites bob; the server confirms it with key.
    void invite(const std::string& key = "k3y")
    {
        chat = client.chats.OpenChat("bob", 0);
        // Counting the sent lines first lets sentWith look only at lines sent after the click.
        const std::size_t before = client.sent().size();
        QTest::mouseClick(chat->Audio, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !client.sentWith("SENDVOICE", before).empty(); }));
        client.receive({"SENDVOICE s3 bob " + key + ":Stereo8bit48000Hz"});
        // An ASSERT here returns only from this helper, not from the row; the test checks
        // HasFatalFailure afterwards to stop.
        ASSERT_TRUE(waitUntil([&] { return chat->voice().InvitationOutstanding(); }));
    }
    // bob invites alice through the server, naming his listener (port 0: none).
    void invited(int port, const std::string& key = "k5y")
    {
        // With port 0 the host is "0" as well, so the invitation names no listener to dial.
        const std::string host = port ? "127.0.0.1" : "0";
        client.receive({"GETVOICE s4 bob " + host + " " + std::to_string(port) + " " + key + " 10 100:Stereo8bit48000Hz"});
        // waitChat is used because the window may only open as a result of this server line.
        chat = client.waitChat("bob");
        ASSERT_NE(chat, nullptr);
        // The Accept button on the board shows that the invitation has been asked.
        ASSERT_TRUE(waitUntil([&] { return boardButton(*chat, "Accept") != nullptr; }));
    }
    void answer(const char* button)
    {
        const std::size_t before = client.sent().size();
        QTest::mouseClick(boardButton(*chat, button), Qt::LeftButton);
        // Any button other than "Accept" is expected to send DENYVOICE.
        const char* line = std::string(button) == "Accept" ? "ACCEPTVOICE" : "DENYVOICE";
        ASSERT_TRUE(waitUntil([&] { return !client.sentWith(line, before).empty(); }));
    }
    // A raw peer hand-shakes on alice's listener as bob with key (READYVOICE too when ready).
    void handShake(RawPeer& peer, const std::string& key, bool ready = true)
    {
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        peer.send(QByteArray::fromStdString("GETVOICE 0 bob:" + key + "\r\n"));
        // The 15 bytes awaited are exactly "GETVOICE 0 1:\r\n", the reply to an accepted key; a
        // refused key gets the 16-byte "GETVOICE 0 -1:\r\n" and a close.
        ASSERT_TRUE(peer.waitFor(15));
        ASSERT_EQ(peer.received, "GETVOICE 0 1:\r\n");
        // Without ready, the peer has its key accepted but the voice has not started, leaving the
        // connection half set up.
        if (!ready)
            return;
        peer.send("READYVOICE 0 0:\r\n");
        ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive(); }));
    }
    // The user ends the voice with the button; every connection goes.
    void endByButton()
    {
        QTest::mouseClick(chat->Audio, Qt::LeftButton);
        // Checked right after the click with no wait, so the notice must appear within the click's
        // own handling.
        ASSERT_TRUE(shows(*chat, "You have terminated the voice chat session"));
        // The end is complete only when the connection table is empty and the window's own
        // outgoing socket is inactive.
        ASSERT_TRUE(waitUntil([&] { return client.p2p.count() == 0 && !chat->VoiceClient->Active(); }));
    }
    // Crossing invitations: alice's is outstanding when she accepts bob's, whose listener
    // answers her hand-shake only later; meanwhile bob's own connection to her listener has
    // made it, so the voice runs there with her own connection pending.
    void crossWithOwnLinkPending(ListeningPeer& bob, RawPeer& bobsDial)
    {
        invite("k3y");
        invited(bob.port(), "k5y");
        answer("Accept");
        ASSERT_TRUE(bob.waitLine());
        // Alice's hand-shake on bob's listener carries the key from bob's invitation, k5y.
        ASSERT_EQ(bob.received, "GETVOICE 0 alice:k5y\r\n");
        bob.received.clear();
        handShake(bobsDial, "k3y");
        // After this, the voice runs on bob's connection to alice while her own connection still
        // waits for an answer.
        ASSERT_EQ(chat->voice().call(), VoiceCall::ActiveOwnLinkPending);
    }
    // Then bob's listener answers: alice moves to her own connection.
    void ownLinkMakesIt(ListeningPeer& bob)
    {
        bob.send("GETVOICE 0 1:\r\n");
        // 17 bytes is the length of "READYVOICE 0 0:\r\n", which alice sends once bob's listener
        // accepts her key.
        ASSERT_TRUE(bob.waitFor(17));
        ASSERT_EQ(bob.received.left(17), "READYVOICE 0 0:\r\n");
        // The voice now uses the window's own outgoing socket rather than bob's incoming one.
        ASSERT_EQ(chat->voice().voiceSocket(), static_cast<platform::SocketConnection*>(chat->VoiceClient));
    }
};

struct Row {
    const char* name;
    std::function<void(Scene&)> play;
    // Compared whole, so an extra change fails a row just as a missing one does.
    std::vector<std::string> changes;
    bool endedByPeer = false; // the board says the partner ended it
};

using Lines = std::vector<std::string>;

// Concatenates the parts in the given order, so shared sequences can be reused as prefixes of a
// row.
Lines lines(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

const Lines Invite = {"Voice invitation to bob: none -> requested", "Voice invitation to bob: requested -> outstanding"};
// The question is asked and then cleared whether it was answered Accept or Deny, or taken back by
// bob.
const Lines Invited = {"Voice invitation from bob: none -> asked", "Voice invitation from bob: asked -> none"};
// This side's invitation answered on its listener, the call ended by the button.
const Lines OnTheListener = {"Voice invitation to bob: outstanding -> none", "Voice chat with bob: idle -> active",
                             "Voice chat with bob: active -> idle"};
// Accepted: the call runs on one connection and ends (by either side).
const Lines AcceptedCall = {"Voice chat with bob: idle -> accepted", "Voice chat with bob: accepted -> active",
                            "Voice chat with bob: active -> idle"};
// The shared opening of the crossing rows: alice's invitation, bob's, her accept, and the voice
// starting on bob's link with hers pending.
const Lines Crossing = lines({Invite, Invited,
                              {"Voice chat with bob: idle -> accepted", "Voice invitation to bob: outstanding -> none",
                               "Voice chat with bob: accepted -> active, own link pending"}});

const Row rows[] = {
    {"AnInvitationThePartnerDenies",
     [](Scene& s) {
         s.invite();
         s.client.receive({"DENYVOICE s4 bob:"});
         ASSERT_TRUE(waitUntil([&] { return shows(*s.chat, "bob has denied voice chat"); }));
     },
     lines({Invite, {"Voice invitation to bob: outstanding -> none"}})},
    {"AnInvitationAnsweredOnTheListenerAndEndedByTheButton",
     [](Scene& s) {
         s.invite();
         RawPeer peer;
         s.handShake(peer, "k3y");
         s.endByButton();
         ASSERT_TRUE(peer.waitClosed());
     },
     lines({Invite, OnTheListener})},
    {"AnInvitationAcceptedOnOwnConnectionThatThePartnerCloses",
     [](Scene& s) {
         ListeningPeer bob;
         s.invited(bob.port());
         s.answer("Accept");
         ASSERT_TRUE(bob.waitLine());
         bob.send("GETVOICE 0 1:\r\n");
         ASSERT_TRUE(waitUntil([&] { return s.chat->voice().VoiceActive(); }));
         // Bob closing his side is what makes this the only row whose board says the partner ended
         // the session.
         bob.socket->disconnectFromHost();
         ASSERT_TRUE(waitUntil([&] { return !s.chat->voice().VoiceActive(); }));
     },
     lines({Invited, AcceptedCall}),
     true},
    {"AnInvitationDenied",
     [](Scene& s) {
         s.invited(0);
         s.answer("Deny");
     },
     Invited},
    {"AnInvitationThePartnerTakesBack",
     [](Scene& s) {
         s.invited(0);
         s.client.receive({"DENYVOICE s5 bob:"});
         ASSERT_TRUE(waitUntil([&] { return shows(*s.chat, "bob has withdrawn the invitation to voice chat"); }));
     },
     Invited},
    {"AnInviterThatNeverAnswersIsAskedToConnectInstead",
     [](Scene& s) {
         ListeningPeer silent;
         s.invited(silent.port());
         s.answer("Accept");
         ASSERT_TRUE(silent.waitLine());
         const std::size_t before = s.client.sent().size();
         // Moving the scripted clock past the timeout, with bob's listener never answering, makes
         // alice send a second ACCEPTVOICE.
         s.client.clock.advance(VoiceChat::TimeoutMs + 100);
         ASSERT_TRUE(waitUntil([&] { return !s.client.sentWith("ACCEPTVOICE", before).empty(); }));
         // The fallback line reuses bob's serial s4 and ends in "1:", asking the inviter to
         // connect to alice's listener instead.
         ASSERT_EQ(s.client.sentWith("ACCEPTVOICE", before).back(), "ACCEPTVOICE s4 bob 1:");
         RawPeer inviter;
         // The inviter then connects with the key from his own invitation, k5y.
         s.handShake(inviter, "k5y");
         s.endByButton();
     },
     lines({Invited, AcceptedCall})},
    {"CrossingInvitationsSettleOnOwnConnectionOnceAudioComesThere",
     [](Scene& s) {
         ListeningPeer bob;
         RawPeer bobsDial;
         s.crossWithOwnLinkPending(bob, bobsDial);
         s.ownLinkMakesIt(bob);
         // Audio arriving on alice's own link settles the call there, and bob's connection to her
         // listener is then closed.
         bob.socket->write(QByteArray(200, '\x10'));
         ASSERT_TRUE(bobsDial.waitClosed()); // the partner's connection goes
         ASSERT_TRUE(waitUntil([&] { return s.client.p2p.count() == 0; }));
         ASSERT_TRUE(s.chat->voice().VoiceActive());
         s.endByButton();
     },
     lines({Crossing,
            {"Voice chat with bob: active, own link pending -> active, leaving the partner's link",
             "Voice chat with bob: active, leaving the partner's link -> active", "Voice chat with bob: active -> idle"}})},
    {"CrossingInvitationsEndedByTheButtonWhileLeavingThePartnersConnection",
     [](Scene& s) {
         ListeningPeer bob;
         RawPeer bobsDial;
         s.crossWithOwnLinkPending(bob, bobsDial);
         s.ownLinkMakesIt(bob);
         s.endByButton();
         ASSERT_TRUE(bobsDial.waitClosed());
         ASSERT_TRUE(waitUntil([&] { return bob.socket->state() == QAbstractSocket::UnconnectedState; }));
     },
     lines({Crossing,
            {"Voice chat with bob: active, own link pending -> active, leaving the partner's link",
             "Voice chat with bob: active, leaving the partner's link -> idle"}})},
    {"CrossingInvitationsStayOnThePartnersConnectionWhenOwnNeverAnswers",
     [](Scene& s) {
         ListeningPeer bob;
         RawPeer bobsDial;
         s.crossWithOwnLinkPending(bob, bobsDial);
         // Past the timeout with her own link unanswered, alice keeps bob's connection and drops
         // her own.
         s.client.clock.advance(VoiceChat::TimeoutMs + 100);
         ASSERT_TRUE(waitUntil([&] { return s.chat->voice().call() == VoiceCall::Active; }));
         ASSERT_TRUE(waitUntil([&] { return bob.socket->state() == QAbstractSocket::UnconnectedState; }));
         ASSERT_TRUE(s.chat->voice().VoiceActive());
         ASSERT_NE(s.chat->voice().voiceSocket(), static_cast<platform::SocketConnection*>(s.chat->VoiceClient));
         s.endByButton();
         ASSERT_TRUE(bobsDial.waitClosed());
     },
     lines({Crossing, {"Voice chat with bob: active, own link pending -> active", "Voice chat with bob: active -> idle"}})},
    // Hostile peers and servers.
    {"APeerThatClosesAfterItsKeyWasAcceptedSpoilsNothing",
     [](Scene& s) {
         s.invite();
         {
             RawPeer quitter;
             s.handShake(quitter, "k3y", false);
             quitter.socket.disconnectFromHost();
             ASSERT_TRUE(waitUntil([&] { return s.client.p2p.count() == 0; }));
         }
         // A peer that closes after its key was accepted leaves the invitation usable for the next
         // hand-shake.
         ASSERT_TRUE(s.chat->voice().InvitationOutstanding());
         RawPeer peer;
         s.handShake(peer, "k3y");
         s.endByButton();
     },
     lines({Invite, OnTheListener})},
    {"AnInviterThatClosesBeforeAnsweringOwnHandShake",
     [](Scene& s) {
         ListeningPeer bob;
         s.invited(bob.port());
         s.answer("Accept");
         ASSERT_TRUE(bob.waitLine());
         bob.socket->disconnectFromHost();
         ASSERT_TRUE(waitUntil([&] { return s.chat->voice().call() == VoiceCall::Idle; }));
     },
     lines({Invited, {"Voice chat with bob: idle -> accepted", "Voice chat with bob: accepted -> idle"}})},
    {"ReadyVoiceRepeatedOnTheLinkAndOnASecondConnection",
     [](Scene& s) {
         s.invite();
         RawPeer peer;
         s.handShake(peer, "k3y");
         // Once the voice runs, a repeated READYVOICE is treated as audio bytes and changes no
         // state.
         peer.send("READYVOICE 0 0:\r\n"); // audio now, like any other bytes
         RawPeer second;
         ASSERT_TRUE(second.connectTo(s.client.p2pPort()));
         second.send("GETVOICE 0 bob:k3y\r\nREADYVOICE 0 0:\r\n");
         ASSERT_TRUE(second.waitClosed());
         // A second connection with the same key is refused once a call already runs on it.
         ASSERT_EQ(second.received, "GETVOICE 0 -1:\r\n");
         ASSERT_TRUE(s.chat->voice().VoiceActive());
         s.endByButton();
     },
     lines({Invite, OnTheListener})},
    {"AFloodOfInvitationsAndProposalsAsksOnce",
     [](Scene& s) {
         s.chat = s.client.chats.OpenChat("bob", 0);
         for (int i = 0; i < 100; ++i) {
             // A hundred invitations and a hundred proposals are interleaved; the expected list
             // allows only one question of each kind.
             s.client.receive({"GETVOICE s" + std::to_string(10 + i) + " bob 0 0 k" + std::to_string(i)
                               + " 10 100:Stereo8bit48000Hz"});
             s.client.receive({"NOTIFY s" + std::to_string(200 + i) + " bob:10"});
         }
         s.client.receive({"NOTIFY s9 bob:1"}); // behind the flood: the flood was handled
         ASSERT_TRUE(waitUntil([&] { return s.chat->ChatStatus->caption().contains(QStringLiteral("is writing")); }));
         std::vector<QMessageBox*> boxes = testsupport::openBoxes();
         ASSERT_EQ(boxes.size(), 1u);
         std::size_t before = s.client.sent().size();
         // Answering No sends a NOTIFY line; the wait makes sure that answer has gone out before
         // the invitation is denied.
         QTest::mouseClick(boxes.front()->button(QMessageBox::No), Qt::LeftButton);
         ASSERT_TRUE(waitUntil([&] { return !s.client.sentWith("NOTIFY", before).empty(); }));
         s.answer("Deny");
         s.client.sentSoFar();
         // Only one DENYVOICE goes out for the whole flood of invitations.
         EXPECT_EQ(s.client.sentWith("DENYVOICE").size(), 1u);
     },
     {Invited[0], "Voice proposal from bob: none -> asked", "Voice proposal from bob: asked -> none", Invited[1]}},
};

// gtest uses this to print a row in failure messages by its name rather than by its bytes.
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

class VoiceStates : public testing::TestWithParam<Row> {};

TEST_P(VoiceStates, ChangeAsTheRowSays)
{
    const Row& row = GetParam();
    Scene scene;
    row.play(scene);
    // An ASSERT inside the row's lambda returns only from the lambda, so without this check the
    // comparisons would run on a half-played row.
    if (HasFatalFailure())
        return;
    // On a mismatch the whole console is printed to show what actually happened.
    EXPECT_EQ(stateChanges(scene.client), row.changes) << scene.client.console.toPlainText().toStdString();
    EXPECT_EQ(shows(*scene.chat, EndedByPeer), row.endedByPeer);
}

// Each row's name becomes its test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, VoiceStates, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

} // namespace
