#include "core/protocol/chat_protocol.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <QDir>
#include <QHostAddress>
#include <QNetworkInterface>

#include "core/commands/im_commands_host.h"
#include "core/contacts/contact_groups.h"
#include "core/protocol/chat_protocol_host.h"
#include "core/protocol/escaping.h"
#include "core/util/md5.h"
#include "core/util/sha1.h"
#include "platform/client_socket.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/exception.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace core {

namespace {

// The line of a packet without its CR LF.
std::string lineOf(const TQuorvalePacket& packet)
{
    std::string line = packet.ToLine();
    line.resize(line.size() - 2);
    return line;
}

// Errors that come from what the server sent (a bad number, a bad escape, a missing field
// read with .at()): logged and skipped. Anything else is a local failure and is also reported.
bool isBadInput(const std::exception& e)
{
    return dynamic_cast<const platform::EConvertError*>(&e) != nullptr
        || dynamic_cast<const platform::EListError*>(&e) != nullptr
        || dynamic_cast<const std::out_of_range*>(&e) != nullptr
        || dynamic_cast<const std::invalid_argument*>(&e) != nullptr;
}

// The line as text for the console, each field decoded as ParsePacketLine decodes it: the
// words of the head each on its own, the data as one.
std::string decodedLine(std::string_view line)
{
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return platform::DecodeText(line);
    return platform::DecodeEachField(line.substr(0, colon), " ") + ":" + platform::DecodeText(line.substr(colon + 1));
}

bool hasAny(std::string_view text, std::string_view chars)
{
    return text.find_first_of(chars) != std::string_view::npos;
}

} // namespace

TChatProtocol::TChatProtocol(ChatProtocolHost& host) : m_host(host)
{
    m_handlers.add("CHALLENGE", [this](const TQuorvalePacket& p) { handleChallenge(p); });
    m_handlers.add("AUTH", [this](const TQuorvalePacket& p) { handleAuth(p); });
}

void TChatProtocol::setSocket(platform::SocketConnection* socket)
{
    m_socket = socket;
    // Requests queued for an earlier connection are not answered on this one.
    m_queues.clear();
    m_addBuddyGroups.clear();
    m_serverUsers.clear();
}

void TChatProtocol::clearReceiveBuffer()
{
    m_buffer.clear();
    m_scanned = 0;
    ++m_bufferGeneration;
}

bool TChatProtocol::budgetLeft(int handled, std::uint64_t started) const
{
    // Every read handles one line at least, however slow the machine: a read whose time is up
    // before its first line would leave the session stalled, each turn yielding at once.
    if (handled == 0)
        return true;
    return !m_endRead && handled < MaxLinesPerRead && platform::ClockOr(m_clock).nowMs() - started < MaxReadMs;
}

// Lines already received are handled before more bytes are taken from the socket, so the
// buffer never holds more than a partial line and one read-ahead; a flood the client has not
// handled yet stays in the socket (whose own buffer is bounded) and in the system.
bool TChatProtocol::ReadLines()
{
    platform::SocketConnection* socket = m_socket ? m_socket : &m_host.IMclient();
    const std::uint64_t generation = m_bufferGeneration;
    const std::uint64_t started = platform::ClockOr(m_clock).nowMs();
    int handled = 0;
    m_endRead = false;
    char block[1024];
    for (;;) {
        if (!cutLines(handled, started))
            return generation == m_bufferGeneration;
        // A handler reconnected or the connection was closed: what is left belongs to no
        // session any more.
        if (generation != m_bufferGeneration)
            return false;
        if (!budgetLeft(handled, started))
            return socket->ReceiveLength() > 0;
        std::size_t taken = 0;
        while (taken < ReadAhead) {
            const int n = socket->ReceiveBuf(block, static_cast<int>(sizeof block));
            if (n <= 0)
                break;
            m_buffer.append(block, static_cast<std::size_t>(n));
            taken += static_cast<std::size_t>(n);
        }
        if (taken == 0)
            return false;
    }
}

