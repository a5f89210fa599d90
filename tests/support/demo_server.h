#pragma once
// A relay IM server for trying the client by hand and for tests with several clients: it
// answers the clients' lines in whatever order they come, from a rule table of command words,
// for accounts held in memory, and carries lines from one signed-in account to another.
//
// Accounts. Each has a password, groups of contacts, pending buddy requests, profile fields
// and its own status text. The sign-in is checked as the client computes it (the challenge
// digest over the MD5 text of the password); a wrong user or password is refused with
// "AUTH <s> 0:". The roster is served through CONTACTC, GROUPC, QGROUPS, QCONTACTS and
// PNDBUDDY; the contact-list and profile commands change the account and answer with success,
// so the change is still there after the next sign-in. A contact that is an account of this
// server shows that account's live presence (online, status text only while online); any
// other contact shows the fields it was given. Several connections may sign in to one account;
// lines for the account go to each of them. Lines of unknown commands are ignored.
//
// Wire reference. Every line is "COMMAND <session> [params]:data" + CR LF; <s> below is the
// server's session token ("s1", "s2", ... counted per connection). "->" is what the server
// sends to whom; A and B are signed-in accounts, names as the accounts spell them.
//
// Presence
//   AGENT <s> <capabilities> <host> <port>:<text>    marks the session present; a capability
//       number with 64 set and a port other than 0 means it accepts direct connections.
//   STATUS <s> 1:<text> / STATUS <s> 0:              visible with that status text / appearing
//       offline to everybody; also marks the session present.
//   AUTH 0 <user> 0:<digest>                          signs in appearing offline.
//   STEALTH <s> <user>:1|0                            appear offline to that contact or not.
//   -> each signed-in account that lists A, whenever what it may see of A changes:
//       QSTATUS <s> A 1:<status text>      (A present, not appearing offline, not stealthy)
//       QSTATUS <s> A 0:                   (otherwise; also when A's last connection closes)
//   QSTATUS <s>:<user>  -> the asker: QSTATUS <s> <user> 1:<status> or 0: (a contact that is
//       no account: its own online flag and status text).
//   ADDBUDDY of an account that is online to the adder is followed by its QSTATUS ... 1:.
//
// Private lines
//   SENDIM <s> B:<markup>   -> B: SENDIM <s> A:<markup>
//   NOTIFY <s> B:<code>     -> B: NOTIFY <s> A:<code>
//   A message to an account with no connection is kept (at most MaxOfflineMessages) and
//   delivered as SENDIM <s> A <taken>:<markup> (<taken> the UTC time the server took it,
//   "yyyymmddThhmmssZ"), in order, at its next sign-in right after the roster load ends (the PNDBUDDY
//   answer; with no contacts, the GROUPC answer or the last QGROUPS answer). A notice to it is
//   dropped. A message or notice to a user that is no account is dropped; a contact of the
//   sender that is no account but online answers a message with the same text.
//
// Conferences (identifiers "conf1", "conf2", ..., or another prefix: setConferencePrefix; the
// clients key them as "#" + identifier)
//   INITCONF <s>:B           -> A: INITCONF <s> B:<id>      A is the first member; B is
//                                invited as by INVITECONF (its answer is sent to A only when
//                                B cannot be invited: INVITECONF <s> <id> B:0).
//   INVITECONF <s> <id>:C    (A a member, C signed in and not a member)
//                            -> A: INVITECONF <s> <id> C:1 (else ...:0)
//                            -> C: INVF <s> A:<id>
//                            -> the other members: NOTIFY <s> #<id> A:21 C
//   CONFCHATTERS <s>:<id>    (a member or an invited user; anyone else gets no answer)
//                            -> CONFCHATTERS <s> 1 <id>:<member> <member> ...  (join order)
//   JOINCONF <s> <inviter>:<id>  (an invited user or a member)
//                            -> JOINCONF <s> <id> <inviter>:1 (else ...:0); the inviter is
//                                the header the client shows ("Conference - alice")
//                            -> the other members: NOTIFY <s> #<id> B:23
//   LEAVECONF <s>:<id>       -> the other members: NOTIFY <s> #<id> B:24 B
//                                (also when B's last connection closes; a conference with no
//                                member but bots left is gone); from an invited user B (who
//                                refused): the invitation is gone and the members are told
//                                the same way
//   SENDIM <s> #<id>:<markup> (a member) -> the other members: SENDIM <s> #<id> A:<markup>
//   NOTIFY <s> #<id>:<code>  (a member; not 21, 23, 24) -> the other members:
//                                NOTIFY <s> #<id> A:<code>
//
// Direct links. Host and port of a side come from its AGENT line; a side that accepts no
// direct connections (or sent no AGENT) has host "0" and port "0". The host is the address its
// connection to this server comes from when that is a loopback address (the server listens on
// the loopback only, so every peer is on this machine), else the AGENT's address;
// setAnnouncedPeerHosts(true) always takes the AGENT's address.
//   File offers (<name> escaped as the sender escaped it, <sig> the MD5 text):
//   SENDFILE <s> B <name> <size> <block>:<sig>
//                            -> A: SENDFILE <s> B <key> <name>:<sig>
//                            -> B: GETFILE <s> A <hostA> <portA> <key> <name> <size> <block>:<sig>
//       B not signed in or no account, or neither side accepts direct connections:
//                            -> A: DENYFILE <s> B 1 <name>:<sig>  (no key, no offer)
//   ACCEPTFILE <s> A <flag> <name>:<sig>  from B:
//       flag 0 and A accepts direct connections (B fetches with GETFILE on A's listener):
//                            -> A: ACCEPTFILE <s> B 0 0 <name>:<sig>
//       otherwise, when B accepts direct connections (A pushes with PUTFILE):
//                            -> A: ACCEPTFILE <s> B <hostB> <portB> <name>:<sig>
//       otherwise            -> A: DENYFILE <s> B 1 <name>:<sig>
//                            -> B: P2PFERROR <s> A 0 <name>:<sig>
//       no such offer        -> B: P2PFERROR <s> A 0 <name>:<sig>
//   DENYFILE <s> A <flag> <name>:<sig>  from B -> A: DENYFILE <s> B <flag> <name>:<sig>
//   P2PFERROR <s> B 0 <name>:<sig>      from A -> B: P2PFERROR <s> A 0 <name>:<sig>
//   Voice:
//   SENDVOICE <s> B <count> <length>:<format>
//                            -> A: SENDVOICE <s> B <key>:<format>
//                            -> B: GETVOICE <s> A <hostA> <portA> <key> <count> <length>:<format>
//       B not signed in or no account -> A: DENYVOICE <s> B:
//       neither side accepts direct connections -> A: P2PVERROR <s> B:
//   ACCEPTVOICE <s> A <flag>:  from B:
//       the first answer, A accepts direct connections (B connects to A with GETVOICE):
//                            -> A: ACCEPTVOICE <s> B 0 0:
//       otherwise (a repeated answer: B could not reach A), B accepts direct connections:
//                            -> A: ACCEPTVOICE <s> B <hostB> <portB>:
//       otherwise            -> A and B: P2PVERROR <s> <the other>:
//   DENYVOICE <s> A:  from B -> A: DENYVOICE <s> B:
//   P2PVERROR <s> B:  from A -> B: P2PVERROR <s> A:
//   Keys are random hexadecimal texts (setKeyMaker for tests). Offers and invitations end with
//   a refusal, an error, or when a side's last connection closes.
//
// The bot. An account marked `bot` (sampleAccounts' "Bobby") is always online while the bot
// runs; it speaks the same lines through a connection of its own inside the server (DemoBot:
// it answers messages backwards, joins conferences it is invited to, refuses files and voice).
// Nobody signs in as a bot account over the wire.
//
// Names of accounts and contacts are compared without regard to case; lines to others carry
// the account's own spelling, answers to the asker the spelling it used.
//
// It is a development aid and a test peer, not a server: nothing is stored on disk.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class DemoBot;

