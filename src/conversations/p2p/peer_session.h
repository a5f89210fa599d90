#pragma once
// What a feature does with a peer connection once one of its verbs has accepted the
// connection's hand-shake: from then on the connection hands its bytes and its end to the
// session, which the connection owns.

#include <cstdint>
#include <string>

namespace conversations {

enum class PeerLinkState;

class PeerSession {
public:
    virtual ~PeerSession() = default;
    // The connection has left line mode; rest holds the bytes that came behind the hand-shake
    // line (possibly none).
    virtual void begin(std::string rest) = 0;
    // Bytes wait on the connection.
    virtual void read() = 0;
    // The connection can take more bytes.
    virtual void written() {}
    // The hand-shake did not finish in time (the connection closes next).
    virtual void timedOut() {}
    // This side closes the connection.
    virtual void closing() {}
    // The connection has ended; it was in state until it closed.
    virtual void ended(PeerLinkState state) = 0;
};

} // namespace conversations
