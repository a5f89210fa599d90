/*
 * Runs a demo IM server over loopback TCP. Each connection or built-in bot is a Session: readFrom
 * cuts a session's bytes into CR LF lines, and handle() parses each line with Packet::parse and
 * calls the handler that m_rules maps its command to. Handlers answer through send(), which
 * numbers every line per session, reports it on traffic, records it for the account, and reaches a
 * bot by a queued call instead of a socket. A session must pass CHALLENGE and AUTH before any
 * other command is handled. removeSession ties a session's end to a presence change and, for an
 * account's last session, to accountGone.
 */
#include "support/demo_server.h"

#include <algorithm>
#include <exception>

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include "platform/text.h"
#include "support/demo_bot.h"
#include "support/sign_in_digest.h"

namespace testsupport {

namespace {

// A client that sends a longer line than this without a line end is cut off.
constexpr std::size_t MaxLine = 64 * 1024;

// Lower-case hex MD5 of the text; demoSignInDigest passes the password through it.
std::string md5Text(const std::string& text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Splits at every separator and keeps the empty items between two separators: "a  b" gives "a",
// "", "b". A trailing empty item is dropped unless it would be the only one, so "a " gives "a" and
// "" gives one empty item.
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

QString latin1(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// A contact that is offline and not invisible, with no status and no details; the display name is
// empty unless given.
DemoContact contact(std::string user, std::string displayName = {})
{
    return {std::move(user), std::move(displayName), "", false, false, {}};
}

} // namespace

std::string demoEscape(const std::string& text)
{
    // Every byte up to 0x33 becomes '%' and two upper-case hex digits: a space gives "%20" and '3'
    // gives "%33", while '4' and letters stay as they are.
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
        // A '%' counts only when two more characters follow and they parse as hex:
        // "Alice%20Example" gives "Alice Example", while "%zz" and a trailing "%2" stay literal.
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
    // The digest is built from the password's hex MD5 and the challenge, so the same password and
    // challenge always give the same digest.
    return SignInDigest(md5Text(password), challenge);
}

DemoPacket DemoPacket::parse(const std::string& line)
{
    DemoPacket p;
    // Only the first colon splits, so the data may hold colons. Example: "SENDIM s5 bob:hi" gives
    // command "SENDIM", session "s5", params "bob" and data "hi". A line without a colon is all
    // data, with every other field empty.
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
    // With no second space, the one word after the command is the session: "CHALLENGE 0:" gives
    // session "0" and no params.
    if (b2 == std::string::npos) {
        p.session = params;
        p.params.clear();
    }
    return p;
}

DemoAccount DemoAccount::sample()
{
    DemoAccount a;
    a.user = "alice";
    a.password = "secret";
    DemoGroup friends{"Friends", {}};
    friends.contacts.push_back({"bob", "Bob", "Out to lunch", true, false, {{"email", "bob@example.org"}}});
    friends.contacts.push_back({"carol", "", "Back on Monday", false, false, {}});
    friends.contacts.push_back({"dave", "Dave (stealth)", "Hiding from the boss", true, true, {}});
    DemoGroup work{"Work mates", {}};
    work.contacts.push_back({"erin", "Erin", "In a meeting until 3", true, false, {}});
    work.contacts.push_back({"frank", "", "On holiday", false, true, {}});
    a.groups = {std::move(friends), std::move(work)};
    a.pending = {"grace"};
    // Profile values are kept in escaped form, as SETPROFILE stores them and PROFILE returns them.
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
    // Contacts are matched by platform::SameText across all groups, and the first match in group
    // order wins; when group is given, it receives the group that holds the contact.
    for (DemoGroup& g : groups)
        for (DemoContact& c : g.contacts)
            if (platform::SameText(c.user, name)) {
                if (group)
                    *group = &g;
                return &c;
            }
    return nullptr;
}

const DemoContact* DemoAccount::findContact(const std::string& name) const
{
    return const_cast<DemoAccount*>(this)->findContact(name, nullptr);
}

std::vector<DemoAccount> DemoServer::sampleAccounts()
{
    // The same bot contact goes into each human account's contacts. The bot account has no
    // password, and onAuth refuses bot accounts.
    const DemoContact bot = contact("Bobby", "Bobby (bot)");
    DemoAccount alice = DemoAccount::sample();
    alice.findGroup("Friends")->contacts.push_back(bot);

    DemoAccount bob;
    bob.user = "bob";
    bob.password = "secret";
    bob.status = "Out to lunch";
    bob.groups = {{"Friends", {contact("alice", "Alice"), contact("carol"), bot}}};
    bob.profile = {{"fullname", "Bob%20Example"}};

    DemoAccount carol;
    carol.user = "carol";
    carol.password = "secret";
    carol.status = "Back on Monday";
    carol.groups = {{"Friends", {contact("alice", "Alice"), contact("bob", "Bob"), bot}}};

    DemoAccount bobby;
    bobby.user = "Bobby";
    bobby.bot = true;
    bobby.status = "Always here, always backwards";
    bobby.groups = {{"Everybody", {contact("alice"), contact("bob"), contact("carol")}}};

    std::vector<DemoAccount> accounts;
    accounts.push_back(std::move(alice));
    accounts.push_back(std::move(bob));
    accounts.push_back(std::move(carol));
    accounts.push_back(std::move(bobby));
    return accounts;
}

DemoServer::DemoServer(DemoAccount account, QObject* parent) : DemoServer(std::vector<DemoAccount>{std::move(account)}, parent)
{
}

DemoServer::DemoServer(std::vector<DemoAccount> accounts, QObject* parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    // handle() ignores commands missing from this table; accepting and rejecting a request share
    // one handler.
    m_rules = {
        {"CHALLENGE", &DemoServer::onChallenge},     {"AUTH", &DemoServer::onAuth},
        {"AGENT", &DemoServer::onAgent},             {"CONTACTC", &DemoServer::onContactC},
        {"GROUPC", &DemoServer::onGroupC},           {"QGROUPS", &DemoServer::onQGroups},
        {"QCONTACTS", &DemoServer::onQContacts},     {"PNDBUDDY", &DemoServer::onPndBuddy},
        {"QSTATUS", &DemoServer::onQStatus},         {"STATUS", &DemoServer::onStatus},
        {"ADDGROUP", &DemoServer::onAddGroup},       {"DELGROUP", &DemoServer::onDelGroup},
        {"RNGROUP", &DemoServer::onRnGroup},         {"CHGROUP", &DemoServer::onChGroup},
        {"ADDBUDDY", &DemoServer::onAddBuddy},       {"DELBUDDY", &DemoServer::onDelBuddy},
        {"SETBUDDY", &DemoServer::onSetBuddy},       {"BUDDY", &DemoServer::onBuddy},
        {"STEALTH", &DemoServer::onStealth},         {"ACCEPTBUDDY", &DemoServer::onAnswerBuddy},
        {"REJECTBUDDY", &DemoServer::onAnswerBuddy}, {"PROFILE", &DemoServer::onProfile},
        {"SETPROFILE", &DemoServer::onSetProfile},   {"SENDIM", &DemoServer::onSendIm},
        {"NOTIFY", &DemoServer::onNotify},           {"INITCONF", &DemoServer::onInitConf},
        {"INVITECONF", &DemoServer::onInviteConf},   {"CONFCHATTERS", &DemoServer::onConfChatters},
        {"JOINCONF", &DemoServer::onJoinConf},       {"LEAVECONF", &DemoServer::onLeaveConf},
        {"SENDFILE", &DemoServer::onSendFile},       {"ACCEPTFILE", &DemoServer::onAcceptFile},
        {"DENYFILE", &DemoServer::onDenyFile},       {"P2PFERROR", &DemoServer::onP2PFError},
        {"SENDVOICE", &DemoServer::onSendVoice},     {"ACCEPTVOICE", &DemoServer::onAcceptVoice},
        {"DENYVOICE", &DemoServer::onDenyVoice},     {"P2PVERROR", &DemoServer::onP2PVError},
        {"QBIN", &DemoServer::onQBin},
    };
    // Keys default to a random 64-bit number in hex; setKeyMaker replaces this with any other
    // source.
    m_makeKey = [] { return QString::number(QRandomGenerator::global()->generate64(), 16).toStdString(); };
    for (DemoAccount& a : accounts)
        addAccount(std::move(a));
}

DemoServer::~DemoServer()
{
    // Only socket sessions are aborted, and they are detached first so that closed() is never
    // queued for them. Bot sessions have no socket, and their bots are children of this and are
    // freed with it.
    for (const auto& s : m_sessions) {
        if (s->socket) {
            s->socket->disconnect(this);
            s->socket->abort();
        }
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
    // The listening server's last error, such as why listen() returned false.
    return m_server->errorString().toStdString();
}

bool DemoServer::validName(const std::string& name)
{
    // A space, a colon or a CR LF in a name would break the line format that parse() relies on,
    // and the bot treats a sender starting with '#' as a conference.
    return !name.empty() && name[0] != '#' && name.find_first_of(" :\r\n") == std::string::npos;
}

bool DemoServer::addAccount(DemoAccount account)
{
    // Duplicates are judged by platform::SameText, the same comparison findAccount uses. Accounts
    // sit behind unique_ptr, so Account references stay valid as more accounts are added.
    if (!validName(account.user) || findAccount(account.user))
        return false;
    m_accounts.push_back(std::make_unique<Account>());
    Account& a = *m_accounts.back();
    a.data = std::move(account);
    // A bot account gets its inner session only while bots are enabled; otherwise setBotEnabled
    // starts it later.
    if (a.data.bot && m_botEnabled)
        startBot(a);
    return true;
}

const DemoAccount* DemoServer::account(const std::string& user) const
{
    const Account* a = findAccount(user);
    return a ? &a->data : nullptr;
}

DemoServer::Account* DemoServer::findAccount(const std::string& user)
{
    for (const auto& a : m_accounts)
        if (platform::SameText(a->data.user, user))
            return a.get();
    return nullptr;
}

const DemoServer::Account* DemoServer::findAccount(const std::string& user) const
{
    return const_cast<DemoServer*>(this)->findAccount(user);
}

int DemoServer::connectionCount() const
{
    // Counts only sessions with a socket, so bot sessions are left out.
    return static_cast<int>(std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s->socket; }));
}

bool DemoServer::isPresent(const std::string& user) const
{
    return online(user);
}

void DemoServer::setKeyMaker(std::function<std::string()> makeKey)
{
    m_makeKey = std::move(makeKey);
}

std::string DemoServer::makeKey()
{
    return m_makeKey();
}

std::vector<std::string> DemoServer::linesFrom(const std::string& user) const
{
    const Account* a = findAccount(user);
    // Copies of the recorded lines, oldest first; an unknown user gives an empty list.
    return a ? std::vector<std::string>(a->from.begin(), a->from.end()) : std::vector<std::string>();
}

std::vector<std::string> DemoServer::linesTo(const std::string& user) const
{
    const Account* a = findAccount(user);
    return a ? std::vector<std::string>(a->to.begin(), a->to.end()) : std::vector<std::string>();
}

void DemoServer::record(std::deque<std::string>& lines, const std::string& line)
{
    lines.push_back(line);
    // Keeps at most MaxRecordedLines lines, dropping the oldest.
    if (lines.size() > MaxRecordedLines)
        lines.pop_front();
}

void DemoServer::note(const std::string& text)
{
    emit traffic(latin1("*** " + text));
}

// ---- the bot ----

void DemoServer::setBotEnabled(bool enabled)
{
    // Setting the same value again starts or stops nothing.
    if (enabled == m_botEnabled)
        return;
    m_botEnabled = enabled;
    for (const auto& a : m_accounts) {
        if (!a->data.bot)
            continue;
        if (enabled)
            startBot(*a);
        else
            stopBot(a->data.user);
    }
}

void DemoServer::setBotDelays(std::chrono::milliseconds read, std::chrono::milliseconds typing)
{
    m_botRead = read;
    m_botTyping = typing;
    // The delays apply both to bots started later and to those already running.
    for (const auto& s : m_sessions)
        if (s->bot)
            s->bot->setDelays(read, typing);
}

// The bot signs in on an inner connection: it is present at once and gets the messages kept
// for it.
void DemoServer::startBot(Account& account)
{
    const std::string user = account.data.user;
    auto session = std::make_unique<Session>();
    Session* s = session.get();
    // The bot's lines go straight into handle(), as if read from a socket; s stays valid because
    // removeSession deletes the bot along with its session.
    s->bot = new DemoBot(user, [this, s](const std::string& line) { handle(*s, line); }, this);
    s->bot->setDelays(m_botRead, m_botTyping);
    m_sessions.push_back(std::move(session));
    // The session becomes signed in and present inside the action that changePresence runs.
    changePresence(user, [&] {
        s->user = user;
        s->signedIn = true;
        s->present = true;
    });
    rosterLoaded(*s);
}

void DemoServer::stopBot(const std::string& user)
{
    // Only the first bot session of that user is removed.
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                                 [&](const auto& s) { return s->bot && platform::SameText(s->user, user); });
    if (it != m_sessions.end())
        removeSession(**it);
}

// ---- connections ----

void DemoServer::accepted()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // Each Session is held by a unique_ptr, so the pointer s kept by the lambda survives
        // vector growth until removeSession erases it.
        m_sessions.push_back(std::make_unique<Session>());
        Session* s = m_sessions.back().get();
        s->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, s] { readFrom(*s); });
        // Queued: a close seen while a line is being handled takes the session away only after.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); }, Qt::QueuedConnection);
    }
}

