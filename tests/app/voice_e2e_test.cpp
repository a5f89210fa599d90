// Two whole clients in one process, alice and bob, signed in to the relay IM server on the
// loopback, talk as users do: the voice button of a conversation, the invitation's form in the
// other's board answered with its button, the direct connection made by whichever side the
// server names, and audio both ways between scripted wave devices (a ramp recorded on one side
// plays in order on the other, silence while nothing has come). Either side ends it with its
// button, by closing its window or by going away; a refusal and a missing direct connection
// are told to the inviter.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QProgressBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "support/board_shown.h"
#include "app/app_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/voice/voice_chat.h"
#include "html/viewer/html_view.h"
#include "platform/server_socket.h"
#include "platform/widgets/image.h"
#include "support/board_button.h"
#include "support/demo_server.h"
#include "support/fake_wave_device.h"
#include "support/wait.h"
#include "support/closed_port.h"

using apptest::sentBy;
using apptest::SignedInClient;
using conversations::TChat;
using testsupport::boardButton;
using testsupport::DemoServer;
using testsupport::FakeWaveInDevice;
using testsupport::FakeWaveOutDevice;
using testsupport::waitUntil;
using testsupport::withoutSilence;

namespace {

constexpr int Wait = 20000;
constexpr std::size_t Block = 9600; // 100 ms of Stereo8bit48000Hz

// The scripted devices a client's windows record and play on, newest last.
struct Devices {
    std::vector<std::shared_ptr<FakeWaveOutDevice>> outputs;
    std::vector<std::shared_ptr<FakeWaveInDevice>> inputs;

    conversations::VoiceSetup setup()
    {
        conversations::VoiceSetup s;
        s.devices.output = [this] { return outputs.emplace_back(std::make_shared<FakeWaveOutDevice>()); };
        s.devices.input = [this] { return inputs.emplace_back(std::make_shared<FakeWaveInDevice>()); };
        return s;
    }
};

std::string ramp(std::size_t count, std::size_t start)
{
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        int v = static_cast<int>((start + i) % 255);
        s[i] = static_cast<char>(v >= 0x80 ? v + 1 : v); // never the silence byte
    }
    return s;
}

// Where two byte strings first differ (npos when they are equal).
std::size_t firstDifference(const std::string& x, const std::string& y)
{
    const std::size_t n = std::min(x.size(), y.size());
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return i;
    return x.size() == y.size() ? std::string::npos : n;
}

std::string boardText(TChat& chat)
{
    testsupport::waitBoardShown(chat);
    chat.board->SelectAll();
    std::string out;
    for (char c : chat.board->GetSelText())
        if (c != '\r' && c != '\n')
            out += c;
        else if (out.empty() || out.back() != ' ')
            out += ' ';
    return out;
}

bool shows(TChat& chat, const std::string& what)
{
    return boardText(chat).find(what) != std::string::npos;
}

// A relay on the loopback in front of a client's peer-to-peer listener: what the dialling side
// sends goes through at once; what the listener answers is held until release(), so that a
// test can let two hand-shakes cross. Either end closing closes the other.
class HoldingRelay : public QObject {
public:
    HoldingRelay()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    }
    int port() const { return m_server.serverPort(); }
    void setTarget(int port) { m_target = port; }
    // Bytes the listener has answered that wait here.
    qint64 held() const
    {
        qint64 n = 0;
        for (const auto& pair : m_pairs)
            n += pair->held.size();
        return n;
    }
    void release()
    {
        m_holding = false;
        for (const auto& pair : m_pairs)
            pair->flush();
    }

