#pragma once
// The voice of one private conversation window: the invitation through the IM server, the
// direct connection and its hand-shake, and the audio both ways once it stands.
//
// States. Four named states, each changed only through its set(), which logs the change on the
// debug console:
//  - this side's own invitation: none -> requested (SENDVOICE sent) -> outstanding (the server
//    confirmed it, with the key the partner's hand-shake must bring) -> none;
//  - the partner's invitation: none -> asked (a form on the board waits for the answer) -> none
//    (answered, taken back by the partner, or answered by a call that started);
//  - a partner's proposal (NOTIFY 10): none -> asked (its question box is open) -> none;
//  - the call: idle -> accepted (this side answered the partner's invitation and the link is
//    being made) -> active -> idle, with two passing forms of active while crossing hand-shakes
//    settle (below).
// Both invitations may cross: this side's may be outstanding while it accepts the partner's;
// once the call is active no invitation of this side is pending. Voice is active only once
// a hand-shake has succeeded, on whichever connection came first:
//  - the partner connects to this side's peer-to-peer listener with GETVOICE and the key, is
//    answered "1" and sends READYVOICE (the listener's table hands the connection over);
//  - this side connects out (VoiceClient when invited, to the inviter's address; VoiceServer
//    when inviting, to the address an ACCEPTVOICE names because the partner could not reach
//    this side) and performs the same hand-shake: "GETVOICE 0 <own user>:<key>", the reply
//    read up to its CR LF, and "READYVOICE 0 0:" once it is "GETVOICE 0 1:". An invited side
//    that accepted answers such a hand-shake on its listener when the key is the invitation's.
// When both sides dial at once and both hand-shakes succeed, both ends settle on the invited
// side's connection to the inviter's listener: the inviter moves there when its READYVOICE
// comes and closes its own connection; the invited side moves there when its reply comes (it
// does so before it sends READYVOICE, so the inviter's close finds it moved already). On the
// invited side the call passes through "own link pending" (voice runs on the inviter's
// connection while its own is still being made) and "leaving the partner's link" (voice runs on
// its own connection; the inviter's is closed once audio comes on the own one).
// Each connection attempt has five seconds (P2PTimeout, P2PTimeout2) to reach the hand-shake:
// the invited side then asks the inviter to connect instead (ACCEPTVOICE with flag 1), the
// inviter reports that no direct connection could be made (P2PVERROR).
//
// Ending. Terminating (the voice button), closing the window, a connection that ends, or a
// sound device that cannot be used stop the recorder and the player, close every connection of
// the voice chat (its link on the listener too) and return to idle. A connection this side
// closes is let go of first, so that its end is not taken for the partner's doing.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

class QTimer;

#include "conversations/voice/voice_setup.h"
#include "platform/named_state.h"

namespace platform {
class ClientSocket;
class Clock;
class ServerClientSocket;
class SocketConnection;
class StringList;
} // namespace platform

namespace conversations {

class ConnectDeadline;
class VoiceAudio;
class VoiceWindow;

enum class VoiceInvitation { None, Requested, Outstanding };
// A question the user is asked about the partner's invitation or proposal.
enum class VoiceQuestion { None, Asked };
// ActiveOwnLinkPending and ActiveLeavingPartnerLink are active too (see above).
enum class VoiceCall { Idle, Accepted, Active, ActiveOwnLinkPending, ActiveLeavingPartnerLink };
const char* VoiceInvitationName(VoiceInvitation state);
const char* VoiceQuestionName(VoiceQuestion state);
const char* VoiceCallName(VoiceCall state);

class VoiceChat final : public QObject {
    Q_OBJECT
public:
    static constexpr int TimeoutMs = 5000;
    // A hand-shake reply longer than this without its CR LF ends the connection.
    static constexpr std::size_t MaxReplyLine = 1024;
    // Received bytes a voice connection holds for reading at most.
    static constexpr std::int64_t ReceiveLimit = 256 * 1024;
    static constexpr const char* FormatName = "Stereo8bit48000Hz";
    static constexpr const char* ConfirmationKey = "voicechat";
    static constexpr const char* SentKey = "sentvoicei";
    static constexpr const char* NoDeviceNotice = "No usable sound device";
    // An active voice chat that hears nothing from the partner for this long ends.
    static constexpr std::uint64_t SilenceLimitMs = 10000;

