// Presence and private lines of the demo server: who is shown online to whom, and the relay of
// messages and notices between accounts, with messages kept for accounts not signed in.
#include "support/demo_server.h"

#include <QDateTime>
#include <QString>

#include "platform/text.h"

namespace testsupport {

bool DemoServer::online(const std::string& user) const
{
    for (const auto& s : m_sessions)
        if (s->signedIn && s->present && platform::SameText(s->user, user))
            return true;
    return false;
}

bool DemoServer::lists(const std::string& viewer, const std::string& user) const
{
    const Account* a = findAccount(viewer);
    return a && a->data.findContact(user);
}

// Online to a viewer: present, not appearing offline to everybody, nor to the viewer alone.
DemoServer::Seen DemoServer::seen(const std::string& viewer, const std::string& user) const
{
    const Account* a = findAccount(user);
    if (!a || !online(user) || a->appearOffline)
        return {};
    if (const DemoContact* c = a->data.findContact(viewer); c && c->invisible)
        return {};
    return {true, a->data.status};
}

void DemoServer::changePresence(const std::string& user, const std::function<void()>& change)
{
    const auto viewers = [&] {
        std::vector<std::string> found;
        for (const auto& a : m_accounts) {
            const std::string& viewer = a->data.user;
            if (!platform::SameText(viewer, user) && lists(viewer, user) && !sessionsOf(viewer).empty())
                found.push_back(viewer);
        }
        return found;
    };
    std::map<std::string, Seen> before;
    for (const std::string& viewer : viewers())
        before[viewer] = seen(viewer, user);
    change();
    for (const std::string& viewer : viewers()) {
        const auto it = before.find(viewer);
        if (seen(viewer, user) != (it == before.end() ? Seen{} : it->second))
            tellPresence(viewer, user);
    }
}

void DemoServer::tellPresence(const std::string& viewer, const std::string& user)
{
    const Account* a = findAccount(user);
    if (!a)
        return;
    const Seen shown = seen(viewer, user);
    sendToAccount(viewer, "QSTATUS", a->data.user + (shown.online ? " 1" : " 0"), shown.online ? shown.status : "");
}

// The roster is loaded: the messages kept for the account follow, oldest first.
void DemoServer::rosterLoaded(Session& s)
{
    if (s.rosterLoaded)
        return;
    s.rosterLoaded = true;
    Account* a = findAccount(s.user);
    while (a && !a->offline.empty()) {
        const Account::KeptMessage kept = a->offline.front();
        a->offline.pop_front();
        send(s, "SENDIM", kept.from + " " + kept.taken, kept.markup);
    }
}

// The account's last connection has closed.
void DemoServer::accountGone(const std::string& user)
{
    std::vector<std::string> ids;
    for (const auto& [id, conference] : m_conferences)
        ids.push_back(id);
    for (const std::string& id : ids) {
        Conference* c = findConference(id);
        if (!c)
            continue;
        std::erase_if(c->invited, [&](const std::string& u) { return platform::SameText(u, user); });
        if (isMember(*c, user))
            leave(*c, user);
    }
    dropPeerState(user);
}

// "QSTATUS <s>:<user>".
void DemoServer::onQStatus(Session& s, const Packet& p)
{
    const std::string& user = p.data;
    if (!validName(user))
        return;
    if (const Account* a = findAccount(user)) {
        const Seen shown = seen(s.user, user);
        send(s, "QSTATUS", a->data.user + (shown.online ? " 1" : " 0"), shown.online ? shown.status : "");
    } else if (const DemoContact* c = findAccount(s.user)->data.findContact(user)) {
        send(s, "QSTATUS", c->user + (c->online ? " 1" : " 0"), c->status);
    } else {
        send(s, "QSTATUS", user + " 0", "");
    }
}

// "STATUS <s> 1:<text>" visible with that text, "STATUS <s> 0:" appearing offline. The client
// reads no answer.
void DemoServer::onStatus(Session& s, const Packet& p)
{
    Account* a = findAccount(s.user);
    const bool visible = p.param(0) != "0";
    changePresence(s.user, [&] {
        s.present = true;
        a->appearOffline = !visible;
        if (visible)
            a->data.status = p.data;
    });
}

// "STEALTH <s> <user>:1|0": appear offline to that contact, or not.
void DemoServer::onStealth(Session& s, const Packet& p)
{
    if (DemoContact* contact = findAccount(s.user)->data.findContact(p.param(0)))
        changePresence(s.user, [&] { contact->invisible = p.data == "1"; });
    send(s, "STEALTH", p.param(0), p.data);
}

// "SENDIM <s> <to>:<markup>".
void DemoServer::onSendIm(Session& s, const Packet& p)
{
    const std::string to = p.param(0);
    if (!to.empty() && to[0] == '#') {
        conferenceMessage(s, p);
        return;
    }
    if (Account* a = findAccount(to)) {
        if (sendToAccount(a->data.user, "SENDIM", s.user, p.data))
            return;
        if (a->offline.size() < MaxOfflineMessages)
            a->offline.push_back(
                {s.user, p.data, QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString()});
        else
            note("no room for more messages to " + a->data.user + "; dropped");
        return;
    }
    // A contact that is no account but shown online answers with the same text.
    const DemoContact* contact = findAccount(s.user)->data.findContact(to);
    if (contact && contact->online)
        send(s, "SENDIM", contact->user, p.data);
    else
        note("message to " + to + " dropped: no such user online");
}

// "NOTIFY <s> <to>:<code>".
void DemoServer::onNotify(Session& s, const Packet& p)
{
    const std::string to = p.param(0);
    if (!to.empty() && to[0] == '#') {
        conferenceNotice(s, p);
        return;
    }
    const Account* a = findAccount(to);
    if (!a || !sendToAccount(a->data.user, "NOTIFY", s.user, p.data))
        note("notice to " + to + " dropped: not signed in");
}

} // namespace testsupport
