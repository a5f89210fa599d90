#pragma once
// A loopback port that refuses every connection for as long as the object lives. A socket bound
// to the port without listening holds it: nothing else (another test running at the same time,
// a client's outgoing connection) can take the port meanwhile, and a connection to it is
// refused at once.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>

namespace testsupport {

class ClosedPort {
public:
    enum Reuse { Exclusive, Reusable };

    explicit ClosedPort(Reuse reuse = Exclusive)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        if (m_fd >= 0 && reuse == Reusable)
            ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        address.sin_port = 0;
        socklen_t length = sizeof address;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
    }
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    // The port (0 when none could be had).
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// The port of a ClosedPort held until the test process ends.
inline int closedPort()
{
    static std::deque<ClosedPort> held;
    return held.emplace_back().port();
}

// A loopback port held for the code under test to listen on, until the test process ends. The
// holding socket is bound with address reuse and never listens, so a listener that reuses
// addresses (every QTcpServer does) can open the port, and close and reopen it, while nothing
// else can be given it: a port probed and then let go could be taken by a test running at the
// same time before the listener opens it.
inline int reservedPort()
{
    static std::deque<ClosedPort> held;
    return held.emplace_back(ClosedPort::Reusable).port();
}

} // namespace testsupport
