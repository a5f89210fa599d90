#pragma once
// A scripted IRC server on loopback for tests: it records every byte a client writes, cuts
// them into LF-ended lines, answers lines that begin with a given text, and sends bytes or
// closes the connection when the test says so.

#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class FakeIrcServer : public QObject {
    Q_OBJECT
public:
    explicit FakeIrcServer(QObject* parent = nullptr);
    ~FakeIrcServer() override;

    std::string host() const { return "127.0.0.1"; }
    int port() const { return m_port; }

    // Sends bytes (as given: add the line ends) to the latest connection.
    void send(const std::string& bytes);
    // Whenever a line that begins with linePrefix arrives, bytes are sent back.
    void reply(std::string linePrefix, std::string bytes);
    // Closes the latest connection.
    void closeConnection();

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    // What the latest connection received: every byte, and its lines cut at LF (a line
    // without its LF yet is not among them; a CR before the LF stays in the line).
    std::string received() const;
    std::vector<std::string> lines() const;
    // The latest connection was closed by the client.
    bool closedByClient() const;

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        std::string received;
        std::vector<std::string> lines;
        std::size_t cut = 0;
        bool closedByClient = false;
    };
    struct Reply {
        std::string prefix;
        std::string bytes;
    };

    void accepted();
    void readFrom(std::size_t index);

    QTcpServer* m_server;
    int m_port = 0;
    std::vector<Connection> m_connections;
    std::vector<Reply> m_replies;
};

} // namespace testsupport
