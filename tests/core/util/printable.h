#pragma once
// Short, printable names for table cases, so test names stay readable in CTest.

#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>

namespace testsupport {

// Quoted text with every byte outside printable ASCII written as \xNN.
inline std::string printable(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        }
    }
    return out + "\"";
}

} // namespace testsupport
