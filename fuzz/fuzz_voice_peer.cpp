// Fuzzes voice chat's direct connections in a whole client, with the conversation window in
// the state each path needs (a voice invitation to bob that the server confirmed with the key
// "k3y", or bob's invitation with that key, accepted), so that a peer's hand-shake is accepted
// when it brings the key and the audio bytes behind it are read:
//  - the partner dials this client's peer-to-peer listener: the input is what it sends there
//    (GETVOICE with the key, READYVOICE, audio);
//  - this client dials back, as the invited side that accepted (to the host and port of the
//    invitation) or as the inviter the partner could not reach (to the host and port of
//    ACCEPTVOICE): the input is the partner's answer to the hand-shake and the audio after it.
// The input's first byte picks the path and how the rest is cut into writes.
//
// Checked: nothing crashes and no local error is reported; the connection table never holds
// more than its maximum; once the partner's end is gone, voice has stopped; once the window has
// ended voice, every connection the input opened is gone.
//
// Speed: one client, one listener to dial and one conversation window with bob for the whole
// run (see fuzz_client.h); after each input the window ends its voice chat as a closing window
// does, and its board is emptied.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <QTcpServer>
#include <QTcpSocket>

#include "fuzz_check.h"
#include "fuzz_client.h"
#include "fuzz_peer_paths.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/chat/chat_windows.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/voice/voice_chat.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "platform/server_socket.h"
#include "platform/string_list.h"

namespace {

using conversations::P2PConnections;
using conversations::TChat;
using fuzzing::check;
using fuzzing::runUntil;

constexpr std::size_t MaxInput = 32 * 1024;
constexpr std::size_t MaxPieces = 16;


struct World {
    World() : client(fuzzing::wholeClient())
    {
        client.main().UserId = "alice";
        platform::ServerSocket& listener = client.main().P2Pserver();
        listener.Close();
        listener.setBindAddress("127.0.0.1");
        listener.setPort(0);
        listener.Open();
        check(listener.Active());
        check(dialTarget.listen(QHostAddress::LocalHost, 0));
    }
    P2PConnections& peers() { return *client.app().p2pConnections(); }
    TChat& chat() { return *client.app().chatWindows()->OpenChat("bob", 0); }
    void serverSays(const std::string& line) { client.main().protocol().ParseLine(line); }
    std::string dialTargetAddress() const { return "127.0.0.1 " + std::to_string(dialTarget.serverPort()); }

    fuzzing::WholeClient& client;
    QTcpServer dialTarget;
};

World& world()
{
    static World* w = new World;
    return *w;
}

void checkTable(World& w) { check(w.peers().count() <= P2PConnections::MaxConnections + 1); }

void writeInPieces(QTcpSocket& socket, const std::uint8_t* data, std::size_t size, std::size_t step, World& w)
{
    fuzzing::writeInPieces(socket, data, size, step, MaxPieces, [&] { checkTable(w); });
    QCoreApplication::processEvents();
    socket.abort();
}

// This user invited bob and the server confirmed it: bob's hand-shake with the key is
// accepted on the listener.
void inviteBob(World& w)
{
    w.chat().voice().AudioOnClick();
    w.serverSays("SENDVOICE s1 bob k3y:Stereo8bit48000Hz");
}

void partnerDials(World& w, const std::uint8_t* data, std::size_t size, std::size_t step)
{
    inviteBob(w);
    QTcpSocket partner;
    partner.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(w.client.main().P2Pserver().Port()));
    check(runUntil([&] { return partner.state() == QAbstractSocket::ConnectedState; }, fuzzing::MustHappenMs));
    writeInPieces(partner, data, size, step, w);
}

// This client dials the fuzzer's listener: as the invited side that accepted (invited), or as
// the inviter whose partner could not connect.
void clientDials(World& w, const std::uint8_t* data, std::size_t size, std::size_t step, bool invited)
{
    if (invited) {
        w.serverSays("GETVOICE s2 bob " + w.dialTargetAddress() + " k3y 10 100:Stereo8bit48000Hz");
        w.chat().voice().FormSubmit(platform::StringList(std::vector<std::string>{"ctarget=voicechat", "choice=Accept"}));
    } else {
        inviteBob(w);
        w.serverSays("ACCEPTVOICE s3 bob " + w.dialTargetAddress() + ":");
    }
    if (!runUntil([&] { return w.dialTarget.hasPendingConnections(); }, 5000))
        return;
    std::unique_ptr<QTcpSocket> partner(w.dialTarget.nextPendingConnection());
    // The hand-shake line the client sends comes first.
    runUntil([&] { return partner->canReadLine(); }, 1000);
    partner->readAll();
    writeInPieces(*partner, data, size, step, w);
}

} // namespace


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World& w = world();
    if (!fuzzing::runPeerPath(
            data, size, MaxInput, [&](auto... input) { partnerDials(w, input...); },
            [&](auto... input) { clientDials(w, input...); }))
        return 0;
    checkTable(w);
    // The partner's end is gone: so is the voice chat. The window then ends what is left as a
    // closing window does, and its board is emptied; it stays open for the next input (making
    // a conversation window costs more than the rest of an input).
    TChat& chat = w.chat();
    check(runUntil([&] { return !chat.voice().VoiceActive(); }, fuzzing::MustHappenMs));
    chat.voice().WindowClosed();
    chat.ClearMessages();
    w.client.reset(false);
    check(runUntil([&] { return w.peers().count() == 0; }, fuzzing::MustHappenMs));
    return 0;
}
