#pragma once
// The demo's avatar server: it keeps the avatars its users upload, in memory, and serves them
// to every signed-in user who asks, so "Change My Avatar" can be tried by hand.
//
// Each transfer is a connection of its own. It signs in with "AUTH b <user>:<digest>", the
// digest made from the challenge of the user's IM connection (the IM server checks it). Then:
//  - download: "GETAV 0 <nick>:<md5 of the cached copy>" is answered "GETAV <s> <nick> <size>:1"
//    and the picture follows in pieces, each sent once the client has acknowledged all bytes so
//    far (it writes the running total as a line); the connection is closed after the last one.
//    A cached copy that is current gets "...:-1", a nick with no avatar "...:0".
//  - upload: "PUTAV 0 <md5>:<size>" is answered "PUTAV <s> <chunk>:1" and offset lines ask for
//    the picture chunk by chunk; when it is complete and its MD5 matches it becomes the user's
//    avatar, and the connection is closed.
// Anything else, a refused sign-in, or a size outside 1..MaxAvatarBytes closes the connection.
//
// A development aid and a test peer; nothing is stored on disk.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class DemoAvatarServer : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t MaxAvatarBytes = 1024 * 1024;
    static constexpr std::size_t PieceSize = 4096;
    static constexpr std::size_t MaxLine = 1024;

    // Whether digest signs user in (the IM server knows the user's challenge).
    using SignInCheck = std::function<bool(const std::string& user, const std::string& digest)>;

    explicit DemoAvatarServer(SignInCheck checkSignIn, QObject* parent = nullptr);
    ~DemoAvatarServer() override;

    // Listens on 127.0.0.1 (port 0: a free port). False when the port cannot be had.
    bool listen(int port = 0);
    int port() const { return m_port; }

    // The avatars kept, by user name in lower case (JPEG bytes).
    const std::map<std::string, std::string>& avatars() const { return m_avatars; }
    void setAvatar(const std::string& user, std::string jpeg);

signals:
    // Every line received and sent, as "<-- line" and "--> line", and the transfers' ends.
    void traffic(const QString& line);

private:
    struct Connection {
        enum class State { SigningIn, Ready, Sending, Receiving, Done };
        QTcpSocket* socket = nullptr;
        State state = State::SigningIn;
        std::string buffer;
        std::string user;
        int session = 0;
        // Sending: the picture and how much of it has gone out; Receiving: what is expected.
        std::string data;
        std::size_t sent = 0;
        std::size_t size = 0;
        std::string md5;
    };

    void accepted();
    void readFrom(Connection& c);
    void closed(QTcpSocket* socket);
    void line(Connection& c, const std::string& text);
    void reply(Connection& c, const std::string& text);
    void finish(Connection& c, const std::string& why);
    void signIn(Connection& c, const std::string& text);
    void getAvatar(Connection& c, const std::string& text);
    void acknowledged(Connection& c, const std::string& text);
    void putAvatar(Connection& c, const std::string& text);
    void received(Connection& c);

    SignInCheck m_checkSignIn;
    QTcpServer* m_server;
    int m_port = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::map<std::string, std::string> m_avatars;
};

} // namespace testsupport