void DemoServer::closed(QTcpSocket* socket)
{
    const auto it = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const auto& s) { return s->socket == socket; });
    if (it != m_sessions.end())
        removeSession(**it);
    // The socket is deleted from the event loop, also when no session matched it.
    socket->deleteLater();
}

// The session goes; when it was its account's last one, the account leaves its conferences and
// its file offers and voice invitations end.
void DemoServer::removeSession(Session& session)
{
    // These values are copied first because erasing the session destroys it, and the reference
    // would then dangle.
    const std::string user = session.user;
    const bool signedIn = session.signedIn;
    DemoBot* bot = session.bot;
    const auto erase = [&] {
        std::erase_if(m_sessions, [&](const auto& s) { return s.get() == &session; });
    };
    // A signed-in session is erased inside changePresence's action; one that never signed in is
    // simply erased.
    if (signedIn)
        changePresence(user, erase);
    else
        erase();
    // Deleting the bot also stops its pending timers, which use the bot as their context.
    delete bot;
    if (signedIn && sessionsOf(user).empty())
        accountGone(user);
}

std::vector<DemoServer::Session*> DemoServer::sessionsOf(const std::string& user, bool signedInOnly)
{
    std::vector<Session*> found;
    for (const auto& s : m_sessions)
        if ((s->signedIn || !signedInOnly) && !s->user.empty() && platform::SameText(s->user, user))
            found.push_back(s.get());
    return found;
}

