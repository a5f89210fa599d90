#pragma once
// The capability number sent in the client identification ("AGENT" line).

#include <cstdint>
#include <string>

namespace core {

// Six flag bytes. A flag counts as set only when its byte is exactly 1.
// f1: direct connections are accepted (the listener is active); f2: direct connections are
// made; f3 to f6 are unused and stay 0.
struct TCapabilityNumber {
    std::uint8_t f1 = 0;
    std::uint8_t f2 = 0;
    std::uint8_t f3 = 0;
    std::uint8_t f4 = 0;
    std::uint8_t f5 = 0;
    std::uint8_t f6 = 0;
};

// 128 + 64*f1 + 32*f2 + 16*f3 + 8*f4 + 4*f5 + 2*f6 as decimal text ("128" to "254").
std::string CapabilitiesToNumber(const TCapabilityNumber& Capabilities);

} // namespace core
