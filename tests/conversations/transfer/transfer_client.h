#pragma once
// A client signed in as alice to a scripted server, with its conversation windows, its peer
// connection table listening on loopback, its download manager, upload registry and transfer
// handlers; and a raw peer: a plain loopback socket that speaks the peer lines byte for byte.

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include "../chat/chat_client.h"
#include "conversations/p2p/p2p_connections.h"
#include "conversations/transfer/download_frm.h"
#include "conversations/transfer/transfer_commands.h"
#include "conversations/transfer/transfer_windows.h"
#include "conversations/transfer/upload_frm.h"
#include "conversations/voice/peer_voice_verbs.h"
#include "core/protocol/escaping.h"
#include "platform/clock.h"
#include "platform/server_socket.h"
#include "support/file_bytes.h"

namespace transfertest {

struct TransferClient : chattest::ChatClient {
    explicit TransferClient(testsupport::FakeImServer* server)
        : ChatClient(server), downloads(main, clock), p2p(main), windows(main, p2p, downloads, clock),
          commands(main, windows, downloads)
    {
        conversations::ChatWindowLinks links = chats.links();
        links.openUploadWindow = [this](const std::string& user, const std::string& path) {
            windows.OpenUploadWindow(user, path);
        };
        chats.setLinks(std::move(links));
        main.P2Pserver().Close();
        main.P2Pserver().setBindAddress("127.0.0.1");
        main.P2Pserver().setPort(0);
        main.P2Pserver().Open();
    }

    // Waits for the first line sent after the sign-in that begins with prefix; empty after the wait.
    std::string waitLine(const std::string& prefix)
    {
        std::string found;
        testsupport::waitUntil([&] {
            for (const std::string& line : sent())
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            return false;
        });
        return found;
    }

    // Opens an upload window for bob on path and answers its offer, as the server does, with key.
    conversations::TUploadFRM* offerUpload(const QString& path, const std::string& key)
    {
        const std::size_t before = sent().size();
        conversations::TUploadFRM* window = windows.OpenUploadWindow("bob", platform::ToUtf8(path));
        // The offer waits for the file's MD5, which takes a while on a loaded machine.
        EXPECT_TRUE(testsupport::waitUntil([&] { return sent().size() > before; }, 30000));
        receive({"SENDFILE s3 bob " + key + " " + core::EscapeField(window->FileName) + ":" + window->Signature});
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->Key == key; }));
        return window;
    }

    int p2pPort() const { return const_cast<TransferClient*>(this)->main.P2Pserver().Port(); }
    // The session token the scripted server gave.
    static constexpr const char* Session = "s2";

    platform::ManualClock clock;
    conversations::TDownloadFrm downloads;
    conversations::P2PConnections p2p;
    conversations::TransferWindows windows;
    conversations::TransferCommands commands;
    // No voice chat awaits a hand-shake on this client's listener: GETVOICE is refused.
    conversations::PeerVoiceVerbs voiceVerbs{p2p, {}};
};

// A peer on a plain socket.
struct RawPeer {
    QTcpSocket socket;
    QByteArray received;

    bool connectTo(int port)
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        return testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    bool waitFor(int count, int timeoutMs = testsupport::DefaultWaitMs)
    {
        return testsupport::waitUntil([&] { return received.size() >= count; }, timeoutMs);
    }
    bool waitClosed(int timeoutMs = testsupport::DefaultWaitMs)
    {
        return testsupport::waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }
};

// A listening peer: the first connection it accepts, as a raw peer.
struct ListeningPeer {
    QTcpServer server;
    QTcpSocket* socket = nullptr;
    QByteArray received;
    // While not negative, the peer stops reading there and the sender is held back by the
    // socket buffers; resume() reads on.
    qsizetype readLimit = -1;

    ListeningPeer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            socket = server.nextPendingConnection();
            socket->setReadBufferSize(64 * 1024);
            QObject::connect(socket, &QTcpSocket::readyRead, [this] { read(); });
        });
    }
    void read()
    {
        if (readLimit < 0)
            received += socket->readAll();
        else if (received.size() < readLimit)
            received += socket->read(readLimit - received.size());
    }
    void resume()
    {
        readLimit = -1;
        read();
    }
    int port() const { return server.serverPort(); }
    bool waitFor(int count, int timeoutMs = testsupport::DefaultWaitMs)
    {
        return testsupport::waitUntil([&] { return received.size() >= count; }, timeoutMs);
    }
    bool waitLine(int timeoutMs = testsupport::DefaultWaitMs)
    {
        return testsupport::waitUntil([&] { return received.contains("\r\n"); }, timeoutMs);
    }
    void send(const QByteArray& bytes)
    {
        socket->write(bytes);
        socket->flush();
    }
};

using testsupport::randomBytes;
using testsupport::readFile;
using testsupport::md5sum;

inline std::string md5Of(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

// Ends the connection with a reset rather than an orderly close (a zero linger time).
inline void resetNow(QTcpSocket& socket)
{
    const linger reset{1, 0};
    if (socket.socketDescriptor() >= 0)
        ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    socket.abort();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace transfertest
