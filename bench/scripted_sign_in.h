#pragma once
// The sign-in and group steps of the benchmarks' scripted IM servers.

#include <string>

namespace benchserver {

// The answer to a line whose command is command, for a roster of contacts in groups named
// "Group 0" and on; empty for a command that is not a sign-in or group step.
inline std::string signInAnswer(const std::string& command, int contacts, int groups)
{
    if (command == "CHALLENGE")
        return "CHALLENGE s1 1:5eed\r\n";
    if (command == "AUTH")
        return "AUTH s2 1:bench\r\n";
    if (command == "CONTACTC")
        return "CONTACTC s3 1:" + std::to_string(contacts) + "\r\n";
    if (command == "GROUPC")
        return "GROUPC s4 1:" + std::to_string(groups) + "\r\n";
    if (command == "QGROUPS") {
        std::string lines;
        for (int g = 0; g < groups; ++g)
            lines += "QGROUPS s5 1:Group%20" + std::to_string(g) + "\r\n";
        return lines;
    }
    return {};
}

} // namespace benchserver