bool DemoServer::sendToAccount(const std::string& user, const std::string& command, const std::string& params,
                               const std::string& data)
{
    const std::vector<Session*> sessions = sessionsOf(user);
    for (Session* s : sessions)
        send(*s, command, params, data);
    // Each session numbers the line itself; the result says whether any session got it.
    return !sessions.empty();
}

void DemoServer::readFrom(Session& session)
{
    session.buffer += session.socket->readAll().toStdString();
    // All complete lines are handled first and the buffer is erased once at the end. The session
    // is still there after handle() because closing is queued.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = session.buffer.find("\r\n", start);
        if (end == std::string::npos)
            break;
        const std::string line = session.buffer.substr(start, end - start);
        start = end + 2;
        handle(session, line);
    }
    session.buffer.erase(0, start);
    // The limit applies only to the unfinished remainder, after the complete lines have been taken
    // out.
    if (session.buffer.size() > MaxLine) {
        note("line too long, connection closed");
        session.buffer.clear();
        session.socket->disconnectFromHost();
    }
}

void DemoServer::handle(Session& session, const std::string& line)
{
    // Lines are recorded before the command is looked up, so unknown commands still appear in
    // linesFrom.
    const std::string who = session.signedIn ? "[" + session.user + "] " : std::string();
    emit traffic(latin1(who + "<-- " + line));
    if (session.signedIn)
        if (Account* a = findAccount(session.user))
            record(a->from, line);
    const Packet p = Packet::parse(line);
    const auto rule = m_rules.find(p.command);
    if (rule == m_rules.end())
        return;
    // Before the sign-in only the challenge and the sign-in itself are answered.
    if (!session.signedIn && p.command != "CHALLENGE" && p.command != "AUTH")
        return;
    // An exception from a handler becomes a traffic note, and the session stays open.
    try {
        (this->*rule->second)(session, p);
    } catch (const std::exception& e) {
        note(p.command + ": " + e.what());
    }
}

