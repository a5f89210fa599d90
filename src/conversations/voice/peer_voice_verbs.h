#pragma once
// The voice hand-shake on the peer-to-peer listener: GETVOICE (the invited party asks to join
// this side's voice chat) and READYVOICE (it starts audio). Both register with the peer
// connection table while this object lives.
//
// GETVOICE: "-1" when user has no voice chat with an outstanding invitation, "0" when the key
// differs, else "1" and the connection is linked to that voice chat; READYVOICE on a linked
// connection makes it carry the voice (nothing happens on any other).

#include <functional>
#include <string>

#include <QPointer>

#include "conversations/p2p/peer_session.h"

namespace conversations {

class P2PConnections;
class TP2PProtocol;
class VoiceChat;

// The voice a listener connection carries (after an accepted GETVOICE).
class VoiceLink final : public PeerSession {
public:
    VoiceLink(TP2PProtocol& link, VoiceChat& voice);

    void begin(std::string rest) override;
    void read() override;
    void ended(PeerLinkState state) override;
    VoiceChat* voice() const;
    // The voice chat lets go of the connection: nothing of it reaches the chat any more.
    void release();

private:
    TP2PProtocol& m_link;
    QPointer<VoiceChat> m_voice;
};

class PeerVoiceVerbs {
public:
    // The voice chat with user that a hand-shake may join, or null.
    using FindVoice = std::function<VoiceChat*(const std::string& user)>;

    // table must outlive this object.
    PeerVoiceVerbs(P2PConnections& table, FindVoice findVoice);
    ~PeerVoiceVerbs();
    PeerVoiceVerbs(const PeerVoiceVerbs&) = delete;
    PeerVoiceVerbs& operator=(const PeerVoiceVerbs&) = delete;

    void OnGetVoice(TP2PProtocol& link);
    void OnReadyVoice(TP2PProtocol& link);

private:
    P2PConnections& m_table;
    FindVoice m_findVoice;
};

// The connection of table that carries voice's audio, or null.
TP2PProtocol* FindVoiceLink(const P2PConnections& table, const VoiceChat& voice);
// Closes that connection, if any, after voice has let go of it (its end is this side's doing).
void CloseVoiceLink(const P2PConnections& table, const VoiceChat& voice);

} // namespace conversations
