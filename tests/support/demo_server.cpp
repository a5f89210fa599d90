#include "support/demo_server.h"
#include "support/sign_in_digest.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/ansi.h"

namespace testsupport {

namespace {

// A client that sends a longer line than this without a line end is cut off.
constexpr std::size_t MaxLine = 64 * 1024;

std::string md5Text(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

std::vector<std::string> splitAt(const std::string& text, char separator)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            if (start < text.size() || items.empty())
                items.push_back(text.substr(start));
            return items;
        }
        items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

std::string demoEscape(const std::string& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte <= 0x33) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string demoUnescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool ok = false;
        int value = 0;
        if (text[i] == '%' && i + 2 < text.size())
            value = QByteArray::fromStdString(text.substr(i + 1, 2)).toInt(&ok, 16);
        if (ok) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string demoSignInDigest(const std::string& password, const std::string& challenge)
{
    return SignInDigest(md5Text(password), challenge);
}

DemoAccount DemoAccount::sample()
{
    DemoAccount a;
    a.user = "alice";
    a.password = "secret";
    DemoGroup friends{"Friends", {}};
    friends.contacts.push_back({"bob", "Bobby", "Out to lunch", true, false, {{"email", "bob@example.org"}}});
    friends.contacts.push_back({"carol", "", "Back on Monday", false, false, {}});
    friends.contacts.push_back({"dave", "Dave (stealth)", "Hiding from the boss", true, true, {}});
    DemoGroup work{"Work mates", {}};
    work.contacts.push_back({"erin", "Erin", "In a meeting until 3", true, false, {}});
    work.contacts.push_back({"frank", "", "On holiday", false, true, {}});
    a.groups = {std::move(friends), std::move(work)};
    a.pending = {"grace"};
    a.profile = {{"fullname", "Alice%20Example"}};
    return a;
}

int DemoAccount::contactCount() const
{
    int n = 0;
    for (const DemoGroup& g : groups)
        n += static_cast<int>(g.contacts.size());
    return n;
}

DemoGroup* DemoAccount::findGroup(const std::string& name)
{
    for (DemoGroup& g : groups)
        if (g.name == name)
            return &g;
    return nullptr;
}

DemoContact* DemoAccount::findContact(const std::string& name, DemoGroup** group)
{
    for (DemoGroup& g : groups)
        for (DemoContact& c : g.contacts)
            if (platform::AnsiSameText(c.user, name)) {
                if (group)
                    *group = &g;
                return &c;
            }
    return nullptr;
}

DemoServer::DemoServer(DemoAccount account, QObject* parent)
    : QObject(parent), m_account(std::move(account)), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    m_rules = {
        {"CHALLENGE", &DemoServer::onChallenge},   {"AUTH", &DemoServer::onAuth},
        {"CONTACTC", &DemoServer::onContactC},     {"GROUPC", &DemoServer::onGroupC},
        {"QGROUPS", &DemoServer::onQGroups},       {"QCONTACTS", &DemoServer::onQContacts},
        {"PNDBUDDY", &DemoServer::onPndBuddy},     {"QSTATUS", &DemoServer::onQStatus},
        {"STATUS", &DemoServer::onStatus},         {"ADDGROUP", &DemoServer::onAddGroup},
        {"DELGROUP", &DemoServer::onDelGroup},     {"RNGROUP", &DemoServer::onRnGroup},
        {"CHGROUP", &DemoServer::onChGroup},       {"ADDBUDDY", &DemoServer::onAddBuddy},
        {"DELBUDDY", &DemoServer::onDelBuddy},     {"SETBUDDY", &DemoServer::onSetBuddy},
        {"BUDDY", &DemoServer::onBuddy},           {"STEALTH", &DemoServer::onStealth},
        {"ACCEPTBUDDY", &DemoServer::onAnswerBuddy}, {"REJECTBUDDY", &DemoServer::onAnswerBuddy},
        {"PROFILE", &DemoServer::onProfile},       {"SETPROFILE", &DemoServer::onSetProfile},
        {"SENDIM", &DemoServer::onSendIm},
    };
}

DemoServer::~DemoServer()
{
    for (const auto& c : m_clients) {
        c->socket->disconnect(this);
        c->socket->abort();
    }
}

bool DemoServer::listen(int port)
{
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(port)))
        return false;
    m_port = m_server->serverPort();
    return true;
}

