/*
 * Keeps the table of accepted peer connections, one owned TP2PLink per socket, each holding a
 * TP2PProtocol, and routes the listener's connect, read, write, error and disconnect events to
 * them. Adding a socket keeps the MaxConnections bound by evicting the oldest connection still in
 * its hand-shake. Features reach hand-shake lines through the verb map, which protocols look up by
 * command. A disconnect first removes the link from the table, then tells its protocol, and defers
 * deleting it.
 */
#include "conversations/p2p/p2p_connections.h"

#include <algorithm>

#include "conversations/p2p/p2p_protocol.h"
#include "core/main/main_frm.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/server_socket.h"

namespace conversations {

// The lambdas take this as their context object, so Qt drops these connections when the table is
// destroyed.
P2PConnections::P2PConnections(core::TMainFrm& main, QObject* parent) : QObject(parent), m_main(main)
{
    setObjectName(QStringLiteral("P2PConnections"));
    platform::ServerSocket* server = &main.P2Pserver();
    connect(server, &platform::ServerSocket::OnClientConnect, this,
            [this](platform::ServerClientSocket* s) { AddP2PConnection(s); });
    connect(server, &platform::ServerSocket::OnClientRead, this,
            [this](platform::ServerClientSocket* s) { P2PserverClientRead(s); });
    connect(server, &platform::ServerSocket::OnClientWrite, this,
            [this](platform::ServerClientSocket* s) { P2PserverClientWrite(s); });
    connect(server, &platform::ServerSocket::OnClientError, this,
            [this](platform::ServerClientSocket* s, platform::SocketErrorKind kind, int& code) {
                P2PserverClientError(s, kind, code);
            });
    connect(server, &platform::ServerSocket::OnClientDisconnect, this,
            [this](platform::ServerClientSocket* s) { CloseP2PConnection(s); });
}

P2PConnections::~P2PConnections()
{
    // Listener events are cut off before the protocols are freed, so no event can reach a deleted
    // one; here protocols are deleted directly, not through deleteLater.
    m_main.P2Pserver().disconnect(this);
    for (const auto& link : m_links)
        delete link->Protocol;
    m_links.clear();
}

TP2PLink* P2PConnections::AddP2PConnection(platform::ServerClientSocket* socket)
{
    // A socket already in the table keeps its link, so a repeated connect event never makes a
    // second protocol.
    if (TP2PLink* existing = FindP2PConnection(socket))
        return existing;
    // A newcomer past the limit gets in only if some link is neither handshaken nor closed.
    // Closing it does not remove its link here; only CloseP2PConnection does that.
    if (count() >= MaxConnections) {
        // The newcomer takes the place of the oldest connection still in its hand-shake, so
        // that idle connections cannot lock real peers out.
        TP2PProtocol* oldest = nullptr;
        for (const auto& link : m_links) {
            TP2PProtocol* p = link->Protocol;
            // Only a strictly earlier acceptedAt replaces the candidate, so on ties the link
            // listed first is chosen.
            if (!p->handshaken() && !p->closed() && (!oldest || p->acceptedAt() < oldest->acceptedAt()))
                oldest = p;
        }
        if (!oldest) {
            log("*** Peer connection refused: " + std::to_string(MaxConnections) + " connections are open");
            socket->Close();
            return nullptr;
        }
        log("*** Peer connection closed: " + std::to_string(MaxConnections)
            + " connections are open; the oldest without a hand-shake makes room");
        oldest->Close();
    }
    auto link = std::make_unique<TP2PLink>();
    // The link owns the protocol through this raw pointer; it is freed either in the destructor or
    // by deleteLater in CloseP2PConnection.
    link->Protocol = new TP2PProtocol(*this, socket, m_handshakeTimeoutMs);
    m_links.push_back(std::move(link));
    return m_links.back().get();
}

TP2PLink* P2PConnections::FindP2PConnection(const platform::ServerClientSocket* socket) const
{
    for (const auto& link : m_links)
        if (link->Protocol->Socket == socket)
            return link.get();
    return nullptr;
}

void P2PConnections::registerVerb(const std::string& command, PeerVerb verb)
{
    // A command registered again overwrites the earlier verb.
    m_verbs[command] = std::move(verb);
}

void P2PConnections::unregisterVerb(const std::string& command)
{
    m_verbs.erase(command);
}

const PeerVerb* P2PConnections::verb(const std::string& command) const
{
    const auto it = m_verbs.find(command);
    return it == m_verbs.end() ? nullptr : &it->second;
}

void P2PConnections::setLinkUser(const TP2PProtocol& protocol, const std::string& user)
{
    // Links are matched by protocol address, so only the link of this very protocol is renamed.
    for (const auto& link : m_links)
        if (link->Protocol == &protocol)
            link->UserName = user;
}

void P2PConnections::CloseP2PConnection(platform::ServerClientSocket* socket)
{
    const auto it = std::find_if(m_links.begin(), m_links.end(),
                                 [socket](const auto& link) { return link->Protocol->Socket == socket; });
    if (it == m_links.end())
        return;
    // The link leaves the table before Closed runs, so nothing the protocol or its session does
    // from there can find it again by socket.
    std::unique_ptr<TP2PLink> link = std::move(*it);
    m_links.erase(it);
    link->Protocol->Closed();
    // The protocol may be inside one of its own handlers (it closed the connection itself).
    link->Protocol->deleteLater();
}

void P2PConnections::P2PserverClientRead(platform::ServerClientSocket* socket)
{
    // Bytes on a socket with no link are taken with ReceiveText and ignored.
    if (TP2PLink* link = FindP2PConnection(socket))
        link->Protocol->OnRead();
    else
        socket->ReceiveText();
}

void P2PConnections::P2PserverClientWrite(platform::ServerClientSocket* socket)
{
    if (TP2PLink* link = FindP2PConnection(socket))
        link->Protocol->OnWrite();
}

void P2PConnections::P2PserverClientError(platform::ServerClientSocket*, platform::SocketErrorKind kind,
                                          int& errorCode)
{
    // After logging, the error code is set to 0 through the reference the listener passed in.
    log("*** Peer connection: " + platform::SocketErrorMessage(kind, errorCode));
    errorCode = 0;
}

void P2PConnections::log(const std::string& text)
{
    m_main.debugLog(text);
}

} // namespace conversations
