#pragma once
// A scripted avatar server on loopback for tests.
//
// A script is a list of steps: send a line (or exact bytes, such as raw JPEG data), expect
// the next line the client writes (byte for byte), expect a number of raw bytes (an upload
// chunk), drop the connection, or stall (keep it open and answer nothing more). Connection i
// runs script i, or the last script when there are fewer; newScript() starts the script of
// the next connection. The server can also refuse connections (nothing listens on its port),
// drop every connection at once, or stall every connection.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class FakeAvatarServer : public QObject {
    Q_OBJECT
public:
    enum class Mode { Serve, Refuse, Drop, Stall };

    struct Connection {
        std::string received;             // every byte the client wrote, in order
        std::vector<std::string> lines;   // the lines taken by expect steps (without CR LF)
        std::vector<std::string> blocks;  // the raw blocks taken by expect-bytes steps
        std::size_t consumed = 0;         // bytes of received taken by steps
        std::size_t step = 0;             // next step of its script
        std::size_t script = 0;           // the script it runs
        bool stalled = false;
        bool closedByClient = false;
        bool closedByServer = false;
    };

    explicit FakeAvatarServer(QObject* parent = nullptr);
    ~FakeAvatarServer() override;

    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }

    // Script steps (chainable); they go to the script begun last.
    FakeAvatarServer& send(std::string line);     // line + CR LF
    FakeAvatarServer& sendRaw(std::string bytes); // bytes as given
    FakeAvatarServer& expect(std::string line);   // next client line, without its CR LF
    FakeAvatarServer& expectBytes(std::size_t count); // the next count bytes, whatever they are
    FakeAvatarServer& drop();
    FakeAvatarServer& stall();
    // Begins the script of the next connection.
    FakeAvatarServer& newScript();

    void setMode(Mode mode);
    // Writes bytes at once to connection index (-1: the latest), outside the script.
    void sendNow(const std::string& bytes, int index = -1);
    // Closes connection index (-1: the latest), outside the script.
    void closeConnection(int index = -1);

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    const Connection& connection(int index) const { return *m_connections.at(static_cast<std::size_t>(index)).record; }
    // The latest connection (an empty record when there is none).
    const Connection& last() const;
    // Every connection so far has run its script to the end (a stall counts as the end), and
    // there are at least count of them.
    bool scriptsDone(int count = 1) const;
    // Expect steps that did not match: "expected <a> got <b>".
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    struct Step {
        enum Kind { Send, Expect, ExpectBytes, Drop, Stall } kind;
        std::string text;
        std::size_t count = 0;
    };
    struct Live {
        QTcpSocket* socket = nullptr;
        std::unique_ptr<Connection> record;
    };

    void listen();
    void accepted();
    void readFrom(std::size_t index);
    void run(Live& live);
    const std::vector<Step>& scriptOf(const Connection& c) const;

    QTcpServer* m_server;
    int m_port = 0;
    Mode m_mode = Mode::Serve;
    std::vector<std::vector<Step>> m_scripts{1};
    std::vector<Live> m_connections;
    std::vector<std::string> m_failures;
    Connection m_none;
};

} // namespace testsupport