std::string DemoServer::errorText() const
{
    return m_server->errorString().toStdString();
}

void DemoServer::accepted()
{
    while (QTcpSocket* s = m_server->nextPendingConnection()) {
        s->setParent(this);
        m_clients.push_back(std::make_unique<Client>());
        Client* client = m_clients.back().get();
        client->socket = s;
        connect(s, &QTcpSocket::readyRead, this, [this, client] { readFrom(*client); });
        connect(s, &QTcpSocket::disconnected, this, [this, s] { closed(s); });
    }
}

void DemoServer::closed(QTcpSocket* socket)
{
    const auto it = std::find_if(m_clients.begin(), m_clients.end(), [&](const auto& c) { return c->socket == socket; });
    if (it == m_clients.end())
        return;
    m_clients.erase(it);
    socket->deleteLater();
}

void DemoServer::readFrom(Client& client)
{
    client.buffer += client.socket->readAll().toStdString();
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = client.buffer.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string line = client.buffer.substr(start, end - start);
        start = end + 2;
        handle(client, line);
    }
    client.buffer.erase(0, start);
    if (client.buffer.size() > MaxLine) {
        emit traffic(QStringLiteral("*** line too long, connection closed"));
        client.socket->disconnectFromHost();
    }
}

// The client's line layout: command, blank, session, [blank, params], colon, data.
DemoServer::Packet DemoServer::parse(const std::string& line)
{
    Packet p;
    const std::size_t colon = line.find(':');
    const std::string head = colon == std::string::npos ? std::string() : line.substr(0, colon);
    p.data = colon == std::string::npos ? line : line.substr(colon + 1);
    const std::size_t b = head.find(' ');
    p.command = b == std::string::npos ? std::string() : head.substr(0, b);
    const std::string rest = b == std::string::npos ? head : head.substr(b + 1);
    const std::size_t b2 = rest.find(' ');
    p.session = b2 == std::string::npos ? std::string() : rest.substr(0, b2);
    const std::string params = b2 == std::string::npos ? rest : rest.substr(b2 + 1);
    if (!params.empty())
        p.params = splitAt(params, ' ');
    // "CHALLENGE 0:" and "GROUPC s3:" carry a session and no params.
    if (b2 == std::string::npos) {
        p.session = params;
        p.params.clear();
    }
    return p;
}

void DemoServer::handle(Client& client, const std::string& line)
{
    emit traffic(QString::fromLatin1("<-- ") + QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    const Packet p = parse(line);
    const auto rule = m_rules.find(p.command);
    if (rule == m_rules.end())
        return;
    // Before the sign-in only the challenge and the sign-in itself are answered.
    if (!client.signedIn && p.command != "CHALLENGE" && p.command != "AUTH")
        return;
    (this->*rule->second)(client, p);
}

void DemoServer::reply(Client& client, const std::string& command, const std::string& params, const std::string& data)
{
    const std::string line =
        command + " s" + std::to_string(++client.session) + (params.empty() ? "" : " " + params) + ":" + data;
    emit traffic(QString::fromLatin1("--> ") + QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size())));
    const std::string bytes = line + "\r\n";
    client.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void DemoServer::onChallenge(Client& c, const Packet&)
{
    c.challenge = m_fixedChallenge;
    if (c.challenge.empty())
        c.challenge = QString::number(QRandomGenerator::global()->generate64(), 16).toStdString();
    reply(c, "CHALLENGE", "1", c.challenge);
}

