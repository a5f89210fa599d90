#pragma once
// Shared by the GIF fuzz targets: inputs that announce huge frames are passed over.

#include <cstddef>
#include <cstdint>

namespace fuzzgif {

// True when an image descriptor found by walking the block structure announces more than 2^20
// pixels (a descriptor of width or height 0 takes the logical screen's size, as the reader does). The reader takes frames of up to 2^25 pixels (its cap is tested on its own); allocating
// and filling such a frame on most inputs slows the search down to a few inputs a second, so those
// inputs are passed over. The logical screen is not looked at: the library bounds it itself (a
// screen far larger than its frames is cut to them), and the targets check that it does.
inline bool announcesLargeFrame(const std::uint8_t* data, std::size_t size)
{
    constexpr std::int64_t kLimit = std::int64_t(1) << 20;
    if (size < 13)
        return false;
    const std::int64_t screen = std::int64_t(data[6] | (data[7] << 8)) * (data[8] | (data[9] << 8));
    std::size_t at = 13;
    if (data[10] & 0x80)
        at += std::size_t(3) << ((data[10] & 7) + 1);
    auto skipSubBlocks = [&] {
        while (at < size && data[at] != 0)
            at += std::size_t(data[at]) + 1;
        ++at;
    };
    while (at < size) {
        const std::uint8_t block = data[at++];
        if (block == 0x21) {
            ++at;
            skipSubBlocks();
        } else if (block == 0x2C) {
            if (at + 9 > size)
                return false;
            const std::int64_t width = data[at + 4] | (data[at + 5] << 8);
            const std::int64_t height = data[at + 6] | (data[at + 7] << 8);
            const std::int64_t pixels = width == 0 || height == 0 ? screen : width * height;
            if (pixels > kLimit)
                return true;
            const std::uint8_t packed = data[at + 8];
            at += 9;
            if (packed & 0x80)
                at += std::size_t(3) << ((packed & 7) + 1);
            ++at;
            skipSubBlocks();
        } else if (block != 0) {
            return false;
        }
    }
    return false;
}

} // namespace fuzzgif
