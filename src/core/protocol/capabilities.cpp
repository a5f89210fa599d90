#include "core/protocol/capabilities.h"

namespace core {

std::string CapabilitiesToNumber(const TCapabilityNumber& Capabilities)
{
    // A weighted sum over the bytes (1, f1 ... f6, 0) with weights 128 down to 1.
    const std::uint8_t bits[8] = {1,
                                  Capabilities.f1,
                                  Capabilities.f2,
                                  Capabilities.f3,
                                  Capabilities.f4,
                                  Capabilities.f5,
                                  Capabilities.f6,
                                  0};
    int number = 0;
    for (int i = 0; i < 8; ++i) {
        if (bits[i] == 1)
            number += 1 << (7 - i);
    }
    return std::to_string(number);
}

} // namespace core
