/*
 * Routes the IM server's voice lines to the voice chat of the conversation window with the named
 * partner, and registers its handler table with the session protocol while it lives. The
 * constructor gives the windows their voice setup, with peers filled in, and builds the listener's
 * verbs around a lookup of a partner's voice chat. Each handler reads its fields by position. A
 * line with no matching window or state is logged or dropped. The destructor undoes these steps in
 * reverse order.
 */
#include "conversations/voice/voice_commands.h"

#include "conversations/p2p/p2p_connections.h"
#include "conversations/voice/peer_voice_verbs.h"
#include "conversations/p2p/packet_fields.h"
#include "conversations/voice/voice_chat.h"
#include "conversations/voice/voice_window.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "core/protocol/quorvale_packet.h"

namespace conversations {

namespace {

// The same array is passed to addTable and removeTable.
constexpr core::CommandHandlers::Entry<VoiceCommands> kHandlers[] = {
    {"SENDVOICE", &VoiceCommands::onSendVoice},     {"GETVOICE", &VoiceCommands::onGetVoice},
    {"ACCEPTVOICE", &VoiceCommands::onAcceptVoice}, {"DENYVOICE", &VoiceCommands::onDenyVoice},
    {"P2PVERROR", &VoiceCommands::onP2PVError},
};

} // namespace

VoiceCommands::VoiceCommands(core::TMainFrm& main, VoiceWindows& chats, P2PConnections& peers, VoiceSetup setup,
                             QObject* parent)
    : QObject(parent), m_main(main), m_chats(chats)
{
    setObjectName(QStringLiteral("VoiceCommands"));
    setup.peers = &peers;
    m_chats.setVoiceSetup(std::move(setup));
    // The lookup serves hand-shakes on the listener: a window that cannot do voice or is in a
    // conference yields null, so its partner's hand-shake finds no voice chat.
    m_peerVerbs = std::make_unique<PeerVoiceVerbs>(peers, [this](const std::string& user) -> VoiceChat* {
        VoiceChat* voice = m_chats.voiceWith(user);
        return voice && voice->window().voiceCapable() && !voice->window().inConference() ? voice : nullptr;
    });
    m_main.protocol().handlers().addTable(*this, kHandlers);
}

VoiceCommands::~VoiceCommands()
{
    // Unregistering first means no line reaches a handler while the verbs and the setup are being
    // taken down.
    m_main.protocol().handlers().removeTable(kHandlers);
    m_peerVerbs.reset();
    // The setup left to the windows keeps only devices and clock; peers stays at its default.
    VoiceSetup none;
    none.devices = m_chats.voiceSetup().devices;
    none.clock = m_chats.voiceSetup().clock;
    m_chats.setVoiceSetup(std::move(none));
}

// "SENDVOICE <s> <partner> <key>:<format>": the server has the invitation.
void VoiceCommands::onSendVoice(const core::TQuorvalePacket& packet)
{
    const std::string& partner = PacketParam(packet, 0);
    const std::string& key = PacketParam(packet, 1);
    // Only the window whose user asked for voice waits for this: no window is opened for it.
    VoiceChat* voice = m_chats.voiceWith(partner);
    // voiceWith only finds an existing window, so a confirmation for a partner with no window is
    // only logged.
    if (!voice)
        m_main.debugLog("*** SENDVOICE for " + partner + " without an invitation ignored");
    else
        voice->InvitationSent(key);
}

// "GETVOICE <s> <inviter> <host> <port> <key> ...:<format>": an invitation.
void VoiceCommands::onGetVoice(const core::TQuorvalePacket& packet)
{
    const std::string& inviter = PacketParam(packet, 0);
    const std::string& host = PacketParam(packet, 1);
    const std::string& port = PacketParam(packet, 2);
    const std::string& key = PacketParam(packet, 3);
    PeerPort(host, port);
    if (m_main.IsBlocked(inviter) != 0) {
        m_main.debugLog("*** Blocked " + inviter);
        return;
    }
    // Host "0" forces the port to "0" whatever the field says: host "0", port "5000" gives
    // Invited(key, "0", "0").
    if (VoiceChat* voice = m_chats.voiceForInvitation(inviter))
        voice->Invited(key, host, host == "0" ? "0" : port);
}

// "ACCEPTVOICE <s> <partner> <host> <port>:": host "0" when the partner connects to this side.
void VoiceCommands::onAcceptVoice(const core::TQuorvalePacket& packet)
{
    const std::string& partner = PacketParam(packet, 0);
    const std::string& host = PacketParam(packet, 1);
    VoiceChat* voice = m_chats.voiceWith(partner);
    // An ACCEPTVOICE that arrives once the invitation has been answered or taken back is logged
    // and ignored.
    if (!voice || !voice->InvitationOutstanding()) {
        m_main.debugLog("*** ACCEPTVOICE from " + partner + " without an invitation ignored");
        return;
    }
    // With host "0" the port field is not read, and the port is 0.
    const int port = host == "0" ? 0 : PeerPort(host, PacketParam(packet, 2));
    voice->InvitationAccepted(host, port);
}

// "DENYVOICE <s> <partner>:".
void VoiceCommands::onDenyVoice(const core::TQuorvalePacket& packet)
{
    if (VoiceChat* voice = m_chats.voiceWith(PacketParam(packet, 0)))
        voice->InvitationDenied();
}

// "P2PVERROR <s> <partner>:".
void VoiceCommands::onP2PVError(const core::TQuorvalePacket& packet)
{
    if (VoiceChat* voice = m_chats.voiceWith(PacketParam(packet, 0)))
        voice->DataConnectionFailed();
}

} // namespace conversations
