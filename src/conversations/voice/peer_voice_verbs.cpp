/*
 * Carries the listener's side of the peer-to-peer voice hand-shake and the voice traffic of the
 * connections it accepts. PeerVoiceVerbs registers GETVOICE and READYVOICE with the connection
 * table for its lifetime. An accepted GETVOICE gives the connection a VoiceLink session in the
 * Linked state, and READYVOICE advances it to Voice and hands it to the chat. VoiceLink forwards
 * reads and closes to its VoiceChat while it still has one. FindVoiceLink and CloseVoiceLink look
 * up a Voice connection by its chat.
 */
#include "conversations/voice/peer_voice_verbs.h"

#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/voice/voice_chat.h"
#include "platform/server_socket.h"

namespace conversations {

VoiceLink::VoiceLink(TP2PProtocol& link, VoiceChat& voice) : m_link(link), m_voice(&voice)
{
    // m_voice is a QPointer, so voice() also yields null once the chat object is destroyed.
    link.closeWhenGone(&voice, [this] { m_voice = nullptr; });
}

VoiceChat* VoiceLink::voice() const
{
    return m_voice.data();
}

void VoiceLink::release()
{
    m_voice = nullptr;
}

void VoiceLink::begin(std::string rest)
{
    // Audio that came right behind READYVOICE.
    if (m_voice && !rest.empty())
        m_voice->ReceiveVoiceBytes(*m_link.Socket, rest);
}

void VoiceLink::read()
{
    if (m_voice)
        m_voice->ReadVoiceData(*m_link.Socket);
    else
        m_link.Socket->ReceiveText();
}

void VoiceLink::ended(PeerLinkState state)
{
    // Only a connection that reached Voice reports its end, so one closed while merely Linked ends
    // no voice chat.
    if (state == PeerLinkState::Voice && m_voice)
        m_voice->PeerClosed(*m_link.Socket);
}

PeerVoiceVerbs::PeerVoiceVerbs(P2PConnections& table, FindVoice findVoice)
    : m_table(table), m_findVoice(std::move(findVoice))
{
    m_table.registerVerb("GETVOICE", [this](TP2PProtocol& link) { OnGetVoice(link); });
    m_table.registerVerb("READYVOICE", [this](TP2PProtocol& link) { OnReadyVoice(link); });
}

PeerVoiceVerbs::~PeerVoiceVerbs()
{
    m_table.unregisterVerb("GETVOICE");
    m_table.unregisterVerb("READYVOICE");
}

void PeerVoiceVerbs::OnGetVoice(TP2PProtocol& link)
{
    if (link.state() != PeerLinkState::LineMode)
        return;
    const auto& params = link.LastPacket.ParamList;
    const std::string user = params.empty() ? std::string() : params[0];
    VoiceChat* voice = user.empty() || !m_findVoice ? nullptr : m_findVoice(user);
    // An empty user, no finder or no chat found counts as Refused and is answered "-1", while a
    // key the chat rejects is answered "0".
    switch (voice ? voice->CheckHandshake(link.LastPacket.Data) : VoiceChat::Handshake::Refused) {
    case VoiceChat::Handshake::Refused:
        link.refuse("GETVOICE", "-1");
        return;
    case VoiceChat::Handshake::WrongKey:
        link.refuse("GETVOICE", "0");
        return;
    case VoiceChat::Handshake::Accepted:
        break;
    }
    // READYVOICE ends the hand-shake; until then its time limit runs on.
    link.handOver(PeerLinkState::Linked, std::make_unique<VoiceLink>(link, *voice), user);
    link.reply("GETVOICE", "1");
}

void PeerVoiceVerbs::OnReadyVoice(TP2PProtocol& link)
{
    auto* voiceLink = dynamic_cast<VoiceLink*>(link.session());
    if (link.state() != PeerLinkState::Linked || !voiceLink || !voiceLink->voice())
        return;
    // The connection carries voice from now on, so that ending the voice chat (even while it
    // starts, as when no sound device can be opened) finds and closes it.
    link.advance(PeerLinkState::Voice);
    if (!voiceLink->voice()->PeerReady(*link.Socket))
        link.Close();
}

TP2PProtocol* FindVoiceLink(const P2PConnections& table, const VoiceChat& voice)
{
    for (const auto& entry : table.links()) {
        TP2PProtocol& link = *entry->Protocol;
        const auto* voiceLink = dynamic_cast<const VoiceLink*>(link.session());
        if (link.state() == PeerLinkState::Voice && voiceLink && voiceLink->voice() == &voice)
            return &link;
    }
    return nullptr;
}

void CloseVoiceLink(const P2PConnections& table, const VoiceChat& voice)
{
    if (TP2PProtocol* link = FindVoiceLink(table, voice)) {
        // The static_cast holds because FindVoiceLink only returns links whose session is a
        // VoiceLink. Releasing first clears m_voice, so the ended() call that follows the close
        // does not reach the chat as the partner's doing.
        static_cast<VoiceLink*>(link->session())->release();
        link->Close();
    }
}

} // namespace conversations