void DemoServer::send(Session& session, const std::string& command, const std::string& params, const std::string& data)
{
    // Session numbers count from s1 for each session; with no params the line is "CMD sN:data".
    const std::string line =
        command + " s" + std::to_string(++session.session) + (params.empty() ? "" : " " + params) + ":" + data;
    const std::string who = session.signedIn ? "[" + session.user + "] " : std::string();
    emit traffic(latin1(who + "--> " + line));
    if (session.signedIn)
        if (Account* a = findAccount(session.user))
            record(a->to, line);
    if (session.socket) {
        const std::string bytes = line + "\r\n";
        session.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    } else if (DemoBot* bot = session.bot) {
        // The bot reads its lines from the event loop, as a client would.
        QMetaObject::invokeMethod(bot, [bot, line] { bot->receive(line); }, Qt::QueuedConnection);
    }
}

// ---- sign-in ----

void DemoServer::onChallenge(Session& s, const Packet&)
{
    // A fixed challenge, when set, replaces the random one.
    s.challenge = m_fixedChallenge;
    if (s.challenge.empty())
        s.challenge = QString::number(QRandomGenerator::global()->generate64(), 16).toStdString();
    send(s, "CHALLENGE", "1", s.challenge);
}

// "AUTH 0 alice:<digest>", "AUTH 0 alice 0:<digest>" (appearing offline) or "AUTH b alice:..."
// (the avatar transfers' form). The head has no session token: the parse above reads "0" or
// "b" as the session and the user as param 0. A connection signs in once.
void DemoServer::onAuth(Session& s, const Packet& p)
{
    Account* a = findAccount(p.param(0));
    // The sign-in is refused for a second AUTH on the same session, a session that sent no
    // CHALLENGE, an unknown or bot account, or a wrong digest; each refusal gets "AUTH sN 0:".
    const bool ok = !s.signedIn && !s.challenge.empty() && a && !a->data.bot &&
                    p.data == demoSignInDigest(a->data.password, s.challenge);
    if (!ok) {
        send(s, "AUTH", "0", "");
        return;
    }
    const std::string user = a->data.user;
    changePresence(user, [&] {
        s.signedIn = true;
        s.user = user;
        // With "AUTH 0 alice 0:<digest>" the params are "alice" and "0", so the account appears
        // offline.
        a->appearOffline = p.param(1) == "0";
    });
    send(s, "AUTH", "1", user);
}

