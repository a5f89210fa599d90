#include "gif/codec/lzw_decoder.h"

#include <algorithm>
#include <vector>

namespace gif {

namespace {
// Codes returned instead of a pixel: the data ran out, or the end code was met.
constexpr int kUnderRun = -1;
constexpr int kEnd = -2;
} // namespace

LzwDecoder::LzwDecoder(TStream& stream, TGIFWarning onWarning, const void* sender)
    : m_stream(stream), m_onWarning(std::move(onWarning)), m_sender(sender)
{
}

void LzwDecoder::warning(const char* message)
{
    if (m_onWarning)
        m_onWarning(m_sender, 1, message);
}

void LzwDecoder::Decode(std::uint8_t* data, int width, int height, bool interlaced)
{
    const int minimum = ReadByte(m_stream);
    if (minimum < 0)
        return;
    m_streamSize = m_stream.Size();
    m_minCodeSize = std::min(minimum, 8);
    m_clearCode = 1 << m_minCodeSize;
    m_endCode = m_clearCode + 1;
    resetTable();
    m_firstCall = true;
    m_done = false;
    m_zeroBlock = false;

    int result = 0;
    if (data && width > 0 && height > 0) {
        const std::int64_t total = std::int64_t(width) * height;
        if (!interlaced) {
            decodePixels(data, total, result);
        } else {
            // Decoded in stream order, then each row is moved to its place in the passes; rows
            // the data never reached keep what data held.
            std::vector<std::uint8_t> linear(static_cast<std::size_t>(total));
            const std::int64_t done = decodePixels(linear.data(), total, result);
            static const int passStart[4] = {0, 4, 2, 1};
            static const int passStep[4] = {8, 8, 4, 2};
            int row = 0;
            int pass = 0;
            for (std::int64_t at = 0; at < done; at += width) {
                const std::int64_t n = std::min<std::int64_t>(width, done - at);
                std::copy_n(linear.data() + at, n, data + std::int64_t(row) * width);
                row += passStep[pass];
                while (row >= height && pass < 3) {
                    ++pass;
                    row = passStart[pass];
                }
            }
        }
    }
    if (result >= 0 || result == kUnderRun)
        skipToTerminator();
}

std::int64_t LzwDecoder::decodePixels(std::uint8_t* out, std::int64_t total, int& result)
{
    std::int64_t done = 0;
    result = 0;
    // While every code of the stream so far named a defined entry (or the one being defined),
    // each entry's string already stands in out: it is copied from there, no chain is walked.
    // Any other code (clear, end, one past the table) goes through stringStep; a clear makes the
    // table clean again.
    bool clean = false;
    const bool addressable = total < (std::int64_t(1) << 32);
    while (done < total) {
        int code = 0;
        if (clean) {
            code = readCode();
            if (code < 0) {
                result = code;
                break;
            }
            const bool defined = code < m_clearCode || (code > m_endCode && code < m_nextFree);
            const bool repeat = code == m_nextFree && m_nextFree < 4096;
            if (defined || repeat) {
                const std::int64_t left = total - done;
                std::uint8_t* to = out + done;
                int length;
                std::uint8_t first;
                if (code < m_clearCode) {
                    length = 1;
                    first = std::uint8_t(code);
                    *to = first;
                } else if (defined) {
                    length = m_length[std::size_t(code)];
                    const std::uint8_t* from = out + m_offset[std::size_t(code)];
                    first = *from;
                    std::copy_n(from, std::min<std::int64_t>(length, left), to);
                } else {
                    // The entry being defined: the previous string and its own first pixel.
                    length = m_lastLength + 1;
                    const std::uint8_t* from = out + m_lastPosition;
                    first = *from;
                    std::copy_n(from, std::min<std::int64_t>(m_lastLength, left), to);
                    if (m_lastLength < left)
                        to[m_lastLength] = first;
                }
                if (m_nextFree < 4096) {
                    const std::size_t entry = std::size_t(m_nextFree);
                    m_prefix[entry] = std::uint16_t(m_oldCode);
                    m_suffix[entry] = first;
                    m_length[entry] = std::uint16_t(m_lastLength + 1);
                    m_offset[entry] = std::uint32_t(m_lastPosition);
                    ++m_nextFree;
                    if (m_nextFree >= m_limit && m_limit < 4096) {
                        m_limit *= 2;
                        ++m_codeSize;
                    }
                }
                m_firstCode = first;
                m_oldCode = code;
                m_lastPosition = done;
                m_lastLength = length;
                done += std::min<std::int64_t>(length, left);
                continue;
            }
        }
        if (m_stackSize == 0) {
            const int step = clean ? stringFromCode(code) : stringStep();
            if (step < 0) {
                result = step;
                break;
            }
            // Right after a clear the string is one literal pixel and the table is fresh.
            clean = step == 1 && addressable;
            m_lastPosition = done;
            m_lastLength = 1;
        }
        // The stack holds the string last pixel first.
        const std::int64_t n = std::min<std::int64_t>(m_stackSize, total - done);
        const std::uint8_t* top = m_stack.data() + m_stackSize;
        std::uint8_t* to = out + done;
        for (std::int64_t i = 0; i < n; ++i)
            to[i] = *--top;
        m_stackSize -= int(n);
        done += n;
    }
    return done;
}

void LzwDecoder::skipToTerminator()
{
    if (m_zeroBlock || m_done)
        return;
    SkipBlocks(m_stream);
    m_zeroBlock = true;
    m_done = true;
}

void LzwDecoder::resetTable()
{
    for (int i = 0; i < m_clearCode; ++i) {
        m_prefix[std::size_t(i)] = 0;
        m_suffix[std::size_t(i)] = std::uint8_t(i);
    }
    std::fill(m_prefix.begin() + m_clearCode, m_prefix.end(), 0);
    std::fill(m_suffix.begin() + m_clearCode, m_suffix.end(), 0);
    m_codeSize = m_minCodeSize + 1;
    m_limit = 2 * m_clearCode;
    m_nextFree = m_clearCode + 2;
    m_stackSize = 0;
}

int LzwDecoder::stringStep()
{
    const int code = readCode();
    if (code < 0)
        return code;
    return stringFromCode(code);
}

int LzwDecoder::stringFromCode(int code)
{
    if (code != m_clearCode) {
        if (code == m_endCode) {
            skipToTerminator();
            return kEnd;
        }
        const int incoming = code;
        if (code >= m_nextFree) {
            m_stack[std::size_t(m_stackSize++)] = std::uint8_t(m_firstCode);
            code = m_oldCode;
        }
        while (code >= m_clearCode) {
            // A chain never needs more steps than the table has entries; a longer one is a cycle.
            if (m_prefix[std::size_t(code)] == code || m_stackSize >= 4096)
                Error("Circular decoder table entry");
            m_stack[std::size_t(m_stackSize++)] = m_suffix[std::size_t(code)];
            code = m_prefix[std::size_t(code)];
        }
        m_firstCode = m_suffix[std::size_t(code)];
        m_stack[std::size_t(m_stackSize++)] = std::uint8_t(m_firstCode);
        if (m_nextFree < 4096) {
            m_prefix[std::size_t(m_nextFree)] = std::uint16_t(m_oldCode);
            m_suffix[std::size_t(m_nextFree)] = std::uint8_t(m_firstCode);
            ++m_nextFree;
            if (m_nextFree >= m_limit && m_limit < 4096) {
                m_limit *= 2;
                ++m_codeSize;
            }
        }
        m_oldCode = incoming;
        return 0;
    }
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
    if (code > m_endCode) {
        // The table was just cleared: no string code is defined yet. The data is corrupt.
        return kUnderRun;
    }
    m_firstCode = code;
    m_oldCode = code;
    m_stack[std::size_t(m_stackSize++)] = std::uint8_t(code);
    return 1;
}

int LzwDecoder::readCodeSlow()
{
    if (m_firstCall) {
        m_firstCall = false;
        return m_clearCode;
    }
    while (m_bitCount < m_codeSize) {
        if (m_blockPosition < m_blockLength) {
            // As many bytes of this sub-block as the bit buffer takes.
            do {
                m_bits |= std::uint32_t(m_block[std::size_t(m_blockPosition++)]) << m_bitCount;
                m_bitCount += 8;
            } while (m_bitCount <= 24 && m_blockPosition < m_blockLength);
            continue;
        }
        if (m_done) {
            if (m_zeroBlock)
                warning("Decoder bit buffer under-run");
            return kUnderRun;
        }
        const int length = ReadByte(m_stream);
        if (length < 0) {
            m_done = true;
            return kUnderRun;
        }
        if (length == 0) {
            m_done = true;
            m_zeroBlock = true;
            continue;
        }
        std::int64_t count = length;
        const std::int64_t left = m_streamSize - m_stream.Position();
        if (count > left) {
            warning("Premature end of data");
            count = std::max<std::int64_t>(left, 0);
        }
        ReadCheck(m_stream, m_block.data(), count);
        m_blockLength = int(count);
        m_blockPosition = 0;
    }
    const int code = int(m_bits & ((1u << m_codeSize) - 1));
    m_bits >>= m_codeSize;
    m_bitCount -= m_codeSize;
    return code;
}

} // namespace gif
