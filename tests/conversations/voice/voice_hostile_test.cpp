// Voice against a hostile server and hostile peers: the microphone opens only for a voice chat
// the user asked for or accepted, and a flood of proposals asks one question per partner.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "voice_client.h"
#include "conversations/voice/voice_audio.h"
#include "conversations/chat/chat_windows.h"
#include "support/fake_im_server.h"
#include "support/open_boxes.h"
#include "support/wait.h"

using conversations::TChat;
using testsupport::FakeImServer;
using testsupport::waitUntil;
using transfertest::ListeningPeer;
using transfertest::RawPeer;
using voicetest::VoiceClient;

namespace {

bool recording(VoiceClient& client)
{
    for (const auto& in : client.inputs)
        if (in->isOpen())
            return true;
    return false;
}

using testsupport::openBoxes;

} // namespace

TEST(VoiceMicrophone, OpensOnlyForAVoiceChatTheUserAskedForOrAccepted)
{
    struct Case {
        const char* name;
        bool windowOpen; // the user has a conversation with bob open (but asked for nothing)
    };
    for (const Case c : {Case{"with the window open", true}, Case{"without a window", false}}) {
        FakeImServer server;
        VoiceClient client(&server);
        if (c.windowOpen)
            client.chats.OpenChat("bob", 0);
        // The server confirms an invitation nobody made, then accepts it naming its own host.
        ListeningPeer listener;
        client.receive({"SENDVOICE s3 bob k3y:Stereo8bit48000Hz",
                        "ACCEPTVOICE s4 bob 127.0.0.1 " + std::to_string(listener.port()) + ":"});
        EXPECT_TRUE(waitUntil([&] { return client.consoleHas("SENDVOICE for bob without an invitation ignored"); }))
            << c.name;
        EXPECT_TRUE(waitUntil([&] { return client.consoleHas("ACCEPTVOICE from bob without an invitation ignored"); }))
            << c.name;
        client.sentSoFar();
        EXPECT_EQ(listener.socket, nullptr) << c.name << ": no connection to the server's host";
        // A peer that connects with that key is refused.
        RawPeer peer;
        ASSERT_TRUE(peer.connectTo(client.p2pPort()));
        peer.send("GETVOICE 0 bob:k3y\r\nREADYVOICE 0 0:\r\n");
        EXPECT_TRUE(peer.waitClosed()) << c.name;
        EXPECT_EQ(peer.received.left(16), "GETVOICE 0 -1:\r\n") << c.name;
        EXPECT_FALSE(recording(client)) << c.name << ": the microphone stayed off";
        TChat* chat = client.chats.FindChatWindow("bob");
        if (chat) {
            EXPECT_FALSE(chat->voice().VoiceActive()) << c.name;
        }
        EXPECT_EQ(chat != nullptr, c.windowOpen) << c.name << ": no window opened for the server's line";
    }
}

TEST(VoiceQuestions, AFloodOfProposalsAsksOneQuestionPerPartner)
{
    FakeImServer server;
    VoiceClient client(&server);
    client.chats.OpenChat("bob", 0);
    for (int i = 0; i < 300; ++i)
        client.receive({"NOTIFY s" + std::to_string(10 + i) + " bob:10"});
    // A writing notice behind the flood shows, in the window, that the flood was handled.
    client.receive({"NOTIFY s9 bob:1"});
    TChat* bob = client.chats.FindChatWindow("bob");
    ASSERT_TRUE(waitUntil([&] { return bob->ChatStatus->caption().contains(QStringLiteral("is writing")); }));
    client.sentSoFar();
    std::vector<QMessageBox*> boxes = openBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Answered with a real click: the answer goes out once; the next proposal is asked again.
    const std::size_t before = client.sent().size();
    QTest::mouseClick(boxes.front()->button(QMessageBox::Yes), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("NOTIFY", before).empty(); }));
    EXPECT_EQ(client.sentWith("NOTIFY", before).size(), 1u);
    EXPECT_TRUE(waitUntil([] { return openBoxes().empty(); }));
    client.receive({"NOTIFY s400 bob:10"});
    EXPECT_TRUE(waitUntil([] { return openBoxes().size() == 1; }));
    for (QMessageBox* box : openBoxes())
        box->close();
}

