#pragma once
// GIF files for tests, written by giflib (an independent encoder), and giflib's own decoding
// of a file as the oracle for the viewer's decoder.

#include <cstdint>
#include <string>
#include <vector>

namespace testgif {

struct Frame {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels; // width * height colour indices
    int delay = -1;                   // hundredths; -1: no graphic control extension
    int disposal = 0;
    int transparent = -1;
    bool interlace = false;
    std::vector<std::uint32_t> localColors; // 0xRRGGBB; empty: use the global table
};

struct File {
    int width = 0, height = 0;
    std::vector<std::uint32_t> globalColors; // 0xRRGGBB, a power of two in count
    int loopCount = -1;                     // -1: no NETSCAPE block
    std::vector<Frame> frames;
};

// Encodes with giflib (GIF89a).
std::string Encode(const File& file);

// Decodes with giflib: the colour indices of each frame (rows in display order).
struct Decoded {
    int width = 0, height = 0;
    std::vector<Frame> frames;
};
bool Decode(const std::string& bytes, Decoded& out);

// A frame filled by a simple deterministic pattern.
Frame Pattern(int left, int top, int width, int height, int colors, int seed);

} // namespace testgif