bool DemoServer::signInMatches(const std::string& user, const std::string& digest) const
{
    const Account* a = findAccount(user);
    if (!a)
        return false;
    // Any signed-in session of the account may match, each with its own challenge; the account is
    // found by SameText, and sessions are compared with its stored name.
    return std::any_of(m_sessions.begin(), m_sessions.end(), [&](const auto& s) {
        return s->signedIn && platform::SameText(s->user, a->data.user) &&
               digest == demoSignInDigest(a->data.password, s->challenge);
    });
}

// The avatar server: "QBIN <s> 127.0.0.1:<port>".
void DemoServer::onQBin(Session& s, const Packet&)
{
    // Not answered until an avatar port above 0 is set.
    if (s.signedIn && m_avatarPort > 0)
        send(s, "QBIN", "127.0.0.1", std::to_string(m_avatarPort));
}

// "AGENT <s> <capabilities> <address> <port>:<text>": the session is present, and its
// peer-to-peer listener is known when the capabilities say it is active.
void DemoServer::onAgent(Session& s, const Packet& p)
{
    bool numbers = false;
    const int capabilities = QString::fromStdString(p.param(0)).toInt(&numbers);
    bool portOk = false;
    int port = QString::fromStdString(p.param(2)).toInt(&portOk);
    // A port registered for the user in m_peerPorts replaces the announced one, but only when the
    // announced port is a valid positive number.
    if (const auto relay = m_peerPorts.find(s.user); relay != m_peerPorts.end() && portOk && port > 0)
        port = relay->second;
    std::string host = p.param(1);
    // For a loopback peer, the announced host is replaced by the IPv4 form of the address the
    // socket sees, unless m_announcedHosts is set; bot sessions keep the announced host.
    if (s.socket && !m_announcedHosts) {
        const QHostAddress from = s.socket->peerAddress();
        if (from.isLoopback())
            host = QHostAddress(from.toIPv4Address()).toString().toStdString();
    }
    const bool accepts = numbers && (capabilities & 64) && portOk && port > 0 && port <= 65535 && !host.empty() &&
                         host != "0";
    s.peerHost = accepts ? host : "0";
    s.peerPort = accepts ? std::to_string(port) : "0";
    changePresence(s.user, [&] { s.present = true; });
}

