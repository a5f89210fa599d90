// Conferences of the demo server: started from a private conversation, joined by invitation,
// with messages and notices to every other member.
#include "support/demo_server.h"

#include <algorithm>

#include "platform/text.h"

namespace testsupport {

namespace {

constexpr std::size_t MaxConferences = 1000;

// Matches names with platform::SameText rather than ==, the same comparison every membership and
// invitation check in this file relies on.
bool contains(const std::vector<std::string>& users, const std::string& user)
{
    return std::any_of(users.begin(), users.end(), [&](const std::string& u) { return platform::SameText(u, user); });
}

void remove(std::vector<std::string>& users, const std::string& user)
{
    // Erases every matching entry, not only the first, so a name listed twice is gone completely.
    std::erase_if(users, [&](const std::string& u) { return platform::SameText(u, user); });
}

} // namespace

DemoServer::Conference* DemoServer::findConference(const std::string& id)
{
    const auto it = m_conferences.find(id);
    // The pointer stays usable only until that entry is erased, which leave does when no people
    // remain.
    return it == m_conferences.end() ? nullptr : &it->second;
}

bool DemoServer::isMember(const Conference& conference, const std::string& user)
{
    return contains(conference.members, user);
}

// Invites a signed-in account that is not a member yet: it gets "INVF <s> <inviter>:<id>".
bool DemoServer::invite(Session& s, Conference& conference, const std::string& user)
{
    const Account* a = findAccount(user);
    // Refuses unknown accounts, accounts with no open session and existing members; the account's
    // own spelling of the name is what gets stored and sent.
    if (!a || sessionsOf(a->data.user).empty() || isMember(conference, a->data.user))
        return false;
    // A repeated invitation adds no second entry, but INVF is still sent again.
    if (!contains(conference.invited, a->data.user))
        conference.invited.push_back(a->data.user);
    sendToAccount(a->data.user, "INVF", s.user, conference.id);
    return true;
}

// The others are told; a conference with nobody but bots left ends.
void DemoServer::leave(Conference& conference, const std::string& user)
{
    const Account* a = findAccount(user);
    const std::string name = a ? a->data.user : user;
    // The stored spelling is removed when the account is known, so the caller's spelling of the
    // name does not matter.
    remove(conference.members, name);
    for (const std::string& member : conference.members)
        sendToAccount(member, "NOTIFY", "#" + conference.id + " " + name, "24 " + name);
    // Only members with an existing, non-bot account count as people; members with no account
    // count as nobody.
    const bool people = std::any_of(conference.members.begin(), conference.members.end(), [&](const std::string& m) {
        const Account* member = findAccount(m);
        return member && !member->data.bot;
    });
    if (!people) {
        // The id is copied first because conference.id lives inside the entry being erased; after
        // this, the conference reference dangles and callers must not touch it.
        const std::string id = conference.id;
        m_conferences.erase(id);
    }
}

// "INITCONF <s>:<partner>": a new conference with the starter in it and the partner invited.
void DemoServer::onInitConf(Session& s, const Packet& p)
{
    const std::string& partner = p.data;
    // Refuses malformed partner names and a conference with oneself.
    if (!validName(partner) || platform::SameText(partner, s.user))
        return note("INITCONF with " + partner + " refused");
    // MaxConferences (1000) bounds the map; the id counter is not advanced on refusal.
    if (m_conferences.size() >= MaxConferences)
        return note("INITCONF refused: too many conferences");
    // With m_lastConference at 4, the new id is the prefix followed by "5".
    const std::string id = m_conferencePrefix + std::to_string(++m_lastConference);
    Conference& conference = m_conferences[id];
    conference.id = id;
    conference.members.push_back(s.user);
    // The id goes to the starter before the invitation is tried, so a failed invitation can be
    // reported for that id with "0"; the conference then keeps the starter alone.
    send(s, "INITCONF", partner, id);
    if (!invite(s, conference, partner))
        send(s, "INVITECONF", id + " " + partner, "0");
}

// "INVITECONF <s> <id>:<user>".
void DemoServer::onInviteConf(Session& s, const Packet& p)
{
    const std::string id = p.param(0);
    const std::string& user = p.data;
    if (!validName(id) || !validName(user))
        return note("INVITECONF with a malformed conference or user ignored");
    Conference* conference = findConference(id);
    // Short-circuiting means invite runs only for an existing conference whose sender is a member.
    const bool ok = conference && isMember(*conference, s.user) && invite(s, *conference, user);
    send(s, "INVITECONF", id + " " + user, ok ? "1" : "0");
    if (!ok)
        return;
    // invite succeeded, so the account exists; its own spelling goes into the "21" notice.
    const std::string invited = findAccount(user)->data.user;
    for (const std::string& member : conference->members)
        if (!platform::SameText(member, s.user))
            sendToAccount(member, "NOTIFY", "#" + id + " " + s.user, "21 " + invited);
}

// "CONFCHATTERS <s>:<id>", for members and invited users.
void DemoServer::onConfChatters(Session& s, const Packet& p)
{
    const std::string& id = p.data;
    const Conference* conference = validName(id) ? findConference(id) : nullptr;
    // Invited users may also see the member list before joining.
    if (!conference || !(isMember(*conference, s.user) || contains(conference->invited, s.user)))
        return note("CONFCHATTERS for " + id + " not answered: no such conference for " + s.user);
    std::string members;
    for (const std::string& m : conference->members)
        members += (members.empty() ? "" : " ") + m;
    send(s, "CONFCHATTERS", "1 " + id, members);
}

// "JOINCONF <s> <inviter>:<id>".
void DemoServer::onJoinConf(Session& s, const Packet& p)
{
    const std::string& id = p.data;
    if (!validName(id))
        return note("JOINCONF with a malformed conference ignored");
    Conference* conference = findConference(id);
    const bool ok = conference && (isMember(*conference, s.user) || contains(conference->invited, s.user));
    std::string inviter = p.param(0);
    if (!validName(inviter))
        inviter = conference && !conference->members.empty() ? conference->members.front() : id;
    send(s, "JOINCONF", id + " " + inviter, ok ? "1" : "0");
    // When ok is false the check stops before dereferencing a missing conference; a member joining
    // again gets "1" but causes no notice.
    if (!ok || isMember(*conference, s.user))
        return;
    remove(conference->invited, s.user);
    // Members are told before the joiner is added, so the joiner gets no "23" about itself.
    for (const std::string& member : conference->members)
        sendToAccount(member, "NOTIFY", "#" + id + " " + s.user, "23");
    conference->members.push_back(s.user);
}

// "LEAVECONF <s>:<id>": a member leaves; an invited user gives the invitation back (refuses it),
// and the members are told as of one who left.
void DemoServer::onLeaveConf(Session& s, const Packet& p)
{
    Conference* conference = findConference(p.data);
    if (!conference)
        return;
    if (isMember(*conference, s.user)) {
        // The invitation is cleared before leave, which may erase the whole conference.
        remove(conference->invited, s.user);
        leave(*conference, s.user);
    } else if (contains(conference->invited, s.user)) {
        remove(conference->invited, s.user);
        for (const std::string& member : conference->members)
            sendToAccount(member, "NOTIFY", "#" + conference->id + " " + s.user, "24 " + s.user);
    }
}

// "SENDIM <s> #<id>:<markup>" from a member.
void DemoServer::conferenceMessage(Session& s, const Packet& p)
{
    // onSendIm routes here only when the target starts with '#', which substr(1) drops.
    const std::string id = p.param(0).substr(1);
    const Conference* conference = findConference(id);
    if (!conference || !isMember(*conference, s.user))
        return note("message to #" + id + " dropped: " + s.user + " is no member");
    for (const std::string& member : conference->members)
        if (!platform::SameText(member, s.user))
            sendToAccount(member, "SENDIM", "#" + id + " " + s.user, p.data);
}

// "NOTIFY <s> #<id>:<code>" from a member; the join, leave and invitation notices are the
// server's own.
void DemoServer::conferenceNotice(Session& s, const Packet& p)
{
    const std::string id = p.param(0).substr(1);
    const Conference* conference = findConference(id);
    // The code is the text before the first space, or all of it: "21 bob" gives "21".
    const std::string code = p.data.substr(0, p.data.find(' '));
    // Codes 21, 23 and 24 are sent only by the server, so members cannot fake invitation, join or
    // leave notices.
    if (!conference || !isMember(*conference, s.user) || code == "21" || code == "23" || code == "24")
        return note("notice to #" + id + " dropped");
    for (const std::string& member : conference->members)
        if (!platform::SameText(member, s.user))
            sendToAccount(member, "NOTIFY", "#" + id + " " + s.user, p.data);
}

} // namespace testsupport