private:
    struct Pair {
        QTcpSocket* dialler = nullptr;
        QTcpSocket* listener = nullptr;
        QByteArray held;
        bool* holding = nullptr;
        void flush()
        {
            if (*holding || dialler->state() != QAbstractSocket::ConnectedState)
                return;
            if (!held.isEmpty())
                dialler->write(held);
            held.clear();
            if (listenerGone)
                dialler->disconnectFromHost();
        }
        bool listenerGone = false;
    };
    void accept()
    {
        while (QTcpSocket* dialler = m_server.nextPendingConnection()) {
            auto pair = std::make_unique<Pair>();
            Pair* p = pair.get();
            p->dialler = dialler;
            p->listener = new QTcpSocket(dialler);
            p->holding = &m_holding;
            connect(dialler, &QTcpSocket::readyRead, this, [p] {
                if (p->listener->state() == QAbstractSocket::ConnectedState)
                    p->listener->write(p->dialler->readAll());
            });
            connect(p->listener, &QTcpSocket::connected, this, [p] { p->listener->write(p->dialler->readAll()); });
            connect(p->listener, &QTcpSocket::readyRead, this, [p] {
                p->held += p->listener->readAll();
                p->flush();
            });
            connect(dialler, &QTcpSocket::disconnected, this, [p] { p->listener->disconnectFromHost(); });
            connect(p->listener, &QTcpSocket::disconnected, this, [p] {
                p->held += p->listener->readAll();
                p->listenerGone = true;
                p->flush();
            });
            p->listener->connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_target));
            m_pairs.push_back(std::move(pair));
        }
    }

    QTcpServer m_server;
    int m_target = 0;
    bool m_holding = true;
    std::vector<std::unique_ptr<Pair>> m_pairs;
};

class Voice : public ::testing::Test {
protected:
    std::unique_ptr<SignedInClient> makeClient(const std::string& user, bool acceptsDirect, Devices& devices)
    {
        if (server.port() == 0)
            server.listen();
        const int port = testsupport::reservedPort();
        return std::make_unique<SignedInClient>("127.0.0.1", server.port(), user, [&, port](SignedInClient& c) {
            c.client.set("PearToPear", "Accept", acceptsDirect ? "1" : "0");
            c.client.set("PearToPear", "Ports", std::to_string(port));
            c.client.voice = devices.setup();
        });
    }
    void start(bool aliceListens, bool bobListens)
    {
        alice = makeClient("alice", aliceListens, aliceDevices);
        bob = makeClient("bob", bobListens, bobDevices);
        for (SignedInClient* c : {alice.get(), bob.get()})
            ASSERT_TRUE(waitUntil([&] { return !c->main().UserId.empty() && c->main().IMclient().Active(); }, Wait));
        ASSERT_TRUE(waitUntil([&] { return server.linesFrom("alice").size() > 3 && server.linesFrom("bob").size() > 3; }, Wait));
    }
    TChat* chatOf(SignedInClient& c, const std::string& partner)
    {
        TChat* chat = nullptr;
        waitUntil([&] { return (chat = c.client.app->chatWindows()->FindChatWindow(partner)) != nullptr; }, Wait);
        return chat;
    }

