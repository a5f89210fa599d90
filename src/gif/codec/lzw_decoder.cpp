#include "gif/codec/lzw_decoder.h"

#include <algorithm>
#include <cstring>

namespace gif {

namespace {
// Codes returned instead of a pixel: the data ran out, or the end code was met.
constexpr int kUnderRun = -1;
constexpr int kEnd = -2;
// Strings are copied in blocks of 16 bytes while that many bytes stand free after them in the
// output; a block may run past the string's end into bytes that later strings overwrite.
constexpr int kBlock = 16;
constexpr std::int64_t kSlack = kBlock;
// The input buffer holds at most this many bytes of sub-blocks (plus the 8 zero bytes).
constexpr std::int64_t kInputChunk = 64 * 1024;

// The literals' strings: literal c stands at c, with room for one block after the last.
struct Literals {
    std::uint8_t bytes[256 + kBlock];
    constexpr Literals() : bytes{}
    {
        for (int i = 0; i < 256; ++i)
            bytes[i] = std::uint8_t(i);
    }
};
constexpr Literals kLiterals;

// Copies length bytes (rounded up to whole blocks) from `from` to `to`; each block is loaded
// whole before it is stored, so a string that ends where it is copied to (the previous string,
// for the entry being defined) comes out right up to its own length.
inline void copyBlocks(std::uint8_t* to, const std::uint8_t* from, int length)
{
    for (int i = 0; i < length; i += kBlock) {
        std::uint8_t block[kBlock];
        std::memcpy(block, from + i, kBlock);
        std::memcpy(to + i, block, kBlock);
    }
}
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
    m_minCodeSize = std::min(minimum, 8);
    m_clearCode = 1 << m_minCodeSize;
    m_endCode = m_clearCode + 1;
    initTable();
    m_firstCall = true;
    m_done = false;
    m_zeroBlock = false;

