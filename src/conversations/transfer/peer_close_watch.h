#pragma once
// How a file's receiver ended the connection, as the sender sees it. The receiver says it has
// the whole file only by closing the connection in order after the last byte; a reset (it
// gave up, or could not write) or a close before every byte was acknowledged is a failure.
//
// The socket layer reports both a close and a reset as "the peer closed" and lets go of the
// connection at once, so the watch keeps a second handle of it while the file is sent and
// reads the connection's state from that handle when the end is reported.

#include <cstdint>

namespace conversations {

class PeerCloseWatch {
public:
    // descriptor: the connection's handle (a negative one watches nothing).
    explicit PeerCloseWatch(std::intptr_t descriptor);
    ~PeerCloseWatch();
    PeerCloseWatch(const PeerCloseWatch&) = delete;
    PeerCloseWatch& operator=(const PeerCloseWatch&) = delete;

    // The peer closed in order (no reset) and acknowledged every byte sent to it. False once
    // released.
    bool closedInOrder() const;
    // Lets go of the second handle (the connection then ends when the socket closes).
    void release();

private:
    int m_handle = -1;
};

// Ends the connection with a reset, so that the peer sees a failure rather than an orderly
// end (the socket layer's close follows).
void ResetOnClose(std::intptr_t descriptor);

} // namespace conversations