// Handles complete lines of the buffer while the budget lasts; keeps a partial line for the
// next read. The buffer is scanned by offset and its handled lines are removed in one step at
// the end. A handler may empty the buffer (a reconnect); the scan then stops. A line longer
// than MaxLineLength closes the connection.
bool TChatProtocol::cutLines(int& handled, std::uint64_t started)
{
    const std::uint64_t generation = m_bufferGeneration;
    std::size_t start = 0;
    bool linesLeft = false;
    for (;;) {
        // Bytes before m_scanned hold no CR LF (a CR at its very end may still pair up).
        const std::size_t from = std::max(start, m_scanned > 0 ? m_scanned - 1 : 0);
        const std::size_t end = m_buffer.find("\r\n", from);
        if (end == std::string::npos)
            break;
        if (end - start > MaxLineLength) {
            closeForLongLine();
            return true;
        }
        if (!budgetLeft(handled, started)) {
            linesLeft = true;
            break;
        }
        const std::string line = m_buffer.substr(start, end - start);
        start = end + 2;
        m_scanned = start;
        ++handled;
        ParseLine(line);
        if (generation != m_bufferGeneration)
            return true;
    }
    m_buffer.erase(0, start);
    m_scanned = linesLeft ? 0 : m_buffer.size();
    if (!linesLeft && m_buffer.size() > MaxLineLength)
        closeForLongLine();
    return !linesLeft;
}

void TChatProtocol::closeForLongLine()
{
    clearReceiveBuffer();
    m_host.debugLog("*** Received line longer than " + std::to_string(MaxLineLength) +
                    " bytes; connection closed");
    m_host.IMclient().Close();
}

void TChatProtocol::ParseLine(std::string_view bytes)
{
    try {
        // The server passes on what other clients wrote: UTF-8, or cp1252 from an older one.
        // The line is cut on bytes and each field decoded on its own; the console shows it.
        m_packet = TQuorvalePacket();
        m_host.debugLog("<-- " + decodedLine(bytes));
        ParsePacketLine(bytes, m_packet);
        rememberSender(m_packet);
        if (FindQueue(m_packet.Command))
            SendNextQueued(m_packet.Command);
        const TQuorvalePacket packet = m_packet;
        m_handlers.dispatch(packet);
    } catch (const std::exception& e) {
        m_host.debugLog("*** " + std::string(e.what()));
        if (!isBadInput(e))
            platform::ReportError(e.what());
    }
}

bool TChatProtocol::writeBounded(platform::SocketConnection& socket, std::string_view text)
{
    const std::int64_t unsent = socket.PendingWriteBytes();
    if (unsent + static_cast<std::int64_t>(text.size()) > MaxUnsentBytes) {
        m_host.debugLog("*** The server has not taken " + std::to_string(unsent) +
                        " bytes sent to it; connection closed");
        m_host.IMclient().Close();
        return false;
    }
    return socket.SendText(text) >= 0;
}

bool TChatProtocol::SendPacket(const TQuorvalePacket& packet)
{
    if (!sendable(packet))
        return false;
    platform::ClientSocket& socket = m_host.IMclient();
    if (!socket.Active())
        return false;
    const std::string line = lineOf(packet);
    m_host.debugLog("--> " + line);
    socket.Lock();
    const bool written = writeBounded(socket, line + "\r\n");
    socket.Unlock();
    return written;
}

void TChatProtocol::SendPackets(const TQuorvalePacketCollection& packets)
{
    if (!m_host.IMclient().Active())
        return;
    std::string text;
    for (int i = 0; i < packets.Count(); ++i) {
        if (!sendable(packets.Get(i)))
            continue;
        const std::string line = lineOf(packets.Get(i));
        m_host.debugLog("--> " + line);
        text += line;
        text += "\r\n";
    }
    if (!text.empty())
        writeBounded(m_host.IMclient(), text);
}

// One packet makes exactly one line that the server reads back into the same fields: no line
// break anywhere, no blank or colon in the command or the session, no colon in the params.
bool TChatProtocol::sendable(const TQuorvalePacket& packet)
{
    std::string fault;
    if (hasAny(packet.Command, " :\r\n") || hasAny(packet.Session, " :\r\n"))
        fault = "a blank, colon or line break in its command or session";
    else if (hasAny(packet.Params, ":\r\n"))
        fault = "a colon or line break in its params";
    else if (hasAny(packet.Data, "\r\n"))
        fault = "a line break in its data";
    if (fault.empty())
        return true;
    const std::string command = hasAny(packet.Command, " :\r\n") ? std::string("A packet") : packet.Command;
    m_host.debugLog("*** " + command + " not sent: " + fault);
    return false;
}

