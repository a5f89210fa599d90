// Decodes arbitrary bytes as one frame's LZW image data with the GIF library's decoder and with a
// plain decoder written here (each string spelled by walking the table's chains, the codes read
// bit by bit from one sub-block at a time) and aborts when they disagree: pixels, the fill left
// where the data stops, warnings, the error raised and where the stream stands afterwards.
//
// Input: width - 1 (low byte, then 2 bits), height - 1 (6 bits), flags (bit 0: interlaced), the
// fill byte, then the image data (minimum code size, sub-blocks, terminator) as a file holds it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "gif/codec/lzw_decoder.h"
#include "gif/core/gif_exception.h"
#include "gif/core/stream.h"

namespace {

using fuzzing::check;

// Reference decoder over the raw image data (minimum code size byte, then length-prefixed
// sub-blocks); after decode the caller compares its pixels, warnings, error text and position with
// the library's, so each field below mirrors one piece of decoder state: the table, the string
// stack, the current sub-block and the bit buffer.
class PlainDecoder {
public:
    PlainDecoder(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    std::vector<std::string> warnings;
    std::string error;
    // Clamped because skipping a sub-block adds its announced length even when fewer bytes remain;
    // a length byte of 200 with 10 bytes left moves the position past the end, and it is reported
    // as the end.
    std::size_t position() const { return std::min(m_position, m_size); }

    // With no byte for the minimum code size nothing is decoded and out keeps its fill; otherwise
    // pixels are popped one at a time, and a new code is read only once the stack is empty, so a
    // string may run across row ends.
    void decode(std::uint8_t* out, int width, int height, bool interlaced)
    {
        const int minimum = readByte();
        if (minimum < 0)
            return;
        // Capped at 8 so the clear code is at most 256: a byte of 12 decodes with clear 256, end
        // 257 and 9-bit codes.
        m_minCodeSize = std::min(minimum, 8);
        m_clearCode = 1 << m_minCodeSize;
        m_endCode = m_clearCode + 1;
        resetTable();
        const std::int64_t total = std::int64_t(width) * height;
        std::vector<std::uint8_t> linear(static_cast<std::size_t>(total));
        int result = 0;
        std::int64_t done = 0;
        try {
            while (done < total) {
                if (m_stackSize == 0) {
                    result = stringStep();
                    // A negative result is kUnderRun or kEnd and stops the frame early; the pixels
                    // not reached keep their fill.
                    if (result < 0)
                        break;
                    // Reset so a finished frame leaves result at 0 and the terminator is skipped
                    // below.
                    result = 0;
                }
                // The stack holds a string last byte first, so popping from the top yields it in
                // order.
                linear[std::size_t(done++)] = m_stack[std::size_t(--m_stackSize)];
            }
        } catch (const gif::GIFException& e) {
            error = e.what();
        }
        // Rows in stream order to their places (in the passes when interlaced); an interlaced
        // frame that raised keeps none of them.
        if (interlaced && !error.empty())
            return;
        // Interlaced rows go 0, 8, 16…, then 4, 12…, then 2, 6…, then 1, 3…; for height 5 the rows
        // filled are 0, 4, 2, 1, 3.
        static const int passStart[4] = {0, 4, 2, 1};
        static const int passStep[4] = {8, 8, 4, 2};
        int row = 0;
        int pass = 0;
        for (std::int64_t at = 0; at < done; at += width) {
            // The last row may be partial when the data stopped mid-row; the rest of it keeps the
            // fill.
            const std::int64_t n = std::min<std::int64_t>(width, done - at);
            std::copy_n(linear.data() + at, n, out + std::int64_t(row) * width);
            if (interlaced) {
                row += passStep[pass];
                while (row >= height && pass < 3) {
                    ++pass;
                    row = passStart[pass];
                }
            } else {
                ++row;
            }
        }
        // Skipped after a full frame or an under-run but not after an error; after kEnd it was
        // already skipped and m_done makes this call do nothing.
        if (error.empty() && (result >= 0 || result == kUnderRun))
            skipToTerminator();
    }

private:
    // kUnderRun: no bits left for a code; kEnd: the end code was read and the terminator skipped.
    static constexpr int kUnderRun = -1;
    static constexpr int kEnd = -2;

    // Returns -1 past the end, distinct from every byte value.
    int readByte() { return m_position < m_size ? m_data[m_position++] : -1; }

    // Roots map to themselves; with minimum size 2 the clear code is 4, end 5, the first free
    // entry 6, and codes are 3 bits until the table reaches 8 entries.
    void resetTable()
    {
        m_prefix.fill(0);
        m_suffix.fill(0);
        for (int i = 0; i < m_clearCode; ++i)
            m_suffix[std::size_t(i)] = std::uint8_t(i);
        m_codeSize = m_minCodeSize + 1;
        m_limit = 2 * m_clearCode;
        m_nextFree = m_clearCode + 2;
        m_stackSize = 0;
    }

    // Follows length bytes until a zero length or the end of the data; m_done guards against
    // skipping twice, since readCode may already have consumed the zero block.
    void skipToTerminator()
    {
        if (m_done)
            return;
        for (int length = readByte(); length > 0; length = readByte())
            m_position += std::size_t(length);
        m_done = true;
    }

    // The first call returns a clear code without reading, so the first real code is handled as
    // one following a clear; bits are taken lowest first, each new byte placed above the bits
    // still held.
    int readCode()
    {
        if (m_firstCall) {
            m_firstCall = false;
            return m_clearCode;
        }
        while (m_bitCount < m_codeSize) {
            if (m_blockPosition < m_blockLength) {
                m_bits |= std::uint64_t(m_block[std::size_t(m_blockPosition++)]) << m_bitCount;
                m_bitCount += 8;
                continue;
            }
            // Once done the buffer cannot be refilled; the warning is raised only when a
            // zero-length block ended the data, not when the bytes simply ran out.
            if (m_done) {
                if (m_zeroBlock)
                    warnings.push_back("Decoder bit buffer under-run");
                return kUnderRun;
            }
            const int length = readByte();
            if (length < 0) {
                m_done = true;
                return kUnderRun;
            }
            if (length == 0) {
                m_done = true;
                m_zeroBlock = true;
                continue;
            }
            std::size_t count = std::size_t(length);
            // A sub-block announcing more bytes than remain keeps what is there and warns.
            if (count > m_size - m_position) {
                warnings.push_back("Premature end of data");
                count = m_size - m_position;
            }
            std::copy_n(m_data + m_position, count, m_block.begin());
            m_position += count;
            m_blockLength = int(count);
            m_blockPosition = 0;
        }
        // Takes the low m_codeSize bits: with 3-bit codes and bits 10110 the code is 110 (6) and
        // 10 stays for the next code.
        const int code = int(m_bits & ((1u << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    // Pushes one code's string onto the stack; returns 1 for the literal after a clear, 0
    // otherwise, or a negative value to stop.
    int stringStep()
    {
        int code = readCode();
        if (code < 0)
            return code;
        if (code == m_clearCode) {
            resetTable();
            do {
                code = readCode();
                if (code < 0)
                    return code;
            } while (code == m_clearCode);
            if (code == m_endCode) {
                skipToTerminator();
                return kEnd;
            }
            // A code after a clear must be a root; one above the end code has no entry and ends
            // the frame as an under-run, without a warning.
            if (code > m_endCode)
                return kUnderRun;
            m_firstCode = code;
            m_oldCode = code;
            m_stack[std::size_t(m_stackSize++)] = std::uint8_t(code);
            return 1;
        }
        if (code == m_endCode) {
            skipToTerminator();
            return kEnd;
        }
        const int incoming = code;
        // A code not yet in the table stands for the previous string plus its own first byte; that
        // byte is pushed first so it comes out last.
        if (code >= m_nextFree) {
            m_stack[std::size_t(m_stackSize++)] = std::uint8_t(m_firstCode);
            code = m_oldCode;
        }
        // The prefix chain is walked down to a root; a self-reference or a stack grown to 4096
        // raises instead of looping or running on.
        while (code >= m_clearCode) {
            if (m_prefix[std::size_t(code)] == code || m_stackSize >= 4096)
                gif::Error("Circular decoder table entry");
            m_stack[std::size_t(m_stackSize++)] = m_suffix[std::size_t(code)];
            code = m_prefix[std::size_t(code)];
        }
        m_firstCode = m_suffix[std::size_t(code)];
        m_stack[std::size_t(m_stackSize++)] = std::uint8_t(m_firstCode);
        // The new entry is the previous string plus this string's first byte; the code size grows
        // when the next free entry reaches the limit, up to 12 bits at 4096, after which no
        // entries are added.
        if (m_nextFree < 4096) {
            m_prefix[std::size_t(m_nextFree)] = std::uint16_t(m_oldCode);
            m_suffix[std::size_t(m_nextFree)] = std::uint8_t(m_firstCode);
            ++m_nextFree;
            if (m_nextFree >= m_limit && m_limit < 4096) {
                m_limit *= 2;
                ++m_codeSize;
            }
        }
        // The code as read is kept, not the previous code substituted in the case above.
        m_oldCode = incoming;
        return 0;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    std::array<std::uint16_t, 4096> m_prefix{};
    std::array<std::uint8_t, 4096> m_suffix{};
    // Longer than 4096 to leave room for the pushes made outside the checked chain walk.
    std::array<std::uint8_t, 4100> m_stack{};
    int m_stackSize = 0;
    int m_minCodeSize = 0, m_codeSize = 0, m_clearCode = 0, m_endCode = 0, m_nextFree = 0, m_limit = 0;
    int m_firstCode = 0, m_oldCode = 0;
    // One sub-block, whose length byte limits it to 255 bytes.
    std::array<std::uint8_t, 255> m_block{};
    int m_blockLength = 0, m_blockPosition = 0;
    std::uint64_t m_bits = 0;
    int m_bitCount = 0;
    // m_firstCall yields the initial clear code; m_done marks that no sub-block follows;
    // m_zeroBlock records that a zero-length block ended the data, which decides the under-run
    // warning.
    bool m_firstCall = true, m_done = false, m_zeroBlock = false;
};

} // namespace

// Example header: bytes 0x10 0x0D give width 1 + (0x10 | 1 << 8) = 273 and height 1 + (0x0D >> 2)
// = 4; widths span 1 to 1024 and heights 1 to 64.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const int width = 1 + (data[0] | ((data[1] & 3) << 8));
    const int height = 1 + (data[1] >> 2);
    const bool interlaced = data[2] & 1;
    const std::uint8_t fill = data[3];
    const std::uint8_t* imageData = data + 4;
    const std::size_t imageSize = size - 4;
    const std::size_t total = std::size_t(width) * std::size_t(height);

    // Both outputs start as the fill, so pixels neither decoder reaches compare equal.
    std::vector<std::uint8_t> ours(total, fill);
    gif::TMemoryStream stream(imageData, std::int64_t(imageSize));
    std::vector<std::string> warnings;
    std::string error;
    gif::LzwDecoder decoder(
        stream, [&](const void*, std::uint8_t, const std::string& message) { warnings.push_back(message); }, nullptr);
    try {
        decoder.Decode(ours.data(), width, height, interlaced);
    } catch (const gif::GIFException& e) {
        error = e.what();
    }

    std::vector<std::uint8_t> plain(total, fill);
    PlainDecoder reference(imageData, imageSize);
    reference.decode(plain.data(), width, height, interlaced);

    check(error == reference.error);
    check(ours == plain);
    check(warnings == reference.warnings);
    // The stream position is compared only when no error was raised.
    if (error.empty())
        check(std::size_t(stream.Position()) == reference.position());
    return 0;
}
