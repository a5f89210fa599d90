/*
 * Answers HTTP requests on loopback from a table of canned responses keyed by request target. Each
 * accepted socket gets a Live entry holding its read buffer. readFrom() gathers bytes until the
 * blank line that ends the head, takes the method and target from the first line and records the
 * request. answer() then writes the matching response, or a 404, and closes the connection. Only
 * the first request on a connection is answered, and the mode and response table are read when
 * that request's head completes.
 */
#include "support/fake_http_server.h"

#include <algorithm>
#include <stdexcept>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace testsupport {

namespace {

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other status still gets a non-empty reason, so the status line keeps its three parts.
    default: return "Status";
    }
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] { accepted(); });
    listen();
}

FakeHttpServer::~FakeHttpServer()
{
    for (Live& live : m_live) {
        // An entry whose socket was set to null has already disconnected and was scheduled for
        // deletion, so it is skipped.
        if (live.socket) {
            live.socket->disconnect(this);
            live.socket->abort();
        }
    }
}

void FakeHttpServer::listen()
{
    // The first call passes port 0, so the system chooses; later calls rebind the same port, so
    // origin() stays valid.
    if (!m_server->listen(QHostAddress::LocalHost, static_cast<quint16>(m_port)))
        throw std::runtime_error("fake HTTP server cannot listen: " + m_server->errorString().toStdString());
    m_port = m_server->serverPort();
}

std::string FakeHttpServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

FakeHttpServer& FakeHttpServer::serve(const std::string& target, std::string body)
{
    Response response;
    response.body = std::move(body);
    return serve(target, std::move(response));
}

FakeHttpServer& FakeHttpServer::serve(const std::string& target, Response response)
{
    // A later serve() for the same target replaces the earlier response.
    m_responses[target] = std::move(response);
    return *this;
}

FakeHttpServer& FakeHttpServer::redirect(const std::string& target, const std::string& location)
{
    Response response;
    response.status = 302;
    // The body stays empty; because this goes through serve(), it also replaces any response
    // already set for target.
    response.headers.push_back("Location: " + location);
    return serve(target, std::move(response));
}

void FakeHttpServer::setMode(Mode mode)
{
    m_mode = mode;
    if (mode == Mode::Refuse)
        m_server->close();
    else if (!m_server->isListening())
        listen();
}

int FakeHttpServer::requestCount(const std::string& target) const
{
    // Targets are compared as exact strings, so "/a?x=1" and "/a" count apart.
    return static_cast<int>(std::count_if(m_requests.begin(), m_requests.end(),
                                          [&](const Request& r) { return r.target == target; }));
}

int FakeHttpServer::openConnections() const
{
    return static_cast<int>(std::count_if(m_live.begin(), m_live.end(), [](const Live& l) {
        // The disconnected handler sets closed sockets to null, so they fail the first test.
        return l.socket && l.socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void FakeHttpServer::accepted()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // m_accepted only grows, while entries in m_live lose their sockets as connections close.
        ++m_accepted;
        m_live.push_back(Live{socket, {}, false});
        // The lambdas capture the socket and look it up in m_live, because push_back can move the
        // entries.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            auto it = std::find_if(m_live.begin(), m_live.end(), [&](const Live& l) { return l.socket == socket; });
            if (it != m_live.end())
                it->socket = nullptr;
            // deleteLater() is used because the socket is still emitting this signal.
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::readFrom(QTcpSocket* socket)
{
    auto it = std::find_if(m_live.begin(), m_live.end(), [&](const Live& l) { return l.socket == socket; });
    // A socket whose entry was already set to null is not found, and its data is ignored.
    if (it == m_live.end())
        return;
    Live& live = *it;
    // The socket is drained even after it has been answered, so late bytes do not pile up unread.
    const QByteArray bytes = socket->readAll();
    if (live.answered)
        return;
    live.buffer.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::size_t end = live.buffer.find("\r\n\r\n");
    // With no end of head yet, wait for more bytes, but abort a connection whose head passes
    // MaxHead without ending.
    if (end == std::string::npos) {
        if (live.buffer.size() > MaxHead)
            socket->abort();
        return;
    }
    // Marked before parsing, so request body bytes or further requests on this connection never
    // trigger a second answer.
    live.answered = true;
    Request request;
    request.head = live.buffer.substr(0, end);
    // Example: "GET /a HTTP/1.1" gives method GET and target /a; a line with no space leaves the
    // whole line as the method and the target empty.
    const std::string line = request.head.substr(0, request.head.find("\r\n"));
    const std::size_t blank = line.find(' ');
    request.method = line.substr(0, blank);
    if (blank != std::string::npos) {
        const std::size_t second = line.find(' ', blank + 1);
        request.target = line.substr(blank + 1, second == std::string::npos ? std::string::npos : second - blank - 1);
    }
    m_requests.push_back(request);
    // In Stall mode the request is still recorded, but no answer is written and the connection
    // stays open.
    if (m_mode == Mode::Stall)
        return;
    const auto found = m_responses.find(request.target);
    if (found != m_responses.end()) {
        answer(socket, found->second);
    } else {
        Response missing;
        missing.status = 404;
        missing.body = "<html><body>Not Found</body></html>";
        answer(socket, missing);
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const Response& response)
{
    // Example: status 302 with one Location header writes "HTTP/1.1 302 Found", then
    // Content-Length: 0, the Location line and Connection: close.
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reason(response.status) + "\r\n";
    // Content-Length always gives the full body size, even for a response that stalls, so the
    // client waits for bytes that are never sent.
    if (response.sendLength)
        head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const std::string& line : response.headers)
        head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head.data(), static_cast<qint64>(head.size()));
    const bool stall = response.stallAfter >= 0;
    // Example: stallAfter 3 with a 10-byte body writes 3 bytes; a stallAfter beyond the body
    // writes all of it but still leaves the connection open.
    const std::size_t count = stall ? std::min<std::size_t>(static_cast<std::size_t>(response.stallAfter), response.body.size())
                                    : response.body.size();
    socket->write(response.body.data(), static_cast<qint64>(count));
    if (!stall)
        socket->disconnectFromHost(); // after the bytes are written
}

} // namespace testsupport