TRequestQueue& TChatProtocol::AddQueue(std::string_view name)
{
    RemoveQueue(name);
    m_queues.push_back(TRequestQueue{std::string(name), {}});
    return m_queues.back();
}

TRequestQueue* TChatProtocol::FindQueue(std::string_view name)
{
    for (TRequestQueue& q : m_queues) {
        if (q.Name == name)
            return &q;
    }
    return nullptr;
}

void TChatProtocol::RemoveQueue(std::string_view name)
{
    m_queues.remove_if([&](const TRequestQueue& q) { return q.Name == name; });
}

void TChatProtocol::SendNextQueued(std::string_view name)
{
    TRequestQueue* queue = FindQueue(name);
    if (!queue)
        return;
    if (queue->Lines.empty()) {
        RemoveQueue(name);
        return;
    }
    TQuorvalePacket packet;
    ParsePacketLine(queue->Lines.front(), packet);
    queue->Lines.erase(queue->Lines.begin());
    // The line goes with the session token current now, not the one of when it was queued.
    packet.Session = currentSession();
    // Nothing goes to a socket that is not connected; the line is lost as on a closed one.
    if (!m_socket || !m_host.IMclient().Active() || !sendable(packet))
        return;
    const std::string line = lineOf(packet);
    m_host.debugLog("--> " + line);
    writeBounded(*m_socket, line + "\r\n");
}

void TChatProtocol::SendAuth(const std::string& user, const std::string& passwordDigest,
                             platform::SocketConnection* socket)
{
    const std::string digest = Sha1HexDigest(passwordDigest + Md5ToHex(Md5OfString(m_challenge)));
    const bool modeB = socket != nullptr;
    const std::string offline = !modeB && AppearOffline == 1 ? " 0" : "";
    if (hasAny(user, " :\r\n")) {
        m_host.debugLog("*** AUTH not sent: a blank, colon or line break in the user name");
        return;
    }
    // Mode "0" goes only on the connected IM socket (never ahead of the challenge on one still
    // connecting); mode "b" on the given socket, which drops it when it is not connected.
    platform::SocketConnection* target = modeB ? socket : m_socket;
    if (!target || (!modeB && !m_host.IMclient().Active()))
        return;
    // The id goes out in the bytes the older clients used for it (cp1252 where it can be).
    const std::string line = std::string("AUTH ") + (modeB ? "b" : "0") + " " + platform::Cp1252OrUtf8(user) + offline +
        ":" + digest + "\r\n";
    m_host.debugLog(platform::DecodeText(line));
    target->SendText(line);
}

void TChatProtocol::SendChallenge()
{
    SendPacket(TQuorvalePacket("CHALLENGE", "0", "", ""));
}

void TChatProtocol::SendAgent()
{
    const bool active = m_host.p2pActive();
    const int port = active ? m_host.p2pPort() : 0;
    Capabilities.f1 = active ? 1 : 0;
    const std::string params = CapabilitiesToNumber(Capabilities) + " " + GetLocalIP() + " " + std::to_string(port);
    SendPacket(TQuorvalePacket("AGENT", currentSession(), params, std::string(AgentText)));
}

// The addresses of this host's interfaces that are up, in the system's order; the last IPv4
// address other than the loopback wins, the loopback only when there is nothing else.
std::string TChatProtocol::GetLocalIP() const
{
    std::string result;
    std::string loopback;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            if (a.isLoopback())
                loopback = a.toString().toStdString();
            else
                result = a.toString().toStdString();
        }
    }
    return result.empty() ? loopback : result;
}

void TChatProtocol::debugLog(const std::string& text)
{
    m_host.debugLog(text);
}