    // alice invites bob with her voice button; bob answers the form in his board.
    void invite(const QString& answer)
    {
        alice->main().MakeChat("bob");
        a = chatOf(*alice, "bob");
        ASSERT_NE(a, nullptr);
        QTest::mouseClick(a->Audio, Qt::LeftButton);
        b = chatOf(*bob, "alice");
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(waitUntil([&] { return boardButton(*b, answer) != nullptr; }, Wait));
        EXPECT_TRUE(shows(*b, "alice has invited you to voice chat"));
        EXPECT_TRUE(waitUntil([&] { return shows(*a, "You have invited bob to voice chat"); }, Wait));
        QTest::mouseClick(boardButton(*b, answer), Qt::LeftButton);
    }
    void talking()
    {
        ASSERT_TRUE(waitUntil([&] { return a->voice().VoiceActive() && b->voice().VoiceActive(); }, Wait));
        ASSERT_TRUE(waitUntil([&] { return aliceDevices.inputs.back()->recording() && bobDevices.inputs.back()->recording(); }, Wait));
        EXPECT_TRUE(a->VoiceBarIn->isVisible() && a->VoiceBarOut->isVisible());
        EXPECT_TRUE(b->VoiceBarIn->isVisible() && b->VoiceBarOut->isVisible());
    }
    // Both record ramps of blocks 100 ms blocks at once; each plays the other's in order.
    void audioBothWays(int blocks, std::size_t seed = 1)
    {
        FakeWaveInDevice& aIn = *aliceDevices.inputs.back();
        FakeWaveInDevice& bIn = *bobDevices.inputs.back();
        FakeWaveOutDevice& aOut = *aliceDevices.outputs.back();
        FakeWaveOutDevice& bOut = *bobDevices.outputs.back();
        // Silence plays while nothing has come. What earlier voice chats of the same windows
        // played stays in front.
        const std::size_t aBefore = aOut.written().size();
        const std::size_t bBefore = bOut.written().size();
        ASSERT_TRUE(waitUntil([&] { aOut.complete(); bOut.complete(); return aOut.written().size() > aBefore && bOut.written().size() > bBefore; }, Wait));
        EXPECT_EQ(aOut.written()[aBefore], std::string(960, static_cast<char>(0x80)));
        const auto since = [](const FakeWaveOutDevice& out, std::size_t first) {
            const auto all = out.written();
            return withoutSilence(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(first), all.end()));
        };
        const std::string fromAlice = ramp(blocks * Block, seed);
        const std::string fromBob = ramp(blocks * Block, seed + 50);
        for (int i = 0; i < blocks; ++i) {
            const std::size_t upTo = (i + 1) * Block;
            aIn.record(fromAlice.substr(i * Block, Block));
            bIn.record(fromBob.substr(i * Block, Block));
            std::string atBob, atAlice;
            // The players play their buffers as the tests says (the fake devices do not run).
            ASSERT_TRUE(waitUntil([&] {
                aOut.complete();
                bOut.complete();
                atBob = since(bOut, bBefore);
                atAlice = since(aOut, aBefore);
                return atBob.size() >= upTo && atAlice.size() >= upTo;
            }, Wait)) << i << ": " << atBob.size() << " " << atAlice.size();
            ASSERT_EQ(firstDifference(atBob, fromAlice.substr(0, upTo)), std::string::npos) << i << " " << atBob.size();
            ASSERT_EQ(firstDifference(atAlice, fromBob.substr(0, upTo)), std::string::npos) << i << " " << atAlice.size();
        }
        for (const std::string& block : bOut.written())
            EXPECT_EQ(block.size() % 2, 0u);
    }
    void ended()
    {
        ASSERT_TRUE(waitUntil([&] { return !a->voice().VoiceActive() && !b->voice().VoiceActive(); }, Wait));
        for (Devices* d : {&aliceDevices, &bobDevices})
            EXPECT_TRUE(waitUntil([&] { return !d->inputs.back()->isOpen() && !d->outputs.back()->isOpen(); }, Wait));
        EXPECT_FALSE(a->VoiceBarIn->isVisible());
        EXPECT_FALSE(b->VoiceBarIn->isVisible());
        EXPECT_TRUE(waitUntil([&] { return alice->client.app->p2pConnections()->count() == 0
                                           && bob->client.app->p2pConnections()->count() == 0; }, Wait));
    }

    void crossing(bool aliceHearsFirst);

    Devices aliceDevices;
    Devices bobDevices;
    DemoServer server{DemoServer::sampleAccounts()};
    const bool botOff = (server.setBotEnabled(false), true);
    std::unique_ptr<SignedInClient> alice;
    std::unique_ptr<SignedInClient> bob;
    TChat* a = nullptr;
    TChat* b = nullptr;
};

} // namespace

TEST_F(Voice, AcceptedTalkedAndEndedByEitherSide)
{
    start(true, true);
    invite(QStringLiteral("Accept"));
    talking();
    EXPECT_EQ(sentBy(server, "alice", "SENDVOICE"), std::vector<std::string>{"SENDVOICE bob 10 100:Stereo8bit48000Hz"});
    EXPECT_EQ(sentBy(server, "bob", "ACCEPTVOICE"), std::vector<std::string>{"ACCEPTVOICE alice 0:"});
    // bob reached alice's listener: the link there is his, in voice mode.
    const auto& links = alice->client.app->p2pConnections()->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front()->UserName, "bob");
    EXPECT_EQ(links.front()->Protocol->state(), conversations::PeerLinkState::Voice);
    EXPECT_EQ(b->voice().voiceSocket(), static_cast<platform::SocketConnection*>(b->VoiceClient));
    EXPECT_FALSE(shows(*b, "has invited you")); // the form goes once answered
    audioBothWays(3);

    // bob ends it with his button.
    QTest::mouseClick(b->Audio, Qt::LeftButton);
    EXPECT_TRUE(shows(*b, "You have terminated the voice chat session"));
    ended();
    EXPECT_TRUE(waitUntil([&] { return shows(*a, "The voice chat session has ended"); }, Wait));

    // Again, and alice ends it.
    invite(QStringLiteral("Accept"));
    talking();
    audioBothWays(2, 7);
    QTest::mouseClick(a->Audio, Qt::LeftButton);
    ended();
    EXPECT_TRUE(waitUntil([&] { return shows(*b, "The voice chat session has ended"); }, Wait));
}