    int result = 0;
    if (data && width > 0 && height > 0) {
        const std::int64_t total = std::int64_t(width) * height;
        if (!interlaced) {
            // Blocks copied past the last pixel written are put back to the fill when the data
            // stops early (or is found corrupt).
            const std::uint8_t fill = data[total - 1];
            m_written = 0;
            try {
                const std::int64_t done = decodePixels(data, total, result);
                std::fill(data + done, data + std::min(total, done + kSlack), fill);
            } catch (...) {
                std::fill(data + m_written, data + std::min(total, m_written + kSlack), fill);
                throw;
            }
        } else {
            // Decoded in stream order, then each row is moved to its place in the passes; rows
            // the data never reached keep what data held.
            const auto linear = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(total));
            const std::int64_t done = decodePixels(linear.get(), total, result);
            static const int passStart[4] = {0, 4, 2, 1};
            static const int passStep[4] = {8, 8, 4, 2};
            int row = 0;
            int pass = 0;
            for (std::int64_t at = 0; at < done; at += width) {
                const std::int64_t n = std::min<std::int64_t>(width, done - at);
                std::copy_n(linear.get() + at, n, data + std::int64_t(row) * width);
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
    // While every code since the last clear named a defined entry (or the one being defined),
    // decodeRun copies each string from where it already stands. Any other code (clear, end,
    // one past the table) goes through stringStep, which spells the string on the stack by the
    // entries' chains; a clear makes the table clean again.
    bool clean = false;
    while (done < total) {
        if (clean) {
            done = decodeRun(out, total, done);
            if (done >= total)
                break;
        }
        if (m_stackSize == 0) {
            m_written = done;
            const int step = stringStep();
            if (step < 0) {
                result = step;
                break;
            }
            // Right after a clear the string is one literal pixel and the table is fresh.
            clean = step == 1;
            m_lastString = out + done;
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

std::int64_t LzwDecoder::decodeRun(std::uint8_t* out, std::int64_t total, std::int64_t done)
{
    // The state lives in locals for the loop and goes back to the members when it stops. The
    // width of the codes grows while the next free entry reaches 1 << codeSize, up to 12 bits.
    const std::uint8_t* input = m_input.get();
    std::uint64_t position = m_bitPosition;
    std::uint64_t end = std::min(std::uint64_t(m_inputBytes) * 8, m_cutBit);
    int codeSize = m_codeSize;
    std::uint32_t mask = (1u << codeSize) - 1;
    int nextFree = m_nextFree;
    int oldCode = m_oldCode;
    const std::uint8_t* last = m_lastString;
    int lastLength = m_lastLength;
    std::uint8_t* to = out + done;
    std::uint8_t* const outEnd = out + total;
    while (to < outEnd) {
        if (position + std::uint64_t(codeSize) > end) {
            m_bitPosition = position;
            m_written = to - out;
            const bool more = position + std::uint64_t(codeSize) <= std::uint64_t(m_inputBytes) * 8 || refill(codeSize);
            input = m_input.get();
            position = m_bitPosition;
            if (position + std::uint64_t(codeSize) > m_cutBit)
                reportCut();
            end = std::min(std::uint64_t(m_inputBytes) * 8, m_cutBit);
            if (!more)
                break;
        }
        std::uint64_t word;
        std::memcpy(&word, input + (position >> 3), sizeof word);
        const int code = int((word >> (position & 7)) & mask);
        const std::uint8_t* from;
        int length;
        if (code < nextFree) {
            // A defined entry: its string stands before to (or among the literals), so the copy
            // never overlaps it. The clear and end codes have length 0.
            length = m_length[std::size_t(code)];
            if (length == 0)
                break;
            from = m_string[std::size_t(code)];
        } else if (code == nextFree && nextFree < 4096) {
            // The entry being defined: the previous string, which ends at to, and its own first
            // pixel, which the copy below puts after it.
            length = lastLength + 1;
            from = last;
        } else {
            break;
        }
        position += std::uint64_t(codeSize);
        const std::uint8_t first = *from;
        const std::int64_t left = outEnd - to;
        if (length + kSlack <= left) {
            copyBlocks(to, from, length);
            to[length - 1] = code < nextFree ? m_suffix[std::size_t(code)] : first;
        } else {
            // The last strings of the frame, copied exactly (and cut at its end).
            const int n = int(std::min<std::int64_t>(length, left));
            std::memmove(to, from, std::size_t(std::min(n, length - 1)));
            if (n == length)
                to[length - 1] = code < nextFree ? m_suffix[std::size_t(code)] : first;
        }
        if (nextFree < 4096) {
            const std::size_t entry = std::size_t(nextFree);
            m_prefix[entry] = std::uint16_t(oldCode);
            m_suffix[entry] = first;
            m_string[entry] = last;
            m_length[entry] = std::uint16_t(lastLength + 1);
            ++nextFree;
            if (nextFree > int(mask) && codeSize < 12) {
                ++codeSize;
                mask = (1u << codeSize) - 1;
            }
        }
        oldCode = code;
        last = to;
        lastLength = length;
        to += std::min<std::int64_t>(length, left);
    }
    m_bitPosition = position;
    m_codeSize = codeSize;
    m_limit = 1 << codeSize;
    m_nextFree = nextFree;
    m_oldCode = oldCode;
    m_firstCode = *last;
    m_lastString = last;
    m_lastLength = lastLength;
    return to - out;
}

void LzwDecoder::skipToTerminator()
{
    if (m_zeroBlock || m_done)
        return;
    SkipBlocks(m_stream);
    m_zeroBlock = true;
    m_done = true;
}

void LzwDecoder::initTable()
{
    // Literals, clear and end are never redefined: they are set once per frame. Every other
    // entry reads as an empty chain (prefix 0, suffix 0) until it is defined; that is only looked
    // at after a code past the next free entry, so those entries are emptied then (see
    // emptyUndefinedEntries), not for every frame.
    for (int i = 0; i < m_clearCode; ++i) {
        m_prefix[std::size_t(i)] = 0;
        m_suffix[std::size_t(i)] = std::uint8_t(i);
        m_string[std::size_t(i)] = kLiterals.bytes + i;
        m_length[std::size_t(i)] = 1;
    }
    for (int i = m_clearCode; i < m_clearCode + 2; ++i) {
        m_prefix[std::size_t(i)] = 0;
        m_suffix[std::size_t(i)] = 0;
        m_length[std::size_t(i)] = 0;
    }
    m_undefinedEmpty = false;
    m_nextFree = m_clearCode + 2;
    resetTable();
}

void LzwDecoder::emptyUndefinedEntries()
{
    if (m_undefinedEmpty)
        return;
    // Entries at and past the next free one were never defined since the last clear, which
    // emptied those defined before it.
    std::fill(m_prefix.begin() + m_nextFree, m_prefix.end(), 0);
    std::fill(m_suffix.begin() + m_nextFree, m_suffix.end(), 0);
    m_undefinedEmpty = true;
}

void LzwDecoder::resetTable()
{
    // Once undefined entries must read as empty, the entries made since the last clear are
    // emptied: a flood of clear codes costs what the entries between them cost, not a whole
    // table each.
    if (m_undefinedEmpty) {
        std::fill(m_prefix.begin() + m_clearCode + 2, m_prefix.begin() + m_nextFree, 0);
        std::fill(m_suffix.begin() + m_clearCode + 2, m_suffix.begin() + m_nextFree, 0);
    }
    m_codeSize = m_minCodeSize + 1;
    m_limit = 2 * m_clearCode;
    m_nextFree = m_clearCode + 2;
    m_stackSize = 0;
}

void LzwDecoder::addEntry(int prefix, std::uint8_t first)
{
    if (m_nextFree < 4096) {
        m_prefix[std::size_t(m_nextFree)] = std::uint16_t(prefix);
        m_suffix[std::size_t(m_nextFree)] = first;
        // Strings spelled on the stack are not kept: the table is no longer clean.
        m_length[std::size_t(m_nextFree)] = 0;
        ++m_nextFree;
        if (m_nextFree >= m_limit && m_limit < 4096) {
            m_limit *= 2;
            ++m_codeSize;
        }
    }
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
            // The previous code (itself past the table when the data is corrupt) and its first
            // pixel; its chain may lead through entries never defined.
            emptyUndefinedEntries();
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
        addEntry(m_oldCode, std::uint8_t(m_firstCode));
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

int LzwDecoder::readCode()
{
    if (m_firstCall) {
        m_firstCall = false;
        return m_clearCode;
    }
    const bool enough = m_bitPosition + std::uint64_t(m_codeSize) <= std::uint64_t(m_inputBytes) * 8 ||
                        refill(m_codeSize);
    if (m_bitPosition + std::uint64_t(m_codeSize) > m_cutBit)
        reportCut();
    if (!enough) {
        if (m_zeroBlock)
            warning("Decoder bit buffer under-run");
        return kUnderRun;
    }
    std::uint64_t word;
    std::memcpy(&word, m_input.get() + (m_bitPosition >> 3), sizeof word);
    const int code = int((word >> (m_bitPosition & 7)) & ((1u << m_codeSize) - 1));
    m_bitPosition += std::uint64_t(m_codeSize);
    return code;
}

void LzwDecoder::reportCut()
{
    m_cutBit = kNoCut;
    warning("Premature end of data");
}

bool LzwDecoder::refill(int bits)
{
    if (!m_input) {
        // Room for every sub-block the stream can still hold, up to the chunk size.
        const std::int64_t left = std::max<std::int64_t>(m_stream.Size() - m_stream.Position(), 0);
        m_inputCapacity = std::min(kInputChunk, left + 255);
        m_input = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t(m_inputCapacity + 8));
        m_inputBytes = 0;
        m_bitPosition = 0;
    }
    // The bytes already taken whole go; the partly taken one stays with its bit offset.
    const std::int64_t taken = std::int64_t(m_bitPosition >> 3);
    if (taken > 0) {
        std::memmove(m_input.get(), m_input.get() + taken, std::size_t(m_inputBytes - taken));
        m_inputBytes -= taken;
        m_bitPosition &= 7;
        if (m_cutBit != kNoCut)
            m_cutBit -= std::uint64_t(taken) * 8;
    }
    while (!m_done && m_inputBytes + 255 <= m_inputCapacity) {
        const int length = ReadByte(m_stream);
        if (length < 0) {
            m_done = true;
            break;
        }
        if (length == 0) {
            m_done = true;
            m_zeroBlock = true;
            break;
        }
        const std::int64_t count = std::max<std::int64_t>(m_stream.Read(m_input.get() + m_inputBytes, length), 0);
        if (count < length) {
            // Cut short by the end of the stream: reported when the codes reach it.
            m_cutBit = std::uint64_t(m_inputBytes) * 8;
        }
        m_inputBytes += count;
    }
    std::memset(m_input.get() + m_inputBytes, 0, 8);
    return std::uint64_t(m_inputBytes) * 8 >= m_bitPosition + std::uint64_t(bits);
}

} // namespace gif