bool TChatProtocol::send(std::string command, std::initializer_list<std::string> params, std::string data)
{
    std::string joined;
    for (const std::string& field : params) {
        // The params are cut at blanks and end at the first colon: a field holding either
        // would arrive as other fields.
        if (hasAny(field, " :\r\n")) {
            m_host.debugLog("*** " + command + " not sent: a blank, colon or line break in a field");
            return false;
        }
        if (&field != params.begin())
            joined += ' ';
        joined += field;
    }
    return SendPacket(TQuorvalePacket(std::move(command), currentSession(), std::move(joined), std::move(data)));
}

void TChatProtocol::rememberServerUser(const std::string& user, const std::string& bytes)
{
    if (bytes == user || bytes.size() > MaxServerUserBytes)
        return;
    std::erase_if(m_serverUsers, [&](const auto& p) { return p.first == user; });
    if (m_serverUsers.size() >= MaxServerUsers)
        m_serverUsers.erase(m_serverUsers.begin());
    m_serverUsers.emplace_back(user, bytes);
}

void TChatProtocol::rememberSender(const TQuorvalePacket& packet)
{
    // A message, a file offer or a voice invitation may come from a user off the contact list;
    // what is sent back to them names them in the bytes the server used.
    static constexpr std::array<std::string_view, 3> FromUser = {"SENDIM", "GETFILE", "GETVOICE"};
    if (packet.ParamList.empty() || packet.ParamBytes.empty() || packet.ParamList[0].starts_with('#')
        || std::find(FromUser.begin(), FromUser.end(), packet.Command) == FromUser.end())
        return;
    rememberServerUser(packet.ParamList[0], packet.ParamBytes[0]);
}

std::string TChatProtocol::recipientBytes(const std::string& recipient) const
{
    return recipient.starts_with('#') ? recipient : ServerUser(recipient);
}

std::string TChatProtocol::ServerUser(const std::string& user) const
{
    if (const TContactItem* entry = m_groups ? m_groups->FindContact(user) : nullptr)
        return entry->ServerBytes;
    const auto it = std::find_if(m_serverUsers.begin(), m_serverUsers.end(),
                                 [&](const auto& p) { return p.first == user; });
    return it == m_serverUsers.end() ? user : it->second;
}

namespace {
// The bytes the server holds for the group of that caption; the caption itself when no group
// has it.
std::string serverGroup(const TContactGroups* groups, const std::string& caption)
{
    const TContactGroup* group = groups ? groups->FindGroup(caption) : nullptr;
    return group ? group->ServerBytes : caption;
}
} // namespace

void TChatProtocol::SendAcceptBuddy(const std::string& user)
{
    send("ACCEPTBUDDY", {}, ServerUser(user));
}

void TChatProtocol::SendRejectBuddy(const std::string& user)
{
    send("REJECTBUDDY", {}, ServerUser(user));
}

void TChatProtocol::SendPndBuddy()
{
    send("PNDBUDDY", {}, "");
}

bool TChatProtocol::SendIM(const std::string& recipient, const std::string& text)
{
    return send("SENDIM", {recipientBytes(recipient)}, text);
}

void TChatProtocol::SendQStatus(const std::string& user)
{
    send("QSTATUS", {}, ServerUser(user));
}

void TChatProtocol::SendAddGroup(const std::string& name)
{
    send("ADDGROUP", {}, name);
}

void TChatProtocol::SendQGroups()
{
    send("QGROUPS", {}, "");
}

void TChatProtocol::SendAddBuddy(const std::string& user, const std::string& group)
{
    const std::string groupBytes = serverGroup(m_groups, group);
    if (!hasAny(user, " :\r\n") && !hasAny(groupBytes, "\r\n")) {
        // The reply adds the contact to this group, whatever the add-contact window shows then.
        std::erase_if(m_addBuddyGroups, [&](const auto& p) { return platform::SameText(p.first, user); });
        if (m_addBuddyGroups.size() >= MaxPendingAdds)
            m_addBuddyGroups.erase(m_addBuddyGroups.begin());
        m_addBuddyGroups.emplace_back(user, groupBytes);
    }
    send("ADDBUDDY", {user}, groupBytes);
}

void TChatProtocol::SendDelBuddy(const std::string& user)
{
    send("DELBUDDY", {}, ServerUser(user));
}