    // What a hand-shake on the listener gets: "-1", "0" or "1".
    enum class Handshake { Refused, WrongKey, Accepted };

    // The window's outgoing voice connections and their time-outs (VoiceClient with
    // P2PTimeout2, VoiceServer with P2PTimeout).
    struct Dials {
        platform::ClientSocket* client;
        ConnectDeadline* clientDeadline;
        platform::ClientSocket* server;
        ConnectDeadline* serverDeadline;
    };

    // Makes the window's recorder and player on the given devices; the peer connection table
    // is the window's voice setup's. The window and the dials must outlive this object.
    VoiceChat(VoiceWindow& window, const Dials& dials, const VoiceDevices& devices);
    ~VoiceChat() override;
    VoiceChat(const VoiceChat&) = delete;
    VoiceChat& operator=(const VoiceChat&) = delete;

    // ---- state ----
    VoiceInvitation invitation() const { return m_invitation.get(); }
    VoiceCall call() const { return m_call.get(); }
    bool VoiceActive() const { return active(); }
    bool InvitationOutstanding() const { return outstanding(); }
    // An invitation answered with Accept whose link is being made.
    bool Accepted() const { return accepting(); }
    const std::string& InvitationKey() const { return m_invitationKey; }
    const std::string& VoiceKey() const { return m_voiceKey; }
    // 1 once the hand-shake has succeeded on one of the window's own client sockets.
    std::uint8_t VoiceMode() const { return m_voiceMode; }
    platform::SocketConnection* voiceSocket() const { return m_voiceSocketObject ? m_voiceSocket : nullptr; }
    // Bytes of the dialled connections' hand-shake replies read and waiting for their line end.
    std::size_t HandshakeReplyHeld() const { return m_client.reply.size() + m_server.reply.size(); }
    VoiceAudio& audio() { return *m_audio; }
    VoiceWindow& window() const { return m_window; }

    // ---- the window ----
    void AudioOnClick();
    // A form of the board was submitted; true when it answered a voice invitation.
    bool FormSubmit(const platform::StringList& results);
    // The window closes: voice ends without a notice.
    void WindowClosed();
    void StopVoice();
    void SendVoiceAccept();
    void SendVoiceDeny();
    void VoiceInviteAccepted();
    void VoiceInviteDenied();
    // NOTIFY 10 (a proposal, asked without blocking), 11 and 12.
    void Notify(const std::string& code);

    // ---- the IM server's lines ----
    // SENDVOICE: taken only while this side's own request awaits it (false otherwise).
    bool InvitationSent(const std::string& key);
    void InvitationAccepted(const std::string& host, int port);         // ACCEPTVOICE
    void InvitationDenied();                                             // DENYVOICE
    void DataConnectionFailed();                                         // P2PVERROR
    void Invited(const std::string& key, const std::string& host, const std::string& port); // GETVOICE

    // ---- the peer-to-peer listener ----
    Handshake CheckHandshake(const std::string& key) const;
    // READYVOICE on a connection whose GETVOICE was accepted: it carries the voice from now on.
    // False when voice already runs on another connection.
    bool PeerReady(platform::ServerClientSocket& socket);
    // Bytes of voice on a connection (bytes of another one are read and dropped).
    void ReadVoiceData(platform::SocketConnection& socket);
    // Bytes of voice that came together with the hand-shake line.
    void ReceiveVoiceBytes(platform::SocketConnection& socket, const std::string& bytes);
    // A connection of the listener has ended.
    void PeerClosed(const platform::SocketConnection& socket);

