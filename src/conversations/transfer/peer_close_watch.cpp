/*
 * Works out, on Linux, how a TCP peer ended a connection by reading a duplicate of its descriptor,
 * and sets a socket up so that its later close sends a reset.
 */
#include "conversations/transfer/peer_close_watch.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace conversations {

PeerCloseWatch::PeerCloseWatch(std::intptr_t descriptor)
{
    // dup gives the watch a descriptor of its own for the same connection; if dup fails, the
    // handle stays -1 and closedInOrder always answers false.
    if (descriptor >= 0)
        m_handle = ::dup(static_cast<int>(descriptor));
}

PeerCloseWatch::~PeerCloseWatch()
{
    release();
}

void PeerCloseWatch::release()
{
    if (m_handle >= 0)
        ::close(m_handle);
    m_handle = -1;
}

bool PeerCloseWatch::closedInOrder() const
{
    if (m_handle < 0)
        return false;
    tcp_info info{};
    socklen_t length = sizeof info;
    if (::getsockopt(m_handle, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // The peer's FIN came and was not followed by a reset (a reset closes the connection).
    if (info.tcpi_state != TCP_CLOSE_WAIT)
        return false;
    int unacknowledged = 0;
    // SIOCOUTQ counts bytes still in the send queue that the peer has not acknowledged; any left
    // over means the receiver closed before taking everything.
    if (::ioctl(m_handle, SIOCOUTQ, &unacknowledged) != 0)
        return false;
    return unacknowledged == 0;
}

void ResetOnClose(std::intptr_t descriptor)
{
    if (descriptor < 0)
        return;
    // Lingering on with a zero timeout makes the next close drop unsent data and send a reset
    // instead of a FIN.
    const linger reset{1, 0};
    ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

} // namespace conversations