namespace {

std::string boardText(TChat& chat) { return testsupport::boardTextOnOneLine(chat); }

bool shows(TChat& chat, const std::string& what)
{
    return boardText(chat).find(what) != std::string::npos;
}

TChat* invite(VoiceClient& client, const std::string& key)
{
    TChat* chat = client.chats.OpenChat("bob", 0);
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !client.sentWith("SENDVOICE", before).empty(); }));
    client.receive({"SENDVOICE s3 bob " + key + ":Stereo8bit48000Hz"});
    EXPECT_TRUE(waitUntil([&] { return chat->voice().InvitationOutstanding(); }));
    return chat;
}

} // namespace

TEST(VoiceSession, TenSecondsWithoutAudioFromAnActivePeerEndIt)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invite(client, "k3y");
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("GETVOICE 0 bob:k3y\r\nREADYVOICE 0 0:\r\n");
    ASSERT_TRUE(waitUntil([&] { return chat->voice().VoiceActive(); }));
    // Audio keeps it going: each block has come in (waiting or played) before the clock moves on.
    std::size_t heard = 0;
    for (int i = 0; i < 3; ++i) {
        client.clock.advance(6000);
        peer.send(QByteArray(200, '\x10'));
        heard += 200;
        ASSERT_TRUE(waitUntil([&] {
            return chat->voice().audio().incoming().Size() + testsupport::withoutSilence(client.out().written()).size() >= heard;
        })) << i;
        EXPECT_TRUE(chat->voice().VoiceActive()) << i;
    }
    // Then the peer falls silent without closing.
    client.clock.advance(10000);
    EXPECT_TRUE(waitUntil([&] { return !chat->voice().VoiceActive(); }));
    EXPECT_TRUE(shows(*chat, "The voice chat session has ended: nothing was heard from bob for 10 seconds"));
    EXPECT_TRUE(peer.waitClosed());
    // The sound devices are closed off the window's thread, right after the session ends.
    EXPECT_TRUE(waitUntil([&] { return !recording(client); }));
}

TEST(VoiceSession, PressingTheButtonAgainWithdrawsThePendingInvitation)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invite(client, "k3y");
    const std::size_t before = client.sent().size();
    QTest::mouseClick(chat->Audio, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !client.sentWith("DENYVOICE", before).empty(); }));
    EXPECT_FALSE(chat->voice().InvitationOutstanding());
    EXPECT_TRUE(shows(*chat, "You have withdrawn your invitation to voice chat"));
    // The key it handed out opens nothing any more.
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(client.p2pPort()));
    peer.send("GETVOICE 0 bob:k3y\r\n");
    EXPECT_TRUE(peer.waitClosed());
    EXPECT_EQ(peer.received, "GETVOICE 0 -1:\r\n");
}

TEST(VoiceSession, AWithdrawnInvitationTakesItsQuestionAway)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = client.chats.OpenChat("bob", 0);
    client.receive({"GETVOICE s3 bob 0 0 k9y 10 100:Stereo8bit48000Hz"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "bob has invited you to voice chat"); }));
    client.receive({"DENYVOICE s4 bob:"});
    EXPECT_TRUE(waitUntil([&] { return shows(*chat, "bob has withdrawn the invitation to voice chat"); }));
    EXPECT_FALSE(shows(*chat, "bob has invited you to voice chat"));
}

TEST(VoiceSession, NoticesOfEarlierCallsStayOnTheBoard)
{
    FakeImServer server;
    VoiceClient client(&server);
    TChat* chat = invite(client, "k1");
    client.receive({"DENYVOICE s4 bob:"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "bob has denied voice chat"); }));
    client.clock.advance(6000);
    invite(client, "k2");
    client.receive({"ACCEPTVOICE s5 bob 0 0:"});
    ASSERT_TRUE(waitUntil([&] { return shows(*chat, "bob has accepted voice chat"); }));
    EXPECT_TRUE(shows(*chat, "bob has denied voice chat"));
}
