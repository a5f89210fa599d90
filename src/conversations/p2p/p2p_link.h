#pragma once
// One entry of the peer connection table: an accepted connection's protocol and the user it
// is with (set once a hand-shake names one).

#include <string>

namespace conversations {

class TP2PProtocol;

struct TP2PLink {
    TP2PProtocol* Protocol = nullptr;
    std::string UserName;
};

} // namespace conversations
