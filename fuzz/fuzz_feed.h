#pragma once
// The server's end of a socket pair whose other end a session reads as its connection: what
// the fuzz targets of the IM session send as the server.
#include <cstddef>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

#include <QTcpSocket>

#include "fuzz_check.h"
#include "platform/client_socket.h"

namespace fuzzing {

class Feed : public platform::SocketConnection {
public:
    Feed()
    {
        int fds[2];
        check(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
        m_server = fds[0];
        check(m_qt.setSocketDescriptor(fds[1]));
        attach(&m_qt);
    }
    ~Feed()
    {
        attach(nullptr);
        m_qt.abort();
        ::close(m_server);
    }
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // Sends bytes from the server's end and waits until the client's end holds them all. The
    // caller reads them before it sends more than a socket buffer holds (MaxSend at a time).
    static constexpr std::size_t MaxSend = 64 * 1024;
    void send(std::string_view bytes)
    {
        check(bytes.size() <= MaxSend);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(m_server, bytes.data() + done, bytes.size() - done);
            check(n > 0);
            done += static_cast<std::size_t>(n);
        }
        while (m_qt.bytesAvailable() < static_cast<qint64>(bytes.size()))
            check(m_qt.waitForReadyRead(1000));
    }

    // Drops what the client's end holds unread (what a session that closed left behind).
    void drop()
    {
        if (m_qt.bytesAvailable() > 0)
            m_qt.readAll();
    }

private:
    int m_server = -1;
    QTcpSocket m_qt;
};

} // namespace fuzzing
