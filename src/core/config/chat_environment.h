#pragma once
// A chat environment: the ten HTML fragments a conversation is rendered with.

#include <string>

namespace core {

struct TChatEnvironment {
    std::string header;       // "chatheader.html"
    std::string footer;       // "chatfooter.html"
    std::string sent;         // "sentmessage.html"
    std::string received;     // "receivedmessage.html"
    std::string notice;       // "notice.html"
    std::string smallnotice;  // "smallnotice.html"
    std::string rawline;      // "rawline.html"
    std::string name;         // the environment's folder name
    std::string lastline;     // "lastline.html"
    std::string confirmation; // "confirmation.html"

    friend bool operator==(const TChatEnvironment&, const TChatEnvironment&) = default;
};

} // namespace core