struct DemoContact {
    std::string user;
    std::string displayName; // empty: the client shows the user name
    std::string status;      // status text (plain); for an account, its own text is shown
    bool online = false;     // for an account, its presence is shown
    bool invisible = false;  // the account appears offline to this contact
    std::map<std::string, std::string> details; // BUDDY / SETBUDDY fields, escaped as on the wire
};

struct DemoGroup {
    std::string name; // plain text ("Work mates")
    std::vector<DemoContact> contacts;
};

struct DemoAccount {
    std::string user;
    std::string password;
    std::vector<DemoGroup> groups;
    std::vector<std::string> pending;               // users asking to add this account
    std::map<std::string, std::string> profile;     // PROFILE / SETPROFILE fields, escaped
    std::string status = "Available";               // shown to others while online
    bool bot = false; // answered by the server's bot, always online; cannot sign in

    // alice / secret: "Friends" and "Work mates", online, offline and invisible contacts with
    // status texts, one pending request (from "grace").
    static DemoAccount sample();

    int contactCount() const;
    DemoGroup* findGroup(const std::string& name);
    DemoContact* findContact(const std::string& user, DemoGroup** group = nullptr);
    const DemoContact* findContact(const std::string& user) const;
};

// One line cut as the client cuts it: command, blank, session, [blank, params], colon, data.
// "CHALLENGE 0:" and "GROUPC s3:" carry a session and no params.
struct DemoPacket {
    std::string command;
    std::string session;
    std::vector<std::string> params;
    std::string data;