void TChatProtocol::SendChGroup(const std::string& user, const std::string& group)
{
    send("CHGROUP", {ServerUser(user)}, serverGroup(m_groups, group));
}

void TChatProtocol::SendChGroup(const TContactItem& contact, const TContactGroup& target)
{
    send("CHGROUP", {contact.ServerBytes}, target.ServerBytes);
}

void TChatProtocol::SendSetBuddy(const std::string& user, const std::string& key, const std::string& value)
{
    send("SETBUDDY", {ServerUser(user), key}, EscapeText(value));
}

void TChatProtocol::SendSetProfile(const std::string& key, const std::string& value)
{
    send("SETPROFILE", {key}, EscapeText(value));
}

void TChatProtocol::SendInitConf(const std::string& partner)
{
    send("INITCONF", {}, ServerUser(partner));
}

namespace {
// A conference key without its leading "#".
std::string conferenceName(const std::string& conference)
{
    return conference.empty() ? std::string() : conference.substr(1);
}
} // namespace

void TChatProtocol::SendLeaveConf(const std::string& conference)
{
    send("LEAVECONF", {}, conferenceName(conference));
}

void TChatProtocol::SendInviteConf(const std::string& conference, const std::string& user)
{
    send("INVITECONF", {conferenceName(conference)}, ServerUser(user));
}

void TChatProtocol::SendRnGroup(const std::string& oldName, const std::string& newName)
{
    if (const TContactGroup* group = m_groups ? m_groups->FindGroup(oldName) : nullptr)
        SendRnGroup(*group, newName);
    else
        send("RNGROUP", {EscapeField(oldName)}, newName);
}

void TChatProtocol::SendRnGroup(const TContactGroup& group, const std::string& newName)
{
    const bool unchanged = newName == group.CaptionText();
    send("RNGROUP", {EscapeField(group.ServerBytes)}, unchanged ? group.ServerBytes : newName);
}

void TChatProtocol::SendDelGroup(const std::string& name)
{
    if (const TContactGroup* group = m_groups ? m_groups->FindGroup(name) : nullptr)
        SendDelGroup(*group);
}

void TChatProtocol::SendDelGroup(const TContactGroup& group)
{
    if (!group.Entries.empty()) {
        platform::ShowMessage("You must first move all the contacts from this group in order to delete it");
        return;
    }
    send("DELGROUP", {}, group.ServerBytes);
}

void TChatProtocol::SendConfChatters(const std::string& conference)
{
    send("CONFCHATTERS", {}, conference);
}

void TChatProtocol::SendSendFile(const std::string& user, const std::string& escapedName,
                                 const std::string& signature, std::int64_t size, std::int32_t blockSize)
{
    send("SENDFILE", {ServerUser(user), EscapeColons(escapedName), std::to_string(size), std::to_string(blockSize)},
         signature);
}

void TChatProtocol::SendDenyFile(const std::string& user, const std::string& name, bool flag,
                                 const std::string& signature)
{
    send("DENYFILE", {ServerUser(user), flag ? "1" : "0", EscapeField(name)}, signature);
}

void TChatProtocol::SendAcceptFile(const std::string& user, const std::string& name, bool flag,
                                   const std::string& signature)
{
    send("ACCEPTFILE", {ServerUser(user), flag ? "1" : "0", EscapeField(name)}, signature);
}

void TChatProtocol::SendP2PFError(const std::string& user, const std::string& name, const std::string& signature)
{
    send("P2PFERROR", {ServerUser(user), "0", EscapeField(name)}, signature);
}

void TChatProtocol::SendSendVoice(const std::string& partner, std::int32_t bufferCount, std::int32_t bufferLength,
                                  const std::string& format)
{
    send("SENDVOICE", {ServerUser(partner), std::to_string(bufferCount), std::to_string(bufferLength)}, format);
}

void TChatProtocol::SendAcceptVoice(const std::string& user, bool flag)
{
    send("ACCEPTVOICE", {ServerUser(user), flag ? "1" : "0"}, "");
}

void TChatProtocol::SendDenyVoice(const std::string& user)
{
    send("DENYVOICE", {ServerUser(user)}, "");
}

