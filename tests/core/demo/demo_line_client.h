#pragma once
// A bare line client of the demo server for tests: a loopback socket that writes lines and
// collects the lines it gets, waiting on the event loop.

#include <string>
#include <vector>

#include <QObject>
#include <QTcpSocket>

#include "support/demo_server.h"
#include "support/wait.h"

namespace demotest {

using Lines = std::vector<std::string>;

// The line without its session token: "ADDGROUP s7 1:Family" -> "ADDGROUP 1:Family".
inline std::string withoutSession(const std::string& line)
{
    const std::size_t a = line.find(' ');
    if (a == std::string::npos)
        return line;
    const std::size_t b = line.find_first_of(" :", a + 1);
    return b == std::string::npos ? line : line.substr(0, a) + line.substr(b);
}

class LineClient {
public:
    explicit LineClient(int port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] {
            const QByteArray bytes = socket.readAll();
            raw += bytes.toStdString();
            buffer += bytes.toStdString();
            for (std::size_t end; (end = buffer.find("\r\n")) != std::string::npos; buffer.erase(0, end + 2))
                lines.push_back(buffer.substr(0, end));
        });
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    }

    void send(const std::string& line) { socket.write(QByteArray::fromStdString(line + "\r\n")); }

    // The next line as it came; "" when none came in time.
    std::string nextRaw()
    {
        if (!testsupport::waitUntil([&] { return taken < lines.size(); }))
            return "";
        return lines[taken++];
    }
    // The next line without its session token.
    std::string next() { return withoutSession(nextRaw()); }
    // The next n lines without their session tokens.
    Lines next(std::size_t n)
    {
        Lines got;
        for (std::size_t i = 0; i < n; ++i)
            got.push_back(next());
        return got;
    }

    // CHALLENGE and AUTH with the challenge the server was given ("abc"); appearOffline adds
    // the " 0" of a hidden sign-in. Returns the AUTH answer without its token.
    std::string signIn(const std::string& user, const std::string& password = "secret", bool appearOffline = false)
    {
        send("CHALLENGE 0:");
        if (next() != "CHALLENGE 1:abc")
            return "no challenge";
        send("AUTH 0 " + user + (appearOffline ? " 0" : "") + ":" + testsupport::demoSignInDigest(password, "abc"));
        return next();
    }
    // The client identification: with a port, a listener on that port (capability 192).
    void agent(int port = 0, const std::string& host = "192.0.2.7")
    {
        send("AGENT s1 " + std::string(port ? "192 " : "128 ") + host + " " + std::to_string(port) +
             ":WinXP.Quorvale Messenger0x09");
    }
    // The roster load as the client runs it; returns the lines it got meanwhile.
    Lines loadRoster()
    {
        send("CONTACTC s1:");
        const std::string contacts = next();
        send("GROUPC s1:");
        const std::string groupCount = next();
        Lines got{contacts, groupCount};
        const int groups = std::stoi(groupCount.substr(groupCount.find(':') + 1));
        if (groups == 0)
            return got;
        send("QGROUPS s1:");
        std::vector<std::string> names;
        for (int i = 0; i < groups; ++i) {
            got.push_back(next());
            names.push_back(got.back().substr(got.back().find(':') + 1));
        }
        if (contacts == "CONTACTC 1:0")
            return got;
        int count = std::stoi(contacts.substr(contacts.find(':') + 1));
        for (const std::string& name : names)
            send("QCONTACTS s1 * " + name + ":soudiw");
        while (count-- > 0)
            got.push_back(next());
        send("PNDBUDDY s1:");
        got.push_back(next());
        return got;
    }
    // True when nothing arrived beyond what was taken: a status question is answered next.
    bool quiet()
    {
        send("QSTATUS s1:nobody");
        return next() == "QSTATUS nobody 0:";
    }
    // Takes every line up to the answer to a status question; returns them.
    Lines settle()
    {
        send("QSTATUS s1:nobody");
        Lines skipped;
        for (std::string line; (line = next()) != "QSTATUS nobody 0:" && !line.empty();)
            skipped.push_back(line);
        return skipped;
    }

    QTcpSocket socket;
    std::string raw;
    std::string buffer;
    Lines lines;
    std::size_t taken = 0;
};

} // namespace demotest
