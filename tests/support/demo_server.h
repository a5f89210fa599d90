#pragma once
// An IM server for trying the client by hand: it answers the client's lines in whatever order
// they come, from a rule table of command words, for one small account held in memory.
//
// The sign-in is checked as the client computes it (the challenge digest over the MD5 text of
// the password); a wrong user or password is refused with "AUTH <s> 0:". The roster (groups,
// contacts with presence, status texts and invisible flags, pending buddy requests) is served
// through CONTACTC, GROUPC, QGROUPS, QCONTACTS and PNDBUDDY; the contact-list and profile
// commands change the account and answer with success, so the change is still there after the
// next sign-in. Lines of unknown commands are ignored.
//
// It is a development aid and a test peer, not a server: one account, nothing stored on disk.

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

struct DemoContact {
    std::string user;
    std::string displayName; // empty: the client shows the user name
    std::string status;      // status text (plain)
    bool online = false;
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

    // alice / secret: "Friends" and "Work mates", online, offline and invisible contacts with
    // status texts, one pending request (from "grace").
    static DemoAccount sample();

    int contactCount() const;
    DemoGroup* findGroup(const std::string& name);
    DemoContact* findContact(const std::string& user, DemoGroup** group = nullptr);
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
    explicit DemoServer(DemoAccount account, QObject* parent = nullptr);
    ~DemoServer() override;

    // Listens on 127.0.0.1 (port 0: a free port). False when the port cannot be had.
    bool listen(int port = 0);
    int port() const { return m_port; }
    std::string errorText() const;

    const DemoAccount& account() const { return m_account; }
    int connectionCount() const { return static_cast<int>(m_clients.size()); }
    // Fixes the challenge text (tests); empty: a random one per connection.
    void setChallenge(std::string challenge) { m_fixedChallenge = std::move(challenge); }

signals:
    // Every line received and sent, as "<-- line" and "--> line".
    void traffic(const QString& line);

private:
    struct Packet {
        std::string command;
        std::string session;
        std::vector<std::string> params;
        std::string data;
        std::string param(std::size_t i) const { return i < params.size() ? params[i] : std::string(); }
    };
    struct Client {
        QTcpSocket* socket = nullptr;
        std::string buffer;
        std::string challenge;
        bool signedIn = false;
        int session = 0;
    };
    using Rule = void (DemoServer::*)(Client&, const Packet&);

    void accepted();
    void readFrom(Client& client);
    void closed(QTcpSocket* socket);
    void handle(Client& client, const std::string& line);
    void reply(Client& client, const std::string& command, const std::string& params, const std::string& data);
    static Packet parse(const std::string& line);

    void onChallenge(Client& c, const Packet& p);
    void onAuth(Client& c, const Packet& p);
    void onContactC(Client& c, const Packet& p);
    void onGroupC(Client& c, const Packet& p);
    void onQGroups(Client& c, const Packet& p);
    void onQContacts(Client& c, const Packet& p);
    void onPndBuddy(Client& c, const Packet& p);
    void onQStatus(Client& c, const Packet& p);
    void onStatus(Client& c, const Packet& p);
    void onAddGroup(Client& c, const Packet& p);
    void onDelGroup(Client& c, const Packet& p);
    void onRnGroup(Client& c, const Packet& p);
    void onChGroup(Client& c, const Packet& p);
    void onAddBuddy(Client& c, const Packet& p);
    void onDelBuddy(Client& c, const Packet& p);
    void onSetBuddy(Client& c, const Packet& p);
    void onBuddy(Client& c, const Packet& p);
    void onStealth(Client& c, const Packet& p);
    void onAnswerBuddy(Client& c, const Packet& p);
    void onProfile(Client& c, const Packet& p);
    void onSetProfile(Client& c, const Packet& p);
    void onSendIm(Client& c, const Packet& p);

    DemoAccount m_account;
    QTcpServer* m_server;
    int m_port = 0;
    std::string m_fixedChallenge;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::map<std::string, Rule> m_rules;
};

} // namespace testsupport
