#pragma once
// The input of a fuzz target for direct peer connections: its first byte picks the path (a
// peer dials this client's listener, or this client dials out in one of two ways) and the size
// of the pieces the rest is written in; the rest is what the peer sends.

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Runs listener(bytes, size, step) or dialler(bytes, size, step, first) for an input of 1 to
// maxInput bytes; false (nothing run) for any other size.
template <typename Listener, typename Dialler>
bool runPeerPath(const std::uint8_t* data, std::size_t size, std::size_t maxInput, Listener listener, Dialler dialler)
{
    if (size < 1 || size > maxInput)
        return false;
    const std::uint8_t selector = data[0];
    const std::size_t step = 1 + (selector >> 2) * 37;
    switch (selector & 3) {
    case 0:
    case 1:
        listener(data + 1, size - 1, step);
        break;
    case 2:
        dialler(data + 1, size - 1, step, true);
        break;
    default:
        dialler(data + 1, size - 1, step, false);
        break;
    }
    return true;
}

} // namespace fuzzing
