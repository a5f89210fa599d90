#pragma once
// The IM lines of voice chat: the server's confirmation of an invitation this side sent
// (SENDVOICE), an invitation (GETVOICE), the partner's acceptance and refusal (ACCEPTVOICE,
// DENYVOICE) and a failed direct connection (P2PVERROR), each handed to the voice of the
// conversation window with that partner. Installed into the session's dispatch table while it
// lives; it also gives the conversation windows their voice setup and the peer connection
// table the windows whose voice awaits a hand-shake.
//
// ACCEPTVOICE is acted on only while an invitation to that partner is outstanding; an
// invitation from a blocked user is dropped. Ports are checked (1 to 65535 unless the host is
// "0") before use.

#include <memory>

#include <QObject>

#include "conversations/voice/voice_setup.h"

namespace core {
class TMainFrm;
class TQuorvalePacket;
} // namespace core

namespace conversations {

class P2PConnections;
class PeerVoiceVerbs;
class VoiceWindows;

class VoiceCommands final : public QObject {
    Q_OBJECT
public:
    // Everything given must outlive this object. setup.peers is set to peers.
    VoiceCommands(core::TMainFrm& main, VoiceWindows& chats, P2PConnections& peers, VoiceSetup setup,
                  QObject* parent = nullptr);
    ~VoiceCommands() override;
    VoiceCommands(const VoiceCommands&) = delete;
    VoiceCommands& operator=(const VoiceCommands&) = delete;

    void onSendVoice(const core::TQuorvalePacket& packet);
    void onGetVoice(const core::TQuorvalePacket& packet);
    void onAcceptVoice(const core::TQuorvalePacket& packet);
    void onDenyVoice(const core::TQuorvalePacket& packet);
    void onP2PVError(const core::TQuorvalePacket& packet);

private:
    core::TMainFrm& m_main;
    VoiceWindows& m_chats;
    // GETVOICE and READYVOICE on the peer-to-peer listener.
    std::unique_ptr<PeerVoiceVerbs> m_peerVerbs;
};

} // namespace conversations