// Both invite each other before either answers; bob accepts alice's invitation. The voice chat
// that runs answers bob's invitation too: its form leaves alice's board.
TEST_F(Voice, CrossingInvitationsLeaveNoQuestionOnTheBoard)
{
    start(true, true);
    alice->main().MakeChat("bob");
    a = chatOf(*alice, "bob");
    bob->main().MakeChat("alice");
    b = chatOf(*bob, "alice");
    ASSERT_TRUE(a && b);
    QTest::mouseClick(a->Audio, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return boardButton(*b, QStringLiteral("Accept")) != nullptr; }, Wait));
    QTest::mouseClick(b->Audio, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return boardButton(*a, QStringLiteral("Accept")) != nullptr; }, Wait));
    QTest::mouseClick(boardButton(*b, QStringLiteral("Accept")), Qt::LeftButton);
    talking();
    // The board shows the change at its next paint.
    EXPECT_TRUE(waitUntil([&] { return boardButton(*a, QStringLiteral("Accept")) == nullptr; }, Wait));
    EXPECT_EQ(boardButton(*a, QStringLiteral("Deny")), nullptr);
    EXPECT_EQ(boardButton(*b, QStringLiteral("Accept")), nullptr);
    EXPECT_EQ(boardButton(*b, QStringLiteral("Deny")), nullptr);
    QTest::mouseClick(a->Audio, Qt::LeftButton);
    ended();
}

TEST_F(Voice, WhenOnlyTheInvitedSideListensTheInviterConnectsOut)
{
    start(false, true);
    EXPECT_FALSE(alice->main().P2Pserver().Active());
    invite(QStringLiteral("Accept"));
    talking();
    EXPECT_EQ(sentBy(server, "bob", "ACCEPTVOICE"), std::vector<std::string>{"ACCEPTVOICE alice 0:"});
    EXPECT_EQ(a->voice().voiceSocket(), static_cast<platform::SocketConnection*>(a->VoiceServer));
    audioBothWays(2);
    // alice closes her window while they talk.
    a->close();
    ASSERT_TRUE(waitUntil([&] { return !b->voice().VoiceActive(); }, Wait));
    EXPECT_TRUE(waitUntil([&] { return alice->client.app->chatWindows()->FindChatWindow("bob") == nullptr; }, Wait));
    EXPECT_TRUE(waitUntil([&] { return !bobDevices.inputs.back()->isOpen() && !bobDevices.outputs.back()->isOpen(); }, Wait));
    EXPECT_TRUE(waitUntil([&] { return !aliceDevices.inputs.back()->isOpen() && !aliceDevices.outputs.back()->isOpen(); }, Wait));
    EXPECT_TRUE(shows(*b, "The voice chat session has ended"));
}

TEST_F(Voice, DeniedAndNoDirectConnectionAreToldToTheInviter)
{
    start(true, true);
    invite(QStringLiteral("Deny"));
    EXPECT_TRUE(waitUntil([&] { return shows(*a, "bob has denied voice chat"); }, Wait));
    EXPECT_FALSE(a->voice().InvitationOutstanding());
    EXPECT_EQ(sentBy(server, "bob", "DENYVOICE"), std::vector<std::string>{"DENYVOICE alice:"});
    EXPECT_FALSE(shows(*b, "has invited you"));
    EXPECT_TRUE(aliceDevices.inputs.empty() || !aliceDevices.inputs.back()->isOpen());
}

TEST_F(Voice, NeitherSideListens)
{
    start(false, false);
    alice->main().MakeChat("bob");
    a = chatOf(*alice, "bob");
    ASSERT_NE(a, nullptr);
    QTest::mouseClick(a->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return shows(*a, "Your data connection with bob does not allow you to engage in voice chat"); }, Wait));
    EXPECT_FALSE(a->voice().InvitationOutstanding());
    // The button invites again.
    QTest::mouseClick(a->Audio, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return sentBy(server, "alice", "SENDVOICE").size() == 2; }, Wait));
}

