// File offers and voice invitations of the demo server: it hands out keys and tells each side
// where the other listens (from the AGENT lines), so that the two clients can meet directly.
#include "support/demo_server.h"

#include <algorithm>

#include "platform/text.h"

namespace testsupport {

namespace {

constexpr std::size_t MaxOffers = 256;
constexpr std::size_t MaxInvitations = 256;

bool isNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// The first signed-in connection of the account whose peer-to-peer listener is known.
bool DemoServer::acceptsPeers(const std::string& user, std::string* host, std::string* port)
{
    for (Session* s : sessionsOf(user)) {
        if (s->peerHost == "0")
            continue;
        if (host)
            *host = s->peerHost;
        if (port)
            *port = s->peerPort;
        return true;
    }
    if (host)
        *host = "0";
    if (port)
        *port = "0";
    return false;
}

DemoServer::FileOffer* DemoServer::findOffer(const std::string& from, const std::string& to, const std::string& name,
                                             const std::string& signature)
{
    const std::string plain = demoUnescape(name);
    for (FileOffer& o : m_offers)
        if (platform::SameText(o.from, from) && platform::SameText(o.to, to) && o.signature == signature &&
            demoUnescape(o.name) == plain)
            return &o;
    return nullptr;
}

DemoServer::VoiceInvitation* DemoServer::findInvitation(const std::string& from, const std::string& to)
{
    for (VoiceInvitation& v : m_invitations)
        if (platform::SameText(v.from, from) && platform::SameText(v.to, to))
            return &v;
    return nullptr;
}

void DemoServer::dropPeerState(const std::string& user)
{
    const auto involves = [&](const auto& item) {
        return platform::SameText(item.from, user) || platform::SameText(item.to, user);
    };
    std::erase_if(m_offers, involves);
    std::erase_if(m_invitations, involves);
}

// "SENDFILE <s> <to> <escaped name> <size> <block size>:<signature>".
void DemoServer::onSendFile(Session& s, const Packet& p)
{
    const std::string to = p.param(0);
    const std::string name = p.param(1);
    const std::string size = p.param(2);
    const std::string blockSize = m_offeredBlockSize.empty() ? p.param(3) : m_offeredBlockSize;
    const std::string& signature = p.data;
    if (!validName(to) || name.empty() || !isNumber(size) || !isNumber(blockSize))
        return note("SENDFILE with missing or malformed fields ignored");
    const Account* a = findAccount(to);
    if (!a || sessionsOf(a->data.user).empty() || (!acceptsPeers(s.user) && !acceptsPeers(a->data.user))) {
        send(s, "DENYFILE", to + " 1 " + name, signature);
        return;
    }
    if (m_offers.size() >= MaxOffers)
        m_offers.erase(m_offers.begin());
    const std::string key = makeKey();
    m_offers.push_back({key, s.user, a->data.user, name, signature, size, blockSize});
    std::string host, port;
    acceptsPeers(s.user, &host, &port);
    send(s, "SENDFILE", to + " " + key + " " + name, signature);
    sendToAccount(a->data.user, "GETFILE",
                  s.user + " " + host + " " + port + " " + key + " " + name + " " + size + " " + blockSize, signature);
}

// "ACCEPTFILE <s> <sender> <flag> <escaped name>:<signature>" from the receiver; flag 1 asks
// the sender to push the file.
void DemoServer::onAcceptFile(Session& s, const Packet& p)
{
    const std::string sender = p.param(0);
    const std::string flag = p.param(1);
    const std::string name = p.param(2);
    const std::string& signature = p.data;
    if (!validName(sender) || name.empty())
        return note("ACCEPTFILE with missing fields ignored");
    FileOffer* offer = findOffer(sender, s.user, name, signature);
    if (!offer) {
        send(s, "P2PFERROR", sender + " 0 " + name, signature);
        return;
    }
    std::string host, port;
    if (flag == "0" && acceptsPeers(offer->from)) {
        sendToAccount(offer->from, "ACCEPTFILE", s.user + " 0 0 " + offer->name, signature);
    } else if (acceptsPeers(s.user, &host, &port)) {
        sendToAccount(offer->from, "ACCEPTFILE", s.user + " " + host + " " + port + " " + offer->name, signature);
    } else {
        sendToAccount(offer->from, "DENYFILE", s.user + " 1 " + offer->name, signature);
        send(s, "P2PFERROR", sender + " 0 " + name, signature);
        m_offers.erase(m_offers.begin() + (offer - m_offers.data()));
    }
}

// "DENYFILE <s> <sender> <flag> <escaped name>:<signature>" from the receiver.
void DemoServer::onDenyFile(Session& s, const Packet& p)
{
    FileOffer* offer = findOffer(p.param(0), s.user, p.param(2), p.data);
    if (!offer)
        return note("DENYFILE for no such offer ignored");
    sendToAccount(offer->from, "DENYFILE", s.user + (p.param(1) == "1" ? " 1 " : " 0 ") + offer->name, offer->signature);
    m_offers.erase(m_offers.begin() + (offer - m_offers.data()));
}

// "P2PFERROR <s> <receiver> 0 <escaped name>:<signature>" from the sender: no direct link came.
void DemoServer::onP2PFError(Session& s, const Packet& p)
{
    FileOffer* offer = findOffer(s.user, p.param(0), p.param(2), p.data);
    if (!offer)
        return note("P2PFERROR for no such offer ignored");
    sendToAccount(offer->to, "P2PFERROR", s.user + " 0 " + offer->name, offer->signature);
    m_offers.erase(m_offers.begin() + (offer - m_offers.data()));
}

// "SENDVOICE <s> <to> <buffer count> <buffer length>:<format>".
void DemoServer::onSendVoice(Session& s, const Packet& p)
{
    const std::string to = p.param(0);
    if (!validName(to))
        return note("SENDVOICE without a partner ignored");
    const Account* a = findAccount(to);
    if (!a || sessionsOf(a->data.user).empty()) {
        send(s, "DENYVOICE", to, "");
        return;
    }
    if (!acceptsPeers(s.user) && !acceptsPeers(a->data.user)) {
        send(s, "P2PVERROR", to, "");
        return;
    }
    std::erase_if(m_invitations, [&](const VoiceInvitation& v) {
        return platform::SameText(v.from, s.user) && platform::SameText(v.to, a->data.user);
    });
    if (m_invitations.size() >= MaxInvitations)
        m_invitations.erase(m_invitations.begin());
    const std::string key = makeKey();
    m_invitations.push_back({key, s.user, a->data.user, 0});
    std::string host, port;
    acceptsPeers(s.user, &host, &port);
    std::string buffers;
    if (isNumber(p.param(1)) && isNumber(p.param(2)))
        buffers = " " + p.param(1) + " " + p.param(2);
    send(s, "SENDVOICE", to + " " + key, p.data);
    sendToAccount(a->data.user, "GETVOICE", s.user + " " + host + " " + port + " " + key + buffers, p.data);
}

// "ACCEPTVOICE <s> <inviter> <flag>:" from the invited side. The first answer lets it connect
// to the inviter when the inviter listens; a later one (it could not) asks the inviter to
// connect instead.
void DemoServer::onAcceptVoice(Session& s, const Packet& p)
{
    const std::string inviter = p.param(0);
    if (!validName(inviter))
        return note("ACCEPTVOICE without an inviter ignored");
    VoiceInvitation* invitation = findInvitation(inviter, s.user);
    if (!invitation) {
        send(s, "P2PVERROR", inviter, "");
        return;
    }
    ++invitation->answers;
    std::string host, port;
    if (invitation->answers == 1 && acceptsPeers(invitation->from)) {
        if (!m_voiceBothDial || !acceptsPeers(s.user, &host, &port))
            host = port = "0";
        sendToAccount(invitation->from, "ACCEPTVOICE", s.user + " " + host + " " + port, "");
    } else if (acceptsPeers(s.user, &host, &port)) {
        sendToAccount(invitation->from, "ACCEPTVOICE", s.user + " " + host + " " + port, "");
    } else {
        sendToAccount(invitation->from, "P2PVERROR", s.user, "");
        send(s, "P2PVERROR", inviter, "");
        m_invitations.erase(m_invitations.begin() + (invitation - m_invitations.data()));
    }
}

// "DENYVOICE <s> <other>:" and "P2PVERROR <s> <other>:" from either side end the invitation;
// the other side gets the same line about this one.
void DemoServer::onDenyVoice(Session& s, const Packet& p)
{
    const std::string other = p.param(0);
    VoiceInvitation* invitation = findInvitation(other, s.user);
    if (!invitation)
        invitation = findInvitation(s.user, other);
    if (!invitation)
        return note(p.command + " for no such voice invitation ignored");
    const std::string to = platform::SameText(invitation->from, s.user) ? invitation->to : invitation->from;
    sendToAccount(to, p.command, s.user, "");
    m_invitations.erase(m_invitations.begin() + (invitation - m_invitations.data()));
}

void DemoServer::onP2PVError(Session& s, const Packet& p)
{
    onDenyVoice(s, p);
}

} // namespace testsupport
