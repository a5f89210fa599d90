#pragma once
// A real IRC server for the tests, ngircd, started on a free loopback port with a configuration
// of the test's own (server name ServerName, password ServerPassword), and a second client that
// speaks raw IRC to it.

#include <string>
#include <vector>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "support/wait.h"

namespace testsupport {

inline constexpr const char* ServerName = "irc.quorvale.test";
inline constexpr const char* ServerPassword = "sesame";

// One ngircd process on 127.0.0.1 for the test that makes it.
class Ngircd {
public:
    Ngircd()
    {
        m_binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"));
        if (m_binary.isEmpty())
            m_binary = QStandardPaths::findExecutable(QStringLiteral("ngircd"), {QStringLiteral("/usr/sbin"),
                                                                                 QStringLiteral("/sbin")});
    }
    ~Ngircd()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    bool available() const { return !m_binary.isEmpty(); }

    // Starts the server and waits until it accepts connections.
    bool start()
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0))
            return false;
        m_port = probe.serverPort();
        probe.close();
        // The server drops root for "nobody": its files must be readable by everyone.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                                QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
        const QString config = m_dir.filePath(QStringLiteral("ngircd.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("[Global]\nName = %1\nInfo = Quorvale test server\nPassword = %2\n"
                                  "Listen = 127.0.0.1\nPorts = %3\nMotdPhrase = \"Hello from the test server\"\n"
                                  "PidFile = %4\n"
                                  "[Limits]\nMaxConnectionsIP = 0\nPingTimeout = 1\nPongTimeout = 5\n"
                                  "[Options]\nDNS = no\nIdent = no\nPAM = no\n")
                       .arg(QLatin1String(ServerName), QLatin1String(ServerPassword), QString::number(m_port),
                            m_dir.filePath(QStringLiteral("ngircd.pid")))
                       .toUtf8());
        file.close();
        QFile::setPermissions(config, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(m_binary, {QStringLiteral("-n"), QStringLiteral("-f"), config});
        if (!m_process.waitForStarted(5000))
            return false;
        return waitUntil(
            [this] {
                QTcpSocket s;
                s.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
                const bool up = s.waitForConnected(200);
                s.abort();
                return up || m_process.state() == QProcess::NotRunning;
            },
            10000) &&
               m_process.state() == QProcess::Running;
    }
    int port() const { return m_port; }
    QByteArray output() { return m_process.readAll(); }

private:
    QString m_binary;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// A second client that speaks IRC itself: it registers, answers the server's PING, and keeps
// every line it receives.
class RawIrc {
public:
    explicit RawIrc(std::string nick) : m_nick(std::move(nick))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            m_buffer += m_socket.readAll().toStdString();
            for (std::size_t lf; (lf = m_buffer.find('\n')) != std::string::npos;) {
                std::string line = m_buffer.substr(0, lf);
                m_buffer.erase(0, lf + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.rfind("PING ", 0) == 0)
                    send("PONG " + line.substr(5));
                m_lines.push_back(std::move(line));
            }
        });
    }
    bool registerOn(int port, const char* password)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port));
        if (!m_socket.waitForConnected(5000))
            return false;
        send(std::string("PASS ") + password);
        send("NICK " + m_nick);
        send("USER " + m_nick + " 0 * :Raw client");
        return !waitFor(" 001 " + m_nick + " ").empty();
    }
    void send(const std::string& line) { m_socket.write(QByteArray::fromStdString(line + "\r\n")); }
    // Waits for a received line that holds text; returns it (empty when none came).
    std::string waitFor(const std::string& text, int timeoutMs = 10000)
    {
        std::string found;
        waitUntil(
            [&] {
                for (const std::string& line : m_lines)
                    if (line.find(text) != std::string::npos) {
                        found = line;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // The received lines that hold text.
    std::vector<std::string> linesWith(const std::string& text) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_lines)
            if (line.find(text) != std::string::npos)
                lines.push_back(line);
        return lines;
    }

private:
    std::string m_nick;
    QTcpSocket m_socket;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

} // namespace testsupport
