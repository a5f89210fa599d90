#pragma once
// A scripted IM server on loopback for tests.
//
// The script is a list of steps run from its start on every connection: send a line, expect
// the next line the client writes (byte for byte), drop the connection, or stall (keep the
// connection open and answer nothing more). Everything the client writes is recorded, with
// the chunks in which it arrived. The server can also refuse connections (nothing listens on
// its port), drop every connection at once, stall every connection, or leave connects
// unanswered (for connect time-outs).
//
// TCP keeps no write boundaries: what arrives in one read may have been several writes. The
// client socket counts its own writes (platform::SocketConnection::writeCount); the chunks
// here show what the server saw per read event.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class FakeImServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Serve,  // run the script
        Refuse, // nothing listens on the port: connects are refused
        Drop,   // accept and close at once
        Stall,  // accept and never answer
        NoAnswer, // connects are never answered: the attempt hangs until the client gives up
    };

    // What one connection did.
    struct Connection {
        std::string received;             // every byte the client wrote, in order
        std::vector<std::string> chunks;  // the same bytes, one entry per read
        std::vector<std::string> lines;   // complete lines (without CR LF)
        std::size_t step = 0;             // next script step
        std::size_t linesTaken = 0;       // lines consumed by expect steps
        bool stalled = false;
        bool closedByClient = false;
        bool closedByServer = false;
    };

    explicit FakeImServer(QObject* parent = nullptr);
    ~FakeImServer() override;

    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }

    // Script steps (chainable).
    FakeImServer& send(std::string line);    // line + CR LF
    FakeImServer& sendRaw(std::string bytes); // bytes as given
    FakeImServer& expect(std::string line);  // next client line, without its CR LF
    FakeImServer& drop();                    // close the connection here
    FakeImServer& stall();                   // answer nothing more on this connection

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    // Writes bytes at once to the latest connection, outside the script.
    void sendNow(const std::string& bytes);
    // Closes the latest connection.
    void closeConnection();
    // The latest connection reads nothing more: what the client writes waits in the system's
    // buffers, and then in the client.
    void stopReading();

    // A mark is a line of the test's own, written on the client's connection: once the server
    // has it, every line the client wrote before it has arrived (a connection keeps order).
    std::string newMark();
    // Waits for mark on the latest connection; the client's lines before it, marks left out
    // (nothing when the mark did not come).
    std::optional<std::vector<std::string>> linesBefore(const std::string& mark) const;
    // The latest connection's lines, marks left out.
    std::vector<std::string> clientLines() const;

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // The latest connection (an empty record when there is none).
    const Connection& last() const;
    const Connection& connection(int index) const { return *m_connections.at(static_cast<std::size_t>(index)).record; }
    // The latest connection's script has run to its end (stall counts as the end).
    bool scriptDone() const;
    // Expect steps that did not match: "expected <a> got <b>".
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    struct Step {
        enum Kind { Send, Expect, Drop, Stall } kind;
        std::string text;
    };
    struct Live {
        QTcpSocket* socket = nullptr;
        std::unique_ptr<Connection> record;
        std::size_t cut = 0; // bytes of received already cut into lines
        bool reading = true;
    };

    void listen();
    void openNoAnswer();
    void closeNoAnswer();
    void accepted();
    void readFrom(Live& live);
    void run(Live& live);
    Live* latest();

    QTcpServer* m_server;
    int m_port = 0;
    Mode m_mode = Mode::Serve;
    std::vector<Step> m_script;
    std::vector<Live> m_connections;
    std::vector<std::string> m_failures;
    Connection m_none;
    int m_noAnswerListener = -1; // NoAnswer: a listener whose accept queue is kept full
    int m_noAnswerFiller = -1;
    int m_marks = 0;
};

} // namespace testsupport
