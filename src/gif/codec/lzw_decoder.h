#pragma once
// The LZW decoder of a frame's image data: minimum code size byte, codes least significant bit
// first in data sub-blocks, zero-length terminator. Tables are fixed (4096 entries) and live for
// one frame. Corrupt data never reads or writes outside them: a chain of table entries longer
// than the table raises "Circular decoder table entry", codes missing after the terminator give
// the warning "Decoder bit buffer under-run" and end the frame.

#include <array>
#include <cstdint>

#include "gif/core/gif_helpers.h"
#include "gif/core/stream.h"

namespace gif {

class LzwDecoder {
public:
    LzwDecoder(TStream& stream, TGIFWarning onWarning, const void* sender);

    // Decodes into data (width * height bytes, already filled with the value that pixels the data
    // never reach keep). Afterwards the stream stands after the frame's block terminator: the
    // sub-blocks after the last pixel are skipped by their lengths, never decoded.
    void Decode(std::uint8_t* data, int width, int height, bool interlaced);

private:
    // Decodes up to total pixels into out; returns how many were written. result is 0 when all
    // were, else the negative code that stopped the decoding (under-run or end code).
    std::int64_t decodePixels(std::uint8_t* out, std::int64_t total, int& result);
    // Decodes the next string onto the stack: 1 for the literal right after a clear, 0 for any
    // other string, or why there is none (negative).
    int stringStep();
    int stringFromCode(int code);
    // The next code: from the bit buffer when it holds one, else through readCodeSlow (which also
    // gives the clear code that starts every frame).
    int readCode()
    {
        if (m_bitCount >= m_codeSize && !m_firstCall) {
            const int code = int(m_bits & ((1u << m_codeSize) - 1));
            m_bits >>= m_codeSize;
            m_bitCount -= m_codeSize;
            return code;
        }
        return readCodeSlow();
    }
    int readCodeSlow();
    void resetTable();
    void skipToTerminator();
    void warning(const char* message);

    TStream& m_stream;
    TGIFWarning m_onWarning;
    const void* m_sender;
    std::int64_t m_streamSize = 0;

    std::array<std::uint16_t, 4096> m_prefix{};
    std::array<std::uint8_t, 4096> m_suffix{};
    std::array<std::uint8_t, 4100> m_stack{};
    // Per entry made while the table is clean: its string's length and where it stands in the
    // frame's output; and the same for the string of the previous code.
    std::array<std::uint16_t, 4096> m_length{};
    std::array<std::uint32_t, 4096> m_offset{};
    std::int64_t m_lastPosition = 0;
    int m_lastLength = 0;
    int m_stackSize = 0;

    int m_minCodeSize = 0;
    int m_codeSize = 0;
    int m_clearCode = 0;
    int m_endCode = 0;
    int m_nextFree = 0;
    int m_limit = 0;
    int m_firstCode = 0;
    int m_oldCode = 0;

    // Bit reader over the current sub-block.
    std::array<std::uint8_t, 255> m_block{};
    int m_blockLength = 0;
    int m_blockPosition = 0;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
    bool m_firstCall = true;
    bool m_done = false;       // the zero-length sub-block (or the end of the stream) was reached
    bool m_zeroBlock = false;  // the stream stands after the frame's terminator
};

} // namespace gif
