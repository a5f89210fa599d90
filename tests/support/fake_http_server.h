#pragma once
// A scripted HTTP responder on loopback for tests.
//
// Each path is answered with the response given for it (status, body, extra headers); a
// path without one is answered 404. Every request is recorded (method, target, raw head).
// The server can also refuse connections (nothing listens on its port) or stall (accept and
// read, but never answer). One response can stall on its own after sending its head and
// part of its body, so a download in progress can be watched.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace testsupport {

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Serve,  // answer requests
        Refuse, // nothing listens on the port: connects are refused
        Stall,  // accept and read requests, answer nothing
    };

    struct Response {
        int status = 200;
        std::string body;
        // Extra header lines ("Location: /x"), without CR LF.
        std::vector<std::string> headers;
        // Send "Content-Length" (else the end of the body is the end of the connection).
        bool sendLength = true;
        // Send the head and this many bytes of the body, then nothing more (-1: everything).
        std::int64_t stallAfter = -1;
    };

    struct Request {
        std::string method;
        std::string target; // as written in the request line ("/apprrd/update.php")
        std::string head;   // the request line and header lines, as received
    };

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" and the same with a path appended.
    std::string origin() const;
    std::string url(const std::string& path) const { return origin() + path; }

    // Answers target with a 200 and body, or with the response given.
    FakeHttpServer& serve(const std::string& target, std::string body);
    FakeHttpServer& serve(const std::string& target, Response response);
    // A redirect (302) from target to location.
    FakeHttpServer& redirect(const std::string& target, const std::string& location);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    const std::vector<Request>& requests() const { return m_requests; }
    // How many requests named target.
    int requestCount(const std::string& target) const;
    // Connections accepted so far, and those still open.
    int connectionCount() const { return m_accepted; }
    int openConnections() const;

private:
    struct Live {
        QTcpSocket* socket = nullptr;
        std::string buffer;
        bool answered = false;
    };

    void listen();
    void accepted();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Response& response);

    static constexpr std::size_t MaxHead = 64 * 1024;

    QTcpServer* m_server;
    int m_port = 0;
    Mode m_mode = Mode::Serve;
    std::map<std::string, Response> m_responses;
    std::vector<Request> m_requests;
    std::vector<Live> m_live;
    int m_accepted = 0;
};

} // namespace testsupport