// ---- roster ----

void DemoServer::onContactC(Session& s, const Packet&)
{
    send(s, "CONTACTC", "1", std::to_string(findAccount(s.user)->data.contactCount()));
}

void DemoServer::onGroupC(Session& s, const Packet&)
{
    const DemoAccount& a = findAccount(s.user)->data;
    send(s, "GROUPC", "1", std::to_string(a.groups.size()));
    // An account without groups counts as loaded here, as does one without contacts in onQGroups;
    // onPndBuddy does this in every case.
    if (a.groups.empty())
        rosterLoaded(s);
}

void DemoServer::onQGroups(Session& s, const Packet&)
{
    const DemoAccount& a = findAccount(s.user)->data;
    for (const DemoGroup& g : a.groups)
        send(s, "QGROUPS", "1", demoEscape(g.name));
    if (a.contactCount() == 0)
        rosterLoaded(s);
}

// "QCONTACTS <s> * <group>:soudiw", the group name as the client received it (escaped).
void DemoServer::onQContacts(Session& s, const Packet& p)
{
    // Example: "QCONTACTS s6 * Work%20mates:soudiw" gives params "*" and "Work%20mates", unescaped
    // to "Work mates"; an unknown group gets no answer.
    const DemoGroup* group = findAccount(s.user)->data.findGroup(demoUnescape(p.param(1)));
    if (!group)
        return;
    for (const DemoContact& contact : group->contacts) {
        Seen shown{contact.online, contact.status};
        // A contact that is also an account is shown as seen() reports it for this user; other
        // contacts use their stored online flag and status.
        if (findAccount(contact.user))
            shown = seen(s.user, contact.user);
        std::string params = "* " + demoEscape(group->name) + (shown.online ? " 1" : " 0");
        if (!shown.status.empty())
            params += " " + demoEscape(shown.status);
        // The data is "user|display name|invisible flag", and so onAddBuddy refuses names
        // containing '|'.
        send(s, "QCONTACTS", params, contact.user + "|" + contact.displayName + "|" + (contact.invisible ? "1" : "0"));
    }
}

void DemoServer::onPndBuddy(Session& s, const Packet&)
{
    std::string users;
    for (const std::string& u : findAccount(s.user)->data.pending)
        users += (users.empty() ? "" : " ") + u;
    send(s, "PNDBUDDY", "1", users);
    rosterLoaded(s);
}

// ---- contact list and profile ----

void DemoServer::onAddGroup(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    // Names are compared exactly and taken from the data without unescaping; an empty or existing
    // name is refused.
    const bool ok = !p.data.empty() && !a.findGroup(p.data);
    if (ok)
        a.groups.push_back({p.data, {}});
    send(s, "ADDGROUP", ok ? "1" : "0", p.data);
}

void DemoServer::onDelGroup(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    const auto it = std::find_if(a.groups.begin(), a.groups.end(), [&](const DemoGroup& g) { return g.name == p.data; });
    // Only an empty group can be deleted.
    const bool ok = it != a.groups.end() && it->contacts.empty();
    if (ok)
        a.groups.erase(it);
    send(s, "DELGROUP", ok ? "1" : "0", p.data);
}

// "RNGROUP <s> <escaped old name>:<new name>".
void DemoServer::onRnGroup(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    DemoGroup* group = a.findGroup(demoUnescape(p.param(0)));
    // The old name is matched after unescaping and echoed back escaped; the new name must be
    // non-empty and unused.
    const bool ok = group && !p.data.empty() && !a.findGroup(p.data);
    if (ok)
        group->name = p.data;
    send(s, "RNGROUP", std::string(ok ? "1" : "0") + " " + p.param(0), p.data);
}