TEST_F(Voice, APartnerThatGoesAwayEndsTheVoice)
{
    start(true, true);
    invite(QStringLiteral("Accept"));
    talking();
    audioBothWays(1);
    bob.reset(); // bob's client ends while they talk
    ASSERT_TRUE(waitUntil([&] { return !a->voice().VoiceActive(); }, Wait));
    EXPECT_TRUE(shows(*a, "The voice chat session has ended"));
    EXPECT_TRUE(waitUntil([&] { return !aliceDevices.inputs.back()->isOpen() && !aliceDevices.outputs.back()->isOpen(); }, Wait));
    EXPECT_FALSE(a->VoiceBarOut->isVisible());
}

// Both sides dial each other at once (the server names each one's listener to the other), and
// both listeners accept before either side hears its answer. Then both answers arrive at once,
// or alice's first: whichever connection a side started on, both settle on bob's connection to
// alice's listener and the other one goes.
void Voice::crossing(bool aliceHearsFirst)
{
    HoldingRelay toAlice, toBob;
    server.listen();
    server.setPeerPortOf("alice", toAlice.port());
    server.setPeerPortOf("bob", toBob.port());
    server.setVoiceBothDial(true);
    start(true, true);
    toAlice.setTarget(alice->main().P2Pserver().Port());
    toBob.setTarget(bob->main().P2Pserver().Port());
    invite(QStringLiteral("Accept"));
    ASSERT_TRUE(waitUntil([&] { return toAlice.held() > 0 && toBob.held() > 0; }, Wait))
        << toAlice.held() << " " << toBob.held();
    EXPECT_EQ(sentBy(server, "bob", "ACCEPTVOICE"), std::vector<std::string>{"ACCEPTVOICE alice 0:"});
    if (aliceHearsFirst) {
        // alice hears bob's listener accept first and talks on her own connection; bob starts
        // on it too when her READYVOICE comes.
        toBob.release();
        ASSERT_TRUE(waitUntil([&] { return a->voice().VoiceActive() && b->voice().VoiceActive(); }, Wait));
        EXPECT_EQ(a->voice().voiceSocket(), static_cast<platform::SocketConnection*>(a->VoiceServer));
        EXPECT_NE(b->voice().voiceSocket(), static_cast<platform::SocketConnection*>(b->VoiceClient));
    }
    toAlice.release();
    toBob.release();

    talking();
    EXPECT_TRUE(waitUntil([&] { return bob->client.app->p2pConnections()->count() == 0; }, Wait));
    // The other connection is gone at both ends; the voice still runs (and flows both ways below).
    EXPECT_TRUE(waitUntil([&] { return alice->client.app->p2pConnections()->links().size() == 1; }, Wait));
    ASSERT_TRUE(a->voice().VoiceActive() && b->voice().VoiceActive());
    EXPECT_FALSE(shows(*a, "has ended"));
    EXPECT_FALSE(shows(*b, "has ended"));
    EXPECT_EQ(b->voice().voiceSocket(), static_cast<platform::SocketConnection*>(b->VoiceClient));
    const auto& links = alice->client.app->p2pConnections()->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front()->UserName, "bob");
    EXPECT_EQ(links.front()->Protocol->state(), conversations::PeerLinkState::Voice);
    EXPECT_EQ(a->voice().voiceSocket(), static_cast<platform::SocketConnection*>(links.front()->Protocol->Socket));
    EXPECT_FALSE(a->VoiceServer->Active());
    audioBothWays(3);

    QTest::mouseClick(a->Audio, Qt::LeftButton);
    ended();
    EXPECT_TRUE(waitUntil([&] { return shows(*b, "The voice chat session has ended"); }, Wait));
}

TEST_F(Voice, CrossingHandShakesSettleOnOneLinkThatBothEndsKeep)
{
    crossing(false);
}

TEST_F(Voice, CrossingHandShakesSettleOnOneLinkEvenAfterBothStartedOnTheOther)
{
    crossing(true);
}
