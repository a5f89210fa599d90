#include "conversations/voice/voice_chat.h"

#include <charconv>

#include <QSignalBlocker>
#include <QTimer>

#include "conversations/format/html_text.h"
#include "conversations/p2p/connect_deadline.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/p2p/p2p_protocol.h"
#include "conversations/voice/peer_voice_verbs.h"
#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_window.h"
#include "core/main/main_frm.h"
#include "core/protocol/chat_protocol.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/server_socket.h"
#include "platform/string_list.h"

namespace conversations {

namespace {

// A port the IM handlers have checked (1 to 65535); 0 for anything else.
int portOf(const std::string& text)
{
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port > 0 && port <= 65535 ? port : 0;
}

void setReceiveLimit(platform::SocketConnection& socket)
{
    socket.SetReceiveLimit(VoiceChat::ReceiveLimit);
}

} // namespace

const char* VoiceInvitationName(VoiceInvitation state)
{
    switch (state) {
    case VoiceInvitation::None:
        return "none";
    case VoiceInvitation::Requested:
        return "requested";
    case VoiceInvitation::Outstanding:
        return "outstanding";
    }
    return "?";
}

const char* VoiceQuestionName(VoiceQuestion state)
{
    switch (state) {
    case VoiceQuestion::None:
        return "none";
    case VoiceQuestion::Asked:
        return "asked";
    }
    return "?";
}

const char* VoiceCallName(VoiceCall state)
{
    switch (state) {
    case VoiceCall::Idle:
        return "idle";
    case VoiceCall::Accepted:
        return "accepted";
    case VoiceCall::Active:
        return "active";
    case VoiceCall::ActiveOwnLinkPending:
        return "active, own link pending";
    case VoiceCall::ActiveLeavingPartnerLink:
        return "active, leaving the partner's link";
    }
    return "?";
}

VoiceChat::VoiceChat(VoiceWindow& window, const Dials& dials, const VoiceDevices& devices)
    : m_window(window), m_invitation(VoiceInvitation::None, VoiceInvitationName, stateLog("Voice invitation to ")),
      m_partnerInvitation(VoiceQuestion::None, VoiceQuestionName, stateLog("Voice invitation from ")),
      m_proposal(VoiceQuestion::None, VoiceQuestionName, stateLog("Voice proposal from ")),
      m_call(VoiceCall::Idle, VoiceCallName, stateLog("Voice chat with ")), m_silenceCheck(new QTimer(this))
{
    setObjectName(QStringLiteral("VoiceChat"));
    m_silenceCheck->setInterval(500);
    connect(m_silenceCheck, &QTimer::timeout, this, [this] { platform::guarded([this] { checkSilence(); }); });
    VoiceAudio::Events events;
    events.levels = [this](int in, int out) { setLevels(in, out); };
    events.deviceFailed = [this](const std::string& message) { deviceFailed(message); };
    m_audio = std::make_unique<VoiceAudio>(window.voiceWidget(), devices, std::move(events));
    m_client = {dials.client, dials.clientDeadline, {}};
    m_server = {dials.server, dials.serverDeadline, {}};
    connectDial(m_client);
    connectDial(m_server);
}

VoiceChat::~VoiceChat()
{
    // The window's sockets outlive this object: their events must not reach it any more.
    for (Dial* dial : {&m_client, &m_server}) {
        dial->socket->disconnect(this);
        dial->deadline->stop();
        dial->socket->Close();
    }
    m_audio.reset();
}

void VoiceChat::connectDial(Dial& dial)
{
    platform::ClientSocket* socket = dial.socket;
    Dial* d = &dial;
    connect(socket, &platform::ClientSocket::OnConnect, this, [this, d] { platform::guarded([&] { dialConnected(*d); }); });
    connect(socket, &platform::ClientSocket::OnRead, this, [this, d] { platform::guarded([&] { dialRead(*d); }); });
    connect(socket, &platform::ClientSocket::OnDisconnect, this,
            [this, d] { platform::guarded([&] { dialDisconnected(*d); }); });
    connect(socket, &platform::ClientSocket::OnError, this, [this](platform::SocketErrorKind kind, int& code) {
        // A failed attempt is the time-out's to report; the console keeps the reason.
        m_window.main().debugLog("*** Voice connection: " + platform::SocketErrorMessage(kind, code));
        code = 0;
    });
}

// ---- the window ----

void VoiceChat::AudioOnClick()
{
    if (!m_window.voiceCapable() || partner().empty())
        return;
    if (platform::SameText(partner(), ownUser())) {
        platform::ShowMessage("You cannot initiate vocal communications with yourself", &m_window.voiceWidget());
        return;
    }
    // Pressed again while this side's invitation waits for its answer: it is taken back.
    if (outstanding() || (requested() && clock().nowMs() - m_requestedAtMs < TimeoutMs)) {
        withdrawInvitation();
        return;
    }
    if (m_window.inConference()) {
        notice("Voice chat is not available in conference mode");
        return;
    }
    if (active() || accepting()) {
        notice("You have terminated the voice chat session");
        endSession();
        return;
    }
    m_window.main().protocol().SendSendVoice(partner(), VoiceAudio::BufferCount, VoiceAudio::BufferLengthMs,
                                           FormatName);
    m_invitation.set(VoiceInvitation::Requested);
    m_requestedAtMs = clock().nowMs();
}

bool VoiceChat::FormSubmit(const platform::StringList& results)
{
    // An answer is a "choice" line after the line naming this form's target.
    bool voiceForm = false;
    std::string choice;
    bool answered = false;
    for (const std::string& line : results) {
        const std::size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (name == "ctarget")
            voiceForm = value == ConfirmationKey;
        else if (name == "choice" && voiceForm) {
            choice = value;
            answered = true;
            break;
        }
    }
    if (!answered)
        return false;
    m_window.RemoveMessages(ConfirmationKey);
    if (!m_partnerInvitation.set(VoiceQuestion::None))
        return true; // an invitation already withdrawn or answered
    core::TChatProtocol& protocol = m_window.main().protocol();
    if (choice != "Accept") {
        protocol.SendDenyVoice(partner());
        return true;
    }
    if (active() || accepting()) {
        // A new invitation while a voice chat runs: the old one ends first.
        const std::string key = m_voiceKey, host = m_voiceHost, port = m_voicePort;
        endSession();
        m_voiceKey = key;
        m_voiceHost = host;
        m_voicePort = port;
    }
    protocol.SendAcceptVoice(partner(), !ownListenerUp());
    m_call.set(VoiceCall::Accepted);
    if (const int port = portOf(m_voicePort); m_voiceHost != "0" && port != 0)
        open(m_client, m_voiceHost, port);
    return true;
}

void VoiceChat::WindowClosed()
{
    endSession();
    m_partnerInvitation.set(VoiceQuestion::None);
}

void VoiceChat::StopVoice()
{
    m_invitation.set(VoiceInvitation::None);
    m_call.set(VoiceCall::Idle);
    m_voiceMode = 0;
    m_voiceSocket = nullptr;
    m_voiceSocketObject = nullptr;
    m_silenceCheck->stop();
    showBars(false);
    m_audio->Stop();
}

void VoiceChat::SendVoiceAccept()
{
    m_window.main().protocol().SendNotify(partner(), 11);
}

void VoiceChat::SendVoiceDeny()
{
    m_window.main().protocol().SendNotify(partner(), 12);
}

void VoiceChat::VoiceInviteAccepted()
{
    notice(partnerHtml() + " has accepted your invitation to voice chat");
}

void VoiceChat::VoiceInviteDenied()
{
    notice(partnerHtml() + " has denied your invitation to voice chat");
}

void VoiceChat::Notify(const std::string& code)
{
    if (code == "10") {
        // One question per partner at a time: proposals that come while it is open are only
        // noted on the console.
        if (!m_proposal.set(VoiceQuestion::Asked)) {
            m_window.main().debugLog("*** Voice proposal from " + partner() + " ignored: one is being asked");
            return;
        }
        // Asked without a nested event loop: the answer comes later, to this window only.
        QPointer<VoiceChat> self(this);
        platform::AskYesNo(m_window.voicePartnerName() + " has invited you to voice chat. Do you accept?",
                           [self](bool yes) {
                               if (!self)
                                   return;
                               self->m_proposal.set(VoiceQuestion::None);
                               if (yes)
                                   self->SendVoiceAccept();
                               else
                                   self->SendVoiceDeny();
                           },
                           &m_window.voiceWidget());
    } else if (code == "11") {
        VoiceInviteAccepted();
    } else if (code == "12") {
        VoiceInviteDenied();
    }
}

// ---- the IM server's lines ----

bool VoiceChat::InvitationSent(const std::string& key)
{
    // The server's confirmation of an invitation the user never made would open the
    // microphone to whoever brings its key.
    if (!requested() || outstanding() || active()) {
        m_window.main().debugLog("*** SENDVOICE for " + partner() + " without an invitation ignored");
        return false;
    }
    m_invitation.set(VoiceInvitation::Outstanding);
    m_invitationKey = key;
    m_sentKey = std::string(SentKey) + (m_calls++ == 0 ? std::string() : std::to_string(m_calls));
    notice("You have invited " + partnerHtml() + " to voice chat", m_sentKey);
    return true;
}

void VoiceChat::InvitationAccepted(const std::string& host, int port)
{
    if (!outstanding())
        return;
    m_window.RemoveMessages(m_sentKey);
    notice(partnerHtml() + " has accepted voice chat", m_sentKey);
    if (host != "0" && !active())
        open(m_server, host, port);
}

void VoiceChat::InvitationDenied()
{
    if (m_partnerInvitation.is(VoiceQuestion::Asked) || accepting()) {
        // The partner took back the invitation this side was asked about: its question goes.
        m_partnerInvitation.set(VoiceQuestion::None);
        m_window.RemoveMessages(ConfirmationKey);
        if (accepting()) {
            m_call.set(VoiceCall::Idle);
            quietClose(m_client);
            m_client.deadline->stop();
        }
        notice(partnerHtml() + " has withdrawn the invitation to voice chat");
        return;
    }
    if (!outstanding() && !requested())
        return;
    m_invitation.set(VoiceInvitation::None);
    m_window.RemoveMessages(m_sentKey);
    notice(partnerHtml() + " has denied voice chat", m_sentKey);
}

void VoiceChat::withdrawInvitation()
{
    m_window.main().protocol().SendDenyVoice(partner());
    m_invitation.set(VoiceInvitation::None);
    m_server.deadline->stop();
    quietClose(m_server);
    m_window.RemoveMessages(m_sentKey);
    notice("You have withdrawn your invitation to voice chat", m_sentKey);
}

void VoiceChat::DataConnectionFailed()
{
    noDirectConnectionNotice();
    // What was being set up goes; a voice chat that already runs stays.
    m_invitation.set(VoiceInvitation::None);
    if (active())
        return;
    if (accepting()) {
        m_call.set(VoiceCall::Idle);
        quietClose(m_client);
    }
    quietClose(m_server);
}

void VoiceChat::Invited(const std::string& key, const std::string& host, const std::string& port)
{
    m_voiceKey = key;
    m_voiceHost = host;
    m_voicePort = port;
    m_partnerInvitation.set(VoiceQuestion::Asked);
    // One form answers the newest invitation.
    m_window.RemoveMessages(ConfirmationKey);
    m_window.AddConfirmation(partnerHtml() + " has invited you to voice chat", ConfirmationKey);
}

// ---- the peer-to-peer listener ----

VoiceChat::Handshake VoiceChat::CheckHandshake(const std::string& key) const
{
    if (active() && carriedBy(m_server)) {
        // Both sides dialled at once and this side's own connection came first; the partner's
        // connection to this listener is still the one both ends settle on.
        return !key.empty() && key == m_invitationKey ? Handshake::Accepted : Handshake::WrongKey;
    }
    if (active() || (!outstanding() && !accepting()))
        return Handshake::Refused;
    if (!key.empty() && ((outstanding() && key == m_invitationKey) || (accepting() && key == m_voiceKey)))
        return Handshake::Accepted;
    return Handshake::WrongKey;
}

bool VoiceChat::PeerReady(platform::ServerClientSocket& socket)
{
    if (active() && carriedBy(m_server)) {
        // The inviter moves to the invited side's connection; closing its own one tells the
        // partner nothing it has not settled already (it moved before it sent READYVOICE).
        quietClose(m_server);
        moveTo(socket, &socket);
        return true;
    }
    if (active() && carriedBy(m_client)) {
        // The invited side runs on its own connection already. The partner's one stays open
        // until the partner, who still talks on it, has moved and closes it.
        return true;
    }
    if (active() || (!outstanding() && !accepting()))
        return false;
    quietClose(m_server);
    // The invited side's own connection, still being made, is the one both ends settle on
    // when its hand-shake succeeds; voice runs on the partner's meanwhile.
    const bool keepClient = accepting() && (m_client.socket->opening() || m_client.socket->Active());
    if (!keepClient)
        quietClose(m_client);
    startVoice(socket, &socket, keepClient ? VoiceCall::ActiveOwnLinkPending : VoiceCall::Active);
    if (ownLinkPending())
        m_client.deadline->start();
    return true;
}

void VoiceChat::ReadVoiceData(platform::SocketConnection& socket)
{
    if (&socket != voiceSocket()) {
        // Audio the partner still sent on a connection both ends are leaving.
        socket.ReceiveText();
        return;
    }
    heard();
    m_audio->ReadFrom(socket);
}

void VoiceChat::ReceiveVoiceBytes(platform::SocketConnection& socket, const std::string& bytes)
{
    if (&socket == voiceSocket()) {
        heard();
        m_audio->Receive(bytes.data(), bytes.size());
    }
}

void VoiceChat::PeerClosed(const platform::SocketConnection& socket)
{
    if (active() && &socket == m_voiceSocket)
        endedByPeer();
}

// ---- the time-outs ----

void VoiceChat::P2PTimeoutTimer()
{
    // The inviter's own attempt did not reach a hand-shake in time; unless the partner's
    // connection made it meanwhile, there is no direct connection.
    if (active() || !outstanding())
        return;
    quietClose(m_server);
    m_invitation.set(VoiceInvitation::None);
    m_window.main().protocol().SendP2PVError(partner());
    noDirectConnectionNotice();
}

void VoiceChat::P2PTimeout2Timer()
{
    // Voice runs on the inviter's connection and this side's own did not make it: it stays there.
    if (ownLinkPending()) {
        quietClose(m_client);
        return;
    }
    // The invited side could not reach the inviter: it asks the inviter to connect instead.
    if (active() || !accepting())
        return;
    quietClose(m_client);
    m_window.main().protocol().SendAcceptVoice(partner(), true);
}

// ---- the outgoing connections ----

const std::string& VoiceChat::dialKey(const Dial& dial) const
{
    return &dial == &m_client ? m_voiceKey : m_invitationKey;
}

bool VoiceChat::dialWanted(const Dial& dial) const
{
    if (&dial == &m_client)
        return accepting() || ownLinkPending();
    return !active() && outstanding();
}

bool VoiceChat::carriedBy(const Dial& dial) const
{
    return voiceSocket() != nullptr && voiceSocket() == dial.socket;
}

void VoiceChat::open(Dial& dial, const std::string& host, int port)
{
    quietClose(dial);
    dial.reply.clear();
    dial.socket->setHost(host);
    dial.socket->setPort(port);
    dial.socket->Open();
    dial.deadline->start();
}

void VoiceChat::quietClose(Dial& dial)
{
    if (&dial == &m_client && ownLinkPending())
        m_call.set(VoiceCall::Active);
    dial.deadline->stop();
    dial.reply.clear();
    // The disconnect of a close of this side's own is not the partner's doing: it ends nothing.
    const QSignalBlocker quiet(dial.socket);
    dial.socket->Close();
}

void VoiceChat::dialConnected(Dial& dial)
{
    if (!dialWanted(dial)) {
        quietClose(dial);
        return;
    }
    m_voiceMode = 0;
    setReceiveLimit(*dial.socket);
    dial.socket->SendText("GETVOICE 0 " + ownUser() + ":" + dialKey(dial) + "\r\n");
}

void VoiceChat::dialRead(Dial& dial)
{
    if (dial.socket == voiceSocket()) {
        heard();
        if (m_call.is(VoiceCall::ActiveLeavingPartnerLink))
            closeLeftLink();
        m_audio->ReadFrom(*dial.socket);
        return;
    }
    dial.reply += dial.socket->ReceiveText();
    const std::size_t end = dial.reply.find("\r\n");
    if (end == std::string::npos) {
        if (dial.reply.size() > MaxReplyLine) {
            m_window.main().debugLog("*** Voice connection closed: the hand-shake reply is too long");
            quietClose(dial);
        }
        return;
    }
    const core::TQuorvalePacket reply = ParseP2PLine(std::string_view(dial.reply).substr(0, end));
    const std::string rest = dial.reply.substr(end + 2);
    dial.reply.clear();
    const bool accepted = reply.Command == "GETVOICE" && !reply.ParamList.empty() && reply.ParamList[0] == "1";
    if (!accepted || !dialWanted(dial)) {
        // A refusal (the partner closes the connection as well) or a voice chat that no longer
        // waits for this connection.
        if (!accepted)
            m_window.main().debugLog("*** Voice hand-shake refused by " + partner());
        if (&dial == &m_client && !accepted && !active()) {
            m_call.set(VoiceCall::Idle);
            m_client.deadline->stop();
        }
        quietClose(dial);
        return;
    }
    dial.deadline->stop();
    dial.socket->SendText("READYVOICE 0 0:\r\n");
    if (active()) {
        // The invited side's own connection made it while voice ran on the inviter's: both
        // ends settle on this one. The inviter closes its connection once it has moved; audio
        // from it here says it has (the connection is closed then in any case).
        moveTo(*dial.socket, dial.socket);
        m_call.set(VoiceCall::ActiveLeavingPartnerLink);
    } else {
        // Whichever other connection was still being made goes.
        quietClose(&dial == &m_client ? m_server : m_client);
        startVoice(*dial.socket, dial.socket, VoiceCall::Active);
    }
    m_voiceMode = 1;
    if (!rest.empty()) {
        if (m_call.is(VoiceCall::ActiveLeavingPartnerLink))
            closeLeftLink();
        m_audio->Receive(rest.data(), rest.size());
    }
}

void VoiceChat::dialDisconnected(Dial& dial)
{
    dial.deadline->stop();
    dial.reply.clear();
    if (active() && dial.socket == m_voiceSocket) {
        endedByPeer();
        return;
    }
    // Closed before a hand-shake: the partner refused it.
    if (&dial == &m_client && accepting())
        m_call.set(VoiceCall::Idle);
}

// ---- states ----

std::function<void(const std::string&)> VoiceChat::stateLog(const char* what)
{
    return [this, what](const std::string& change) {
        m_window.main().debugLog(std::string("*** ") + what + partner() + ": " + change);
    };
}

bool VoiceChat::active() const
{
    return m_call.is(VoiceCall::Active) || ownLinkPending() || m_call.is(VoiceCall::ActiveLeavingPartnerLink);
}

// ---- voice ----

void VoiceChat::startVoice(platform::SocketConnection& socket, QObject* socketObject, VoiceCall state)
{
    m_server.deadline->stop();
    m_client.deadline->stop();
    // The invitation is answered: from now on the voice button ends the voice chat. A
    // question about the partner's crossing invitation is answered by this chat too.
    if (m_partnerInvitation.is(VoiceQuestion::Asked))
        m_window.RemoveMessages(ConfirmationKey);
    m_invitation.set(VoiceInvitation::None);
    m_partnerInvitation.set(VoiceQuestion::None);
    m_call.set(state);
    m_voiceSocket = &socket;
    m_voiceSocketObject = socketObject;
    setReceiveLimit(socket);
    m_lastHeardMs = clock().nowMs();
    m_silenceCheck->start();
    showBars(true);
    setLevels(0, 0);
    std::string error;
    if (!m_audio->Start(socket, error))
        deviceFailed(error);
}

void VoiceChat::moveTo(platform::SocketConnection& socket, QObject* socketObject)
{
    m_voiceSocket = &socket;
    m_voiceSocketObject = socketObject;
    setReceiveLimit(socket);
    heard();
    m_audio->MoveTo(socket);
}

void VoiceChat::closeLeftLink()
{
    m_call.set(VoiceCall::Active);
    closeVoiceLink();
}

void VoiceChat::closeVoiceLink()
{
    if (P2PConnections* peers = m_window.voiceSetup().peers)
        CloseVoiceLink(*peers, *this);
}

void VoiceChat::heard()
{
    m_lastHeardMs = clock().nowMs();
}

void VoiceChat::checkSilence()
{
    if (!active()) {
        m_silenceCheck->stop();
        return;
    }
    if (clock().nowMs() - m_lastHeardMs < SilenceLimitMs)
        return;
    m_window.main().debugLog("*** Voice chat ended: no audio from " + partner() + " for 10 seconds");
    notice("The voice chat session has ended: nothing was heard from " + partnerHtml() + " for 10 seconds");
    endSession();
}

void VoiceChat::endedByPeer()
{
    notice("The voice chat session has ended");
    endSession();
}

void VoiceChat::endSession()
{
    quietClose(m_client);
    quietClose(m_server);
    closeVoiceLink();
    StopVoice();
}

void VoiceChat::deviceFailed(const std::string& message)
{
    if (!active())
        return;
    m_window.main().debugLog("*** Voice chat ended: " + (message.empty() ? std::string(NoDeviceNotice) : message));
    notice(NoDeviceNotice);
    endSession();
}

void VoiceChat::showBars(bool shown)
{
    m_window.showVoiceBars(shown);
}

void VoiceChat::setLevels(int in, int out)
{
    m_window.showVoiceLevels(in, out);
}

void VoiceChat::notice(const std::string& html, const std::string& key)
{
    m_window.AddNotice(html, key);
}

void VoiceChat::noDirectConnectionNotice()
{
    notice("Your data connection with " + partnerHtml() + " does not allow you to engage in voice chat");
}

const std::string& VoiceChat::partner() const
{
    return m_window.voicePartner();
}

std::string VoiceChat::partnerHtml() const
{
    return HtmlEscape(partner());
}

std::string VoiceChat::ownUser() const
{
    return m_window.main().UserId;
}

platform::Clock& VoiceChat::clock() const
{
    platform::Clock* c = m_window.voiceSetup().clock;
    return c ? *c : platform::SystemClock::instance();
}

bool VoiceChat::ownListenerUp() const
{
    return m_window.main().P2Pserver().Active();
}

} // namespace conversations