void TChatProtocol::SendP2PVError(const std::string& user)
{
    send("P2PVERROR", {ServerUser(user)}, "");
}

void TChatProtocol::SendJoinConf(const std::string& a, const std::string& b)
{
    send("JOINCONF", {ServerUser(b)}, a);
}

void TChatProtocol::SendNotify(const std::string& user, int code)
{
    if (code == 0 || code == 1) {
        if (!m_commandsHost || !m_commandsHost->NotifyMessage())
            return;
    } else if (code == 3) {
        if (!m_commandsHost || !m_commandsHost->NotifyClose())
            return;
    }
    send("NOTIFY", {recipientBytes(user)}, std::to_string(code));
}

void TChatProtocol::SendGroupC()
{
    send("GROUPC", {}, "");
}

void TChatProtocol::SendStatus(bool visible, const std::string& text)
{
    send("STATUS", {visible ? "1" : "0"}, text);
}

void TChatProtocol::SendStealth(const std::string& user, bool flag)
{
    send("STEALTH", {ServerUser(user)}, flag ? "1" : "0");
}

void TChatProtocol::SendQContacts(const std::vector<std::string>& groupNames)
{
    if (groupNames.empty())
        return;
    TQuorvalePacketCollection batch;
    for (const std::string& name : groupNames)
        batch.Add("QCONTACTS", currentSession(), "* " + name, "soudiw");
    SendPackets(batch);
}

std::optional<std::string> TChatProtocol::takeAddBuddyGroup(const std::string& user)
{
    const auto it = std::find_if(m_addBuddyGroups.begin(), m_addBuddyGroups.end(),
                                 [&](const auto& p) { return platform::SameText(p.first, user); });
    if (it == m_addBuddyGroups.end())
        return std::nullopt;
    std::string group = it->second;
    m_addBuddyGroups.erase(it);
    return group;
}

std::string TChatProtocol::ProfileRequestLine(const std::string& key) const
{
    return lineOf(TQuorvalePacket("PROFILE", currentSession(), key, ""));
}

std::string TChatProtocol::BuddyRequestLine(const std::string& user, const std::string& key) const
{
    return lineOf(TQuorvalePacket("BUDDY", currentSession(), ServerUser(user), key));
}

void TChatProtocol::handleChallenge(const TQuorvalePacket& packet)
{
    // Hashed as it came: decoded, a byte from 0x80 up would give other bytes than the server's.
    m_challenge = packet.DataBytes;
    m_host.challengeReceived();
    SendAuth(m_host.userId(), m_host.passwordDigest());
}

void TChatProtocol::handleAuth(const TQuorvalePacket& packet)
{
    if (packet.ParamList.at(0) != "1") {
        m_host.signInRefused();
        return;
    }
    m_host.clearSession();
    createProfileFolders(packet.Data);
    // The own id as the server holds it, for the requests that name the user.
    rememberServerUser(packet.Data, packet.DataBytes);
    m_host.signInAccepted(packet.Data);
    SendAgent();
    TQuorvalePacketCollection batch;
    batch.Add("CONTACTC", currentSession(), "", "");
    batch.Add("QBIN", currentSession(), "", "");
    SendPackets(batch);
    m_host.signInCompleted(AppearOffline == 1);
}

// profiles\<user>\archive under the program folder. The user name comes from the server and
// must be a plain folder name.
void TChatProtocol::createProfileFolders(const std::string& user)
{
    const auto name = platform::SafeFileName(user);
    // A name longer than a folder name may be is as unusable as any other bad name.
    constexpr qsizetype MaxFolderNameBytes = 255;
    if (!name || QFile::encodeName(*name).size() > MaxFolderNameBytes)
        throw platform::EConvertError("Invalid user name '" + user + "'");
    const QString profile = platform::JoinPath(platform::JoinPath(m_host.programFolder(), std::string_view("profiles")), *name);
    const QString archive = platform::JoinPath(profile, std::string_view("archive"));
    if (!QDir().mkpath(archive))
        throw platform::EFCreateError("Cannot create folder " + archive.toStdString());
}

} // namespace core