// "AUTH 0 alice:<digest>", "AUTH 0 alice 0:<digest>" (appearing offline) or "AUTH b alice:..."
// (the avatar transfers' form). The head has no session token: the parse above reads "0" or
// "b" as the session and the user as param 0.
void DemoServer::onAuth(Client& c, const Packet& p)
{
    const bool ok = !c.challenge.empty() && platform::AnsiSameText(p.param(0), m_account.user) &&
                    p.data == demoSignInDigest(m_account.password, c.challenge);
    c.signedIn = ok;
    reply(c, "AUTH", ok ? "1" : "0", ok ? m_account.user : "");
}

void DemoServer::onContactC(Client& c, const Packet&)
{
    reply(c, "CONTACTC", "1", std::to_string(m_account.contactCount()));
}

void DemoServer::onGroupC(Client& c, const Packet&)
{
    reply(c, "GROUPC", "1", std::to_string(m_account.groups.size()));
}

void DemoServer::onQGroups(Client& c, const Packet&)
{
    for (const DemoGroup& g : m_account.groups)
        reply(c, "QGROUPS", "1", demoEscape(g.name));
}

// "QCONTACTS <s> * <group>:soudiw", the group name as the client received it (escaped).
void DemoServer::onQContacts(Client& c, const Packet& p)
{
    const DemoGroup* group = m_account.findGroup(demoUnescape(p.param(1)));
    if (!group)
        return;
    for (const DemoContact& contact : group->contacts) {
        std::string params = "* " + demoEscape(group->name) + (contact.online ? " 1" : " 0");
        if (!contact.status.empty())
            params += " " + demoEscape(contact.status);
        reply(c, "QCONTACTS", params,
              contact.user + "|" + contact.displayName + "|" + (contact.invisible ? "1" : "0"));
    }
}

void DemoServer::onPndBuddy(Client& c, const Packet&)
{
    std::string users;
    for (const std::string& u : m_account.pending)
        users += (users.empty() ? "" : " ") + u;
    reply(c, "PNDBUDDY", "1", users);
}

void DemoServer::onQStatus(Client& c, const Packet& p)
{
    const DemoContact* contact = m_account.findContact(p.data);
    if (!contact)
        reply(c, "QSTATUS", p.data + " 0", "");
    else
        reply(c, "QSTATUS", contact->user + (contact->online ? " 1" : " 0"), contact->status);
}

// The client reads no answer to its own status; it is only shown in the traffic.
void DemoServer::onStatus(Client&, const Packet&) {}

void DemoServer::onAddGroup(Client& c, const Packet& p)
{
    const bool ok = !p.data.empty() && !m_account.findGroup(p.data);
    if (ok)
        m_account.groups.push_back({p.data, {}});
    reply(c, "ADDGROUP", ok ? "1" : "0", p.data);
}

void DemoServer::onDelGroup(Client& c, const Packet& p)
{
    const auto it = std::find_if(m_account.groups.begin(), m_account.groups.end(),
                                 [&](const DemoGroup& g) { return g.name == p.data; });
    const bool ok = it != m_account.groups.end() && it->contacts.empty();
    if (ok)
        m_account.groups.erase(it);
    reply(c, "DELGROUP", ok ? "1" : "0", p.data);
}

// "RNGROUP <s> <escaped old name>:<new name>".
void DemoServer::onRnGroup(Client& c, const Packet& p)
{
    DemoGroup* group = m_account.findGroup(demoUnescape(p.param(0)));
    const bool ok = group && !p.data.empty() && !m_account.findGroup(p.data);
    if (ok)
        group->name = p.data;
    reply(c, "RNGROUP", std::string(ok ? "1" : "0") + " " + p.param(0), p.data);
}

