#pragma once
// Brokers file offers between two clients signed in to two scripted servers, as an IM server
// does: SENDFILE from a sender is answered with a key and offered to the receiver (GETFILE
// with the sender's host and port, or host "0" when the sender cannot be reached), the
// receiver's ACCEPTFILE reaches the sender (with the receiver's host and port when the
// receiver asks to be pushed), DENYFILE and P2PFERROR are passed on.

#include <cstddef>
#include <string>

#include <QObject>

class QTimer;

namespace testsupport {

class FakeImServer;

class OfferBroker : public QObject {
public:
    struct Side {
        FakeImServer* server = nullptr;
        std::string user;
        int p2pPort = 0;
        // Direct connections to this side succeed.
        bool reachable = true;
    };

    OfferBroker(Side a, Side b, QObject* parent = nullptr);

    Side& side(int index) { return index == 0 ? m_a : m_b; }

private:
    void poll();
    void forward(Side& from, Side& to, std::size_t& done);

    Side m_a;
    Side m_b;
    std::size_t m_doneA = 0;
    std::size_t m_doneB = 0;
    int m_keys = 0;
    QTimer* m_timer;
};

} // namespace testsupport