    static DemoPacket parse(const std::string& line);
    std::string param(std::size_t i) const { return i < params.size() ? params[i] : std::string(); }
};

// The server's wire helpers (bytes 0x00..0x33 and nothing else become %XX).
std::string demoEscape(const std::string& text);
std::string demoUnescape(const std::string& text);
// The sign-in digest the client sends for a password and a challenge: SHA-1 over the MD5 text
// of the password followed by the MD5 text of the challenge, each SHA-1 word in lower-case
// hexadecimal without leading zeros.
std::string demoSignInDigest(const std::string& password, const std::string& challenge);

class DemoServer : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxOfflineMessages = 100;
    static constexpr std::size_t MaxRecordedLines = 10000; // per account and direction

    // One account, as a server for a single client.
    explicit DemoServer(DemoAccount account, QObject* parent = nullptr);
    explicit DemoServer(std::vector<DemoAccount> accounts, QObject* parent = nullptr);
    ~DemoServer() override;

    // alice, bob and carol (password "secret" each), each listing the others and the bot
    // "Bobby"; alice also has the contacts of DemoAccount::sample().
    static std::vector<DemoAccount> sampleAccounts();

    // Listens on 127.0.0.1 (port 0: a free port). False when the port cannot be had.
    bool listen(int port = 0);
    int port() const { return m_port; }
    std::string errorText() const;

    // False when an account of that name (compared without regard to case) exists.
    bool addAccount(DemoAccount account);
    // The account as it stands now (changed by the clients' commands); null when none.
    const DemoAccount* account(const std::string& user) const;
    // Connected sockets (the bot's inner connection not counted).
    int connectionCount() const;
    // An account with a connection that sent AGENT or STATUS (the bot while it runs).
    bool isPresent(const std::string& user) const;

    // Fixes the challenge text (tests); empty: a random one per connection.
    void setChallenge(std::string challenge) { m_fixedChallenge = std::move(challenge); }
    // The avatar server "QBIN" names (on 127.0.0.1); 0: "QBIN" is not answered.
    void setAvatarPort(int port) { m_avatarPort = port; }
    // Whether a signed-in connection of user has the challenge that digest answers (the
    // avatar server's sign-in check).
    bool signInMatches(const std::string& user, const std::string& digest) const;
    // Transfer and voice keys; by default random hexadecimal texts.
    void setKeyMaker(std::function<std::string()> makeKey);
    // Hands out the AGENT's address even for connections from the loopback.
    void setAnnouncedPeerHosts(bool announced) { m_announcedHosts = announced; }
    // New conferences are named prefix + a number (bytes as given, "conf" by default).
    void setConferencePrefix(std::string prefix) { m_conferencePrefix = std::move(prefix); }
    // Names port (on 127.0.0.1) as user's peer-to-peer listener instead of the one its client
    // gives, so that a test can put a relay in between (set before the client signs in).
    void setPeerPortOf(const std::string& user, int port) { m_peerPorts[user] = port; }
    // The first answer to a voice invitation also names the invited side's listener to the
    // inviter (when both listen), so that both sides connect to each other at once.
    void setVoiceBothDial(bool both) { m_voiceBothDial = both; }
    // Relays file offers with this block size instead of the sender's (empty: the sender's).
    void setOfferedBlockSize(std::string blockSize) { m_offeredBlockSize = std::move(blockSize); }
    // Starts or stops the bot of every bot account (on by default). Stopped, a bot account is
    // offline: messages to it are kept.
    void setBotEnabled(bool enabled);
    // The bot's pauses: before it starts "typing", and while it types (0.3 s and 0.6 s).
    void setBotDelays(std::chrono::milliseconds read, std::chrono::milliseconds typing);

    // The lines each account's connections sent to the server and got from it, session tokens
    // included, oldest first (the last MaxRecordedLines of each).
    std::vector<std::string> linesFrom(const std::string& user) const;
    std::vector<std::string> linesTo(const std::string& user) const;