// "CHGROUP <s> <user>:<group>".
void DemoServer::onChGroup(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    DemoGroup* from = nullptr;
    const DemoContact* contact = a.findContact(p.param(0), &from);
    DemoGroup* to = a.findGroup(p.data);
    const bool ok = contact && to;
    // Moving a contact to the group it is already in succeeds with no change. The contact is
    // copied first because erasing it invalidates the pointer.
    if (ok && from != to) {
        DemoContact moved = *contact;
        from->contacts.erase(from->contacts.begin() + (contact - from->contacts.data()));
        to->contacts.push_back(std::move(moved));
    }
    send(s, "CHGROUP", std::string(ok ? "1" : "0") + " " + p.param(0), p.data);
}

// "ADDBUDDY <s> <user>:<group>": "1" added, "0" not possible, "2" already in the list. An added
// account that is online is shown so at once.
void DemoServer::onAddBuddy(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    const std::string user = p.param(0);
    DemoGroup* group = a.findGroup(p.data);
    std::string result = "1";
    // Being in the list is checked first, so it gives "2" even when the group does not exist.
    if (a.findContact(user))
        result = "2";
    else if (!group || !validName(user) || platform::SameText(user, a.user) || user.find('|') != std::string::npos)
        result = "0";
    else
        group->contacts.push_back(contact(user));
    send(s, "ADDBUDDY", result, user);
    // Presence is told only for a new contact that is an account this user sees online.
    if (result == "1" && findAccount(user) && seen(s.user, user).online)
        tellPresence(s.user, user);
}

void DemoServer::onDelBuddy(Session& s, const Packet& p)
{
    DemoAccount& a = findAccount(s.user)->data;
    DemoGroup* group = nullptr;
    const DemoContact* contact = a.findContact(p.data, &group);
    if (contact)
        group->contacts.erase(group->contacts.begin() + (contact - group->contacts.data()));
    send(s, "DELBUDDY", contact ? "1" : "0", p.data);
}

// "SETBUDDY <s> <user> <key>:<escaped value>".
void DemoServer::onSetBuddy(Session& s, const Packet& p)
{
    DemoContact* contact = findAccount(s.user)->data.findContact(p.param(0));
    const std::string key = p.param(1);
    if (contact) {
        // The value is stored escaped, as it came; only displayname is also kept unescaped in
        // displayName.
        contact->details[key] = p.data;
        if (key == "displayname")
            contact->displayName = demoUnescape(p.data);
    }
    send(s, "SETBUDDY", p.param(0) + " " + key + (contact ? " 1" : " 0"), p.data);
}

// "BUDDY <s> <user>:<key>": one detail field, escaped.
void DemoServer::onBuddy(Session& s, const Packet& p)
{
    const DemoContact* contact = findAccount(s.user)->data.findContact(p.param(0));
    std::string value;
    if (contact) {
        // A stored detail wins, and a display name set any other way is escaped on the way out.
        // Any other key, or an unknown contact, gets empty data.
        const auto it = contact->details.find(p.data);
        if (it != contact->details.end())
            value = it->second;
        else if (p.data == "displayname")
            value = demoEscape(contact->displayName);
    }
    send(s, "BUDDY", p.param(0) + " " + p.data, value);
}

// The answer to a pending request: it is no longer pending. The client reads no reply.
void DemoServer::onAnswerBuddy(Session& s, const Packet& p)
{
    auto& pending = findAccount(s.user)->data.pending;
    // Removes every pending entry that matches by SameText; no line is sent.
    std::erase_if(pending, [&](const std::string& u) { return platform::SameText(u, p.data); });
}

// "PROFILE <s> <key>:".
void DemoServer::onProfile(Session& s, const Packet& p)
{
    const auto& profile = findAccount(s.user)->data.profile;
    const auto it = profile.find(p.param(0));
    // A missing key gets empty data.
    send(s, "PROFILE", p.param(0), it == profile.end() ? std::string() : it->second);
}

// "SETPROFILE <s> <key>:<escaped value>".
void DemoServer::onSetProfile(Session& s, const Packet& p)
{
    // Always succeeds, creating the key or overwriting it.
    findAccount(s.user)->data.profile[p.param(0)] = p.data;
    send(s, "SETPROFILE", p.param(0) + " 1", p.data);
}

} // namespace testsupport