// "CHGROUP <s> <user>:<group>".
void DemoServer::onChGroup(Client& c, const Packet& p)
{
    DemoGroup* from = nullptr;
    const DemoContact* contact = m_account.findContact(p.param(0), &from);
    DemoGroup* to = m_account.findGroup(p.data);
    const bool ok = contact && to;
    if (ok && from != to) {
        DemoContact moved = *contact;
        from->contacts.erase(from->contacts.begin() + (contact - from->contacts.data()));
        to->contacts.push_back(std::move(moved));
    }
    reply(c, "CHGROUP", std::string(ok ? "1" : "0") + " " + p.param(0), p.data);
}

// "ADDBUDDY <s> <user>:<group>": "1" added, "0" not possible, "2" already in the list.
void DemoServer::onAddBuddy(Client& c, const Packet& p)
{
    const std::string user = p.param(0);
    DemoGroup* group = m_account.findGroup(p.data);
    std::string result = "1";
    if (m_account.findContact(user))
        result = "2";
    else if (!group || user.empty() || platform::AnsiSameText(user, m_account.user) || user.find('|') != std::string::npos)
        result = "0";
    else
        group->contacts.push_back({user, "", "", false, false, {}});
    reply(c, "ADDBUDDY", result, user);
}

void DemoServer::onDelBuddy(Client& c, const Packet& p)
{
    DemoGroup* group = nullptr;
    const DemoContact* contact = m_account.findContact(p.data, &group);
    if (contact)
        group->contacts.erase(group->contacts.begin() + (contact - group->contacts.data()));
    reply(c, "DELBUDDY", contact ? "1" : "0", p.data);
}

// "SETBUDDY <s> <user> <key>:<escaped value>".
void DemoServer::onSetBuddy(Client& c, const Packet& p)
{
    DemoContact* contact = m_account.findContact(p.param(0));
    const std::string key = p.param(1);
    if (contact) {
        contact->details[key] = p.data;
        if (key == "displayname")
            contact->displayName = demoUnescape(p.data);
    }
    reply(c, "SETBUDDY", p.param(0) + " " + key + (contact ? " 1" : " 0"), p.data);
}

// "BUDDY <s> <user>:<key>": one detail field, escaped.
void DemoServer::onBuddy(Client& c, const Packet& p)
{
    const DemoContact* contact = m_account.findContact(p.param(0));
    std::string value;
    if (contact) {
        const auto it = contact->details.find(p.data);
        if (it != contact->details.end())
            value = it->second;
        else if (p.data == "displayname")
            value = demoEscape(contact->displayName);
    }
    reply(c, "BUDDY", p.param(0) + " " + p.data, value);
}

void DemoServer::onStealth(Client& c, const Packet& p)
{
    if (DemoContact* contact = m_account.findContact(p.param(0)))
        contact->invisible = p.data == "1";
    reply(c, "STEALTH", p.param(0), p.data);
}

// The answer to a pending request: it is no longer pending. The client reads no reply.
void DemoServer::onAnswerBuddy(Client&, const Packet& p)
{
    auto& pending = m_account.pending;
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [&](const std::string& u) { return platform::AnsiSameText(u, p.data); }),
                  pending.end());
}

// "PROFILE <s> <key>:".
void DemoServer::onProfile(Client& c, const Packet& p)
{
    const auto it = m_account.profile.find(p.param(0));
    reply(c, "PROFILE", p.param(0), it == m_account.profile.end() ? std::string() : it->second);
}

// "SETPROFILE <s> <key>:<escaped value>".
void DemoServer::onSetProfile(Client& c, const Packet& p)
{
    m_account.profile[p.param(0)] = p.data;
    reply(c, "SETPROFILE", p.param(0) + " 1", p.data);
}

// An online contact answers a message with the same text, so a conversation can be tried.
void DemoServer::onSendIm(Client& c, const Packet& p)
{
    const DemoContact* contact = m_account.findContact(p.param(0));
    if (contact && contact->online)
        reply(c, "SENDIM", contact->user, p.data);
}

} // namespace testsupport