signals:
    // Every line received and sent, as "<-- line" and "--> line", after the sign-in with the
    // account in brackets first ("[alice] --> SENDIM s4 bob:...").
    void traffic(const QString& line);

private:
    using Packet = DemoPacket;
    struct Session {
        QTcpSocket* socket = nullptr; // null: a bot's inner connection
        DemoBot* bot = nullptr;
        std::string buffer;
        std::string challenge;
        std::string user;             // the account, once signed in
        bool signedIn = false;
        bool present = false;         // AGENT or STATUS received
        bool rosterLoaded = false;
        bool closed = false;
        int session = 0;
        std::string peerHost = "0";   // from AGENT: where its listener is, "0" none
        std::string peerPort = "0";
    };
    struct Account {
        DemoAccount data;
        bool appearOffline = false;
        struct KeptMessage {
            std::string from;
            std::string markup;
            std::string taken; // when the server took it: "yyyymmddThhmmssZ" (UTC)
        };
        std::deque<KeptMessage> offline;
        std::deque<std::string> from, to;
    };
    struct Conference {
        std::string id;
        std::vector<std::string> members; // join order
        std::vector<std::string> invited;
    };
    struct FileOffer {
        std::string key, from, to, name, signature, size, blockSize;
    };
    struct VoiceInvitation {
        std::string key, from, to;
        int answers = 0;
    };
    // What one account may see of another: shown online, and the status text.
    struct Seen {
        bool online = false;
        std::string status;
        bool operator==(const Seen&) const = default;
    };
    using Rule = void (DemoServer::*)(Session&, const Packet&);

    // Connections (demo_server.cpp).
    static bool validName(const std::string& name);
    void accepted();
    void readFrom(Session& session);
    void closed(QTcpSocket* socket);
    void removeSession(Session& session);
    void handle(Session& session, const std::string& line);
    void send(Session& session, const std::string& command, const std::string& params, const std::string& data);
    Account* findAccount(const std::string& user);
    const Account* findAccount(const std::string& user) const;
    std::vector<Session*> sessionsOf(const std::string& user, bool signedInOnly = true);
    // Sends to every signed-in connection of the account; false when it has none.
    bool sendToAccount(const std::string& user, const std::string& command, const std::string& params,
                       const std::string& data);
    void record(std::deque<std::string>& lines, const std::string& line);
    // "*** " + text in the traffic: what the server did not carry out, and why.
    void note(const std::string& text);
    std::string makeKey();
    void startBot(Account& account);
    void stopBot(const std::string& user);

    // Sign-in, roster, contact list and profile (demo_server.cpp).
    void onChallenge(Session& s, const Packet& p);
    void onAuth(Session& s, const Packet& p);
    void onAgent(Session& s, const Packet& p);
    void onQBin(Session& s, const Packet& p);
    void onContactC(Session& s, const Packet& p);
    void onGroupC(Session& s, const Packet& p);
    void onQGroups(Session& s, const Packet& p);
    void onQContacts(Session& s, const Packet& p);
    void onPndBuddy(Session& s, const Packet& p);
    void onAddGroup(Session& s, const Packet& p);
    void onDelGroup(Session& s, const Packet& p);
    void onRnGroup(Session& s, const Packet& p);
    void onChGroup(Session& s, const Packet& p);
    void onAddBuddy(Session& s, const Packet& p);
    void onDelBuddy(Session& s, const Packet& p);
    void onSetBuddy(Session& s, const Packet& p);
    void onBuddy(Session& s, const Packet& p);
    void onAnswerBuddy(Session& s, const Packet& p);
    void onProfile(Session& s, const Packet& p);
    void onSetProfile(Session& s, const Packet& p);

    // Presence and private lines (demo_server_relay.cpp).
    Seen seen(const std::string& viewer, const std::string& user) const;
    bool lists(const std::string& viewer, const std::string& user) const;
    bool online(const std::string& user) const;
    // Runs change, then tells every signed-in account that lists user what changed for it.
    void changePresence(const std::string& user, const std::function<void()>& change);
    void tellPresence(const std::string& viewer, const std::string& user);
    void rosterLoaded(Session& s);
    void accountGone(const std::string& user);
    void onQStatus(Session& s, const Packet& p);
    void onStatus(Session& s, const Packet& p);
    void onStealth(Session& s, const Packet& p);
    void onSendIm(Session& s, const Packet& p);
    void onNotify(Session& s, const Packet& p);

    // Conferences (demo_server_conference.cpp).
    Conference* findConference(const std::string& id);
    static bool isMember(const Conference& conference, const std::string& user);
    bool invite(Session& s, Conference& conference, const std::string& user);
    void leave(Conference& conference, const std::string& user);
    void onInitConf(Session& s, const Packet& p);
    void onInviteConf(Session& s, const Packet& p);
    void onConfChatters(Session& s, const Packet& p);
    void onJoinConf(Session& s, const Packet& p);
    void onLeaveConf(Session& s, const Packet& p);
    void conferenceMessage(Session& s, const Packet& p);
    void conferenceNotice(Session& s, const Packet& p);

    // File offers and voice invitations (demo_server_peers.cpp).
    bool acceptsPeers(const std::string& user, std::string* host = nullptr, std::string* port = nullptr);
    void onSendFile(Session& s, const Packet& p);
    void onAcceptFile(Session& s, const Packet& p);
    void onDenyFile(Session& s, const Packet& p);
    void onP2PFError(Session& s, const Packet& p);
    void onSendVoice(Session& s, const Packet& p);
    void onAcceptVoice(Session& s, const Packet& p);
    void onDenyVoice(Session& s, const Packet& p);
    void onP2PVError(Session& s, const Packet& p);
    FileOffer* findOffer(const std::string& from, const std::string& to, const std::string& name,
                         const std::string& signature);
    VoiceInvitation* findInvitation(const std::string& a, const std::string& b);
    void dropPeerState(const std::string& user);

    std::vector<std::unique_ptr<Account>> m_accounts;
    QTcpServer* m_server;
    int m_port = 0;
    std::string m_fixedChallenge;
    int m_avatarPort = 0;
    std::function<std::string()> m_makeKey;
    bool m_announcedHosts = false;
    std::map<std::string, int> m_peerPorts;
    bool m_voiceBothDial = false;
    std::string m_offeredBlockSize;
    bool m_botEnabled = true;
    std::chrono::milliseconds m_botRead{300};
    std::chrono::milliseconds m_botTyping{600};
    std::vector<std::unique_ptr<Session>> m_sessions;
    std::map<std::string, Rule> m_rules;
    std::map<std::string, Conference> m_conferences;
    int m_lastConference = 0;
    std::string m_conferencePrefix = "conf";
    std::vector<FileOffer> m_offers;
    std::vector<VoiceInvitation> m_invitations;
};

} // namespace testsupport