    // The time-outs' handlers.
    void P2PTimeoutTimer();
    void P2PTimeout2Timer();

private:
    // One of the window's outgoing voice connections.
    struct Dial {
        platform::ClientSocket* socket = nullptr;
        ConnectDeadline* deadline = nullptr;
        std::string reply; // the hand-shake reply read so far
    };
    void connectDial(Dial& dial);
    void dialConnected(Dial& dial);
    void dialRead(Dial& dial);
    void dialDisconnected(Dial& dial);
    void open(Dial& dial, const std::string& host, int port);
    // Closes the connection without its disconnect ending anything.
    void quietClose(Dial& dial);
    // The key dial's hand-shake brings, and whether it is still wanted.
    const std::string& dialKey(const Dial& dial) const;
    bool dialWanted(const Dial& dial) const;
    // Voice runs on dial's connection.
    bool carriedBy(const Dial& dial) const;
    // Voice moves to another connection of the same voice chat (the devices run on).
    void moveTo(platform::SocketConnection& socket, QObject* socketObject);
    // Closes the listener's connection this side's voice has moved away from.
    void closeLeftLink();
    // Closes the listener's connection of this voice chat, if any, without hearing of its end.
    void closeVoiceLink();

    // Logs a change of one of the states as "*** <what><partner>: <from> -> <to>".
    std::function<void(const std::string&)> stateLog(const char* what);
    bool requested() const { return m_invitation.is(VoiceInvitation::Requested); }
    bool outstanding() const { return m_invitation.is(VoiceInvitation::Outstanding); }
    bool accepting() const { return m_call.is(VoiceCall::Accepted); }
    bool active() const;
    // This side's own connection is still being made while voice runs on the partner's.
    bool ownLinkPending() const { return m_call.is(VoiceCall::ActiveOwnLinkPending); }

    // Starts the devices on socket; the call becomes state (one of the active ones).
    void startVoice(platform::SocketConnection& socket, QObject* socketObject, VoiceCall state);
    // The voice connection ended without this side asking: a notice, and back to idle.
    void endedByPeer();
    // Closes every connection of the voice chat and returns to idle.
    void endSession();
    void deviceFailed(const std::string& message);
    void showBars(bool shown);
    void setLevels(int in, int out);
    void notice(const std::string& html, const std::string& key = {});
    // No direct connection could be made with the partner.
    void noDirectConnectionNotice();
    const std::string& partner() const;
    std::string partnerHtml() const;
    std::string ownUser() const;
    bool ownListenerUp() const;
    platform::Clock& clock() const;

    VoiceWindow& m_window;
    std::unique_ptr<VoiceAudio> m_audio;
    Dial m_client; // VoiceClient, P2PTimeout2
    Dial m_server; // VoiceServer, P2PTimeout

    platform::NamedState<VoiceInvitation> m_invitation;
    // The partner's invitation (its form on the board) and proposal (its question box).
    platform::NamedState<VoiceQuestion> m_partnerInvitation;
    platform::NamedState<VoiceQuestion> m_proposal;
    platform::NamedState<VoiceCall> m_call;
    std::uint64_t m_requestedAtMs = 0;
    std::string m_invitationKey;
    std::string m_voiceKey;
    std::string m_voiceHost = "0";
    std::string m_voicePort = "0";
    std::uint8_t m_voiceMode = 0;
    platform::SocketConnection* m_voiceSocket = nullptr;
    QPointer<QObject> m_voiceSocketObject;
    // The key of this call's "sentvoicei" lines: each call has its own, so that the notices
    // of earlier calls stay on the board.
    std::string m_sentKey = SentKey;
    std::uint64_t m_calls = 0;
    // When audio last came from the partner (while active), and the check of that.
    std::uint64_t m_lastHeardMs = 0;
    QTimer* m_silenceCheck;
    void heard();
    void checkSilence();
    // This side's own invitation, not answered yet, is taken back.
    void withdrawInvitation();
};

} // namespace conversations
