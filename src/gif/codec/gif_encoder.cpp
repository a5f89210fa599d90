/*
 * Writes GIF image data as a variable-width code stream through two subclasses of TGIFEncoder.
 * TLZWEncoder compresses with a string table; TRLEEncoder tracks runs of one colour and codes each
 * run as pixel codes plus run codes numbered from the base code. Compress() sets the code widths,
 * the clear and end codes and the pixel cursor, runs DoCompress(), and then writes the end code.
 * All output passes through a TGIFWriter that exists only during that call, and pixels are walked
 * either as the whole frame or row by row through the four interlace passes in nextRow().
 */
#include "gif/codec/gif_encoder.h"

#include <vector>

namespace gif {

// ---- THashTable ----

THashTable::THashTable() : m_slots(HashSize, kEmpty), m_used(MaxEntries) {}

// Resets only the m_count slots listed in m_used, not all HashSize slots.
void THashTable::Clear()
{
    for (int i = 0; i < m_count; ++i)
        m_slots[m_used[std::size_t(i)]] = kEmpty;
    m_count = 0;
}

// ---- TGIFEncoder ----

TGIFEncoder::TGIFEncoder(TGIFWarning onWarning) : m_onWarning(std::move(onWarning)) {}

TGIFEncoder::~TGIFEncoder() = default;

void TGIFEncoder::Compress(TStream& stream, int bitsPerPixel, int maxColor, const std::uint8_t* data,
                           bool interlaced, int height, int width)
{
    m_stream = &stream;
    m_maxColor = maxColor;
    // The minimum code size is clamped to 2 through 8: one bit per pixel writes 2, giving 3-bit
    // codes, clear code 4 and end code 5.
    m_bitsPerPixel = bitsPerPixel < 2 ? 2 : bitsPerPixel;
    if (m_bitsPerPixel > 8)
        m_bitsPerPixel = 8;
    m_data = data;
    m_interlace = interlaced;
    m_height = height;
    m_width = width;
    WriteByte(stream, std::uint8_t(m_bitsPerPixel));

    // Example: 8 bits per pixel gives 9-bit codes, clear code 256, end code 257 and first free
    // code 258.
    m_initialBitsPerCode = m_bitsPerPixel + 1;
    m_bitsPerCode = m_initialBitsPerCode;
    m_maxCode = (1 << m_bitsPerCode) - 1;
    m_clearCode = 1 << m_bitsPerPixel;
    m_EOFCode = m_clearCode + 1;
    m_baseCode = m_clearCode + 2;
    m_bitBuffer = 0;
    m_bitCount = 0;
    m_clearFlag = false;

    // Interlaced frames queue only the first row, and nextRow() supplies each later one; otherwise
    // the whole frame is one span.
    m_pixelsLeft = interlaced ? std::int64_t(width) : std::int64_t(width) * height;
    m_row = 0;
    m_interlacePass = 0;
    m_pixel = data;

    m_writer = std::make_unique<TGIFWriter>(stream, m_onWarning);
    try {
        // A null buffer or an empty size skips coding, so the data holds only the end code.
        if (data && width >= 1 && height >= 1)
            DoCompress();
        Output(m_EOFCode);
    } catch (...) {
        m_writer.reset();
        throw;
    }
    m_writer.reset();
    // A zero byte ends the image data in GIF.
    WriteByte(stream, 0);
}

bool TGIFEncoder::nextRow()
{
    if (!m_interlace)
        return false;
    m_pixelsLeft = m_width;
    // Passes: rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, 5, ... A pass that has no row in
    // a short image is passed over.
    static const int start[4] = {0, 4, 2, 1};
    static const int step[4] = {8, 8, 4, 2};
    // Example, height 5: row 0, then 8 is past the end, so pass 1 gives 4; 12 leads to pass 2 at
    // row 2; 6 leads to pass 3 at row 1, then 3; then 5 ends. For height 1, rows 4, 2 and 1 are
    // all skipped and the frame ends after row 0.
    m_row += step[m_interlacePass];
    while (m_row >= m_height && m_interlacePass < 3) {
        ++m_interlacePass;
        m_row = start[m_interlacePass];
    }
    if (m_row >= m_height)
        return false;
    // Rows are contiguous runs of width bytes, so a row starts at row times width, computed in 64
    // bits.
    m_pixel = m_data + std::int64_t(m_row) * m_width;
    return true;
}

void TGIFEncoder::Output(int code)
{
    // Codes are packed least significant bit first, and whole bytes leave at once, so at most 7
    // bits stay buffered between calls.
    m_bitBuffer |= std::uint32_t(code) << m_bitCount;
    m_bitCount += m_bitsPerCode;
    while (m_bitCount >= 8) {
        m_writer->WriteByte(std::uint8_t(m_bitBuffer & 0xFF));
        m_bitBuffer >>= 8;
        m_bitCount -= 8;
    }
    if (code == m_EOFCode) {
        // The end code flushes the last partial byte, padded with zero bits.
        while (m_bitCount > 0) {
            m_writer->WriteByte(std::uint8_t(m_bitBuffer & 0xFF));
            m_bitBuffer >>= 8;
            m_bitCount -= 8;
        }
        m_bitCount = 0;
        m_bitBuffer = 0;
    }
}

void TGIFEncoder::Clear()
{
    // m_clearFlag marks that a clear code has just gone out: TLZWEncoder::Output() resets the
    // width on it, and TRLEEncoder starts a run from an empty table.
    m_clearFlag = true;
    Output(m_clearCode);
}

// ---- TLZWEncoder ----

void TLZWEncoder::Output(int code)
{
    TGIFEncoder::Output(code);
    // Widening follows the code that used the last free entry: at 9 bits, once freeEntry passes
    // 511, later codes are 10 bits.
    if (m_freeEntry > m_maxCode || m_clearFlag) {
        if (m_clearFlag) {
            m_bitsPerCode = m_initialBitsPerCode;
            m_maxCode = (1 << m_bitsPerCode) - 1;
            m_clearFlag = false;
        } else {
            ++m_bitsPerCode;
            // maxCode 4096 is above any value freeEntry reaches before a clear, so widths stop at
            // 12.
            if (m_bitsPerCode == 12)
                m_maxCode = 4096;
            else
                m_maxCode = (1 << m_bitsPerCode) - 1;
        }
    }
}

void TLZWEncoder::Clear()
{
    TGIFEncoder::Clear();
    m_hashTable->Clear();
    // Clear and end take the two codes after the colours, so new strings start at clear + 2.
    m_freeEntry = m_clearCode + 2;
}

namespace {

// The encoder's string table through the hash table: any colour count.
struct HashedStrings {
    THashTable& table;
    std::uint32_t Lookup(int prefix, int pixel) const { return table.Lookup(key(prefix, pixel)); }
    void Insert(int prefix, int pixel, int code) { table.Insert(key(prefix, pixel), std::uint32_t(code)); }
    void Clear() { table.Clear(); }
    // Prefixes fit 12 bits and pixels 8, so each pair gets its own key: prefix 258 with pixel 5
    // gives 0x10205.
    static std::uint32_t key(int prefix, int pixel) { return (std::uint32_t(prefix) << 8) | std::uint32_t(pixel); }
};

// The string table of frames of at most 4 colours as one array indexed by prefix and pixel
// (32 KiB): a look-up is one load, where runs of long strings spend their time.
struct DenseStrings {
    static constexpr int kPixelBits = 2;
    std::vector<std::uint16_t> next = std::vector<std::uint16_t>(std::size_t(4096) << kPixelBits, 0);
    std::vector<std::uint32_t> used = std::vector<std::uint32_t>(4096);
    int count = 0;
    std::uint32_t Lookup(int prefix, int pixel) const
    {
        // Stored codes start at clear + 2 (at least 6), so 0 marks an empty cell and turns into
        // the 0xFFFF miss value.
        const std::uint16_t code = next[(std::size_t(prefix) << kPixelBits) | std::size_t(pixel)];
        return code ? code : 0xFFFF;
    }
    void Insert(int prefix, int pixel, int code)
    {
        const std::uint32_t at = (std::uint32_t(prefix) << kPixelBits) | std::uint32_t(pixel);
        next[at] = std::uint16_t(code);
        // Positions are recorded so that Clear() resets only the cells that were filled.
        used[std::size_t(count++)] = at;
    }
    void Clear()
    {
        for (int i = 0; i < count; ++i)
            next[used[std::size_t(i)]] = 0;
        count = 0;
    }
};

} // namespace

void TLZWEncoder::DoCompress()
{
    // The hash table is created even on the dense path, because TLZWEncoder::Clear() clears it.
    m_hashTable = std::make_unique<THashTable>();
    m_freeEntry = m_clearCode + 2;
    // The opening clear code goes out at the initial width before any pixel.
    Clear();
    // Pixels are checked against maxColor before each look-up, so with at most 4 colours every
    // index fits the 2 pixel bits.
    if (m_maxColor <= (1 << DenseStrings::kPixelBits) && std::int64_t(m_width) * m_height >= 4096) {
        DenseStrings strings;
        compress(strings);
    } else {
        HashedStrings strings{*m_hashTable};
        compress(strings);
    }
    m_hashTable.reset();
}

template <class Strings>
void TLZWEncoder::compress(Strings& table)
{
    // The loop keeps the coder's state in locals and writes codes itself; the state goes back to
    // the members before the end code is written.
    TGIFWriter& writer = *m_writer;
    std::uint64_t bitBuffer = m_bitBuffer;
    int bitCount = m_bitCount;
    int bitsPerCode = m_bitsPerCode;
    int maxCode = m_maxCode;
    int freeEntry = m_freeEntry;
    const int maxColor = m_maxColor;
    const int clearCode = m_clearCode;
    // Writes a code, then widens the codes once the table has outgrown them.
    const auto put = [&](int code) {
        bitBuffer |= std::uint64_t(code) << bitCount;
        bitCount += bitsPerCode;
        while (bitCount >= 8) {
            writer.WriteByte(std::uint8_t(bitBuffer));
            bitBuffer >>= 8;
            bitCount -= 8;
        }
        // The same widening rule as TLZWEncoder::Output, applied to the local copies.
        if (freeEntry > maxCode) {
            ++bitsPerCode;
            maxCode = bitsPerCode == 12 ? 4096 : (1 << bitsPerCode) - 1;
        }
    };
    // currentPixel() seeds the prefix, so the loop starts one byte past m_pixel.
    int prefix = currentPixel();
    // The pixels in the order they are coded: the whole frame, or row by row in the passes.
    const std::uint8_t* pixel = m_pixel + 1;
    const std::uint8_t* end = m_pixel + m_pixelsLeft;
    for (;;) {
        for (; pixel < end; ++pixel) {
            const int c = *pixel;
            if (c >= maxColor)
                Error("Color not in color table");
            const std::uint32_t code = table.Lookup(prefix, c);
            // A hit extends the current string; only a miss emits a code.
            if (code != 0xFFFF) {
                prefix = int(code);
                continue;
            }
            put(prefix);
            // At free entry 4095 the 12-bit table is full, so the string is not stored and the
            // table starts over.
            if (freeEntry >= 4095) {
                // The clear code goes out at the current width; the table starts again.
                bitBuffer |= std::uint64_t(clearCode) << bitCount;
                bitCount += bitsPerCode;
                while (bitCount >= 8) {
                    writer.WriteByte(std::uint8_t(bitBuffer));
                    bitBuffer >>= 8;
                    bitCount -= 8;
                }
                bitsPerCode = m_initialBitsPerCode;
                maxCode = (1 << bitsPerCode) - 1;
                table.Clear();
                freeEntry = clearCode + 2;
            } else {
                // Example at 8 bits: the first miss stores prefix plus pixel as code 258, and
                // freeEntry becomes 259.
                table.Insert(prefix, c, freeEntry);
                ++freeEntry;
            }
            prefix = c;
        }
        // The span is used up; nextRow() refills m_pixel and m_pixelsLeft for the next interlace
        // row, or returns false when the frame is done.
        m_pixelsLeft = 0;
        if (!nextRow())
            break;
        pixel = m_pixel;
        end = m_pixel + m_pixelsLeft;
    }
    // The pending string is emitted here, and Compress() then writes the end code through
    // Output().
    put(prefix);
    // Fewer than 8 bits remain after each put, so narrowing back to 32 bits loses nothing.
    m_bitBuffer = std::uint32_t(bitBuffer);
    m_bitCount = bitCount;
    m_bitsPerCode = bitsPerCode;
    m_maxCode = maxCode;
    m_freeEntry = freeEntry;
}

// ---- TRLEEncoder ----

void TRLEEncoder::DoCompress()
{
    // Example at 8 bits per pixel: bump point 255, clear point 254, and at most 4095 - 258 = 3837
    // run codes.
    m_initialBumpPoint = m_clearCode - 1;
    m_initialClearPoint = m_bitsPerPixel > 3 ? m_clearCode - 2 : 9;
    m_maxRunCodes = 4095 - m_baseCode;
    Clear();
    // -1 matches no pixel, so the first pixel always starts a new run.
    m_runPixel = -1;
    m_runCount = 0;
    bool more = true;
    while (more) {
        const int c = currentPixel();
        // A colour change flushes the finished run before the new pixel is counted.
        if (m_runCount > 0 && c != m_runPixel) {
            flush(m_runCount);
            m_runCount = 0;
        }
        if (m_runPixel == c) {
            ++m_runCount;
        } else {
            m_runPixel = c;
            m_runCount = 1;
        }
        more = nextPixel();
    }
    // No colour change ends the last run, so it is flushed here.
    if (m_runCount > 0)
        flush(m_runCount);
}

void TRLEEncoder::Clear()
{
    m_bumpPoint = m_initialBumpPoint;
    m_clearPoint = m_initialClearPoint;
    m_codesOutput = 0;
    m_tableMax = 0;
    TGIFEncoder::Clear();
    // The width resets after the clear code is written, so the clear code itself goes out at the
    // old width.
    m_bitsPerCode = m_initialBitsPerCode;
}

void TRLEEncoder::outputPlain(int code)
{
    // Any code sent through here ends the just-cleared state.
    m_clearFlag = false;
    Output(code);
    ++m_codesOutput;
    // Example at 8 bits per pixel: after 255 codes the width goes from 9 to 10, and the next bump
    // comes at 255 + 512 = 767.
    if (m_codesOutput >= m_bumpPoint) {
        ++m_bitsPerCode;
        m_bumpPoint += 1 << (m_bitsPerCode - 1);
    }
    // Flushes raise the clear point to m_maxRunCodes while a run is coded and restore it
    // afterwards.
    if (m_codesOutput >= m_clearPoint)
        Clear();
}

void TRLEEncoder::resetClearPoint()
{
    // Restoring the low clear point clears at once if more codes have already gone out.
    m_clearPoint = m_initialClearPoint;
    if (m_codesOutput >= m_clearPoint)
        Clear();
}

// Counts the codes needed for count pixels when successive codes cover 1, 2, 3, ... pixels, with a
// full sweep of runCodes codes covering runCodes(runCodes+1)/2 pixels. Example: count 10 with
// runCodes 3 is one sweep of 6 pixels at cost 3, then 4 pixels that need m = 3 (3·4 ≥ 8), total 6.
int TRLEEncoder::triangleCost(int count, int runCodes)
{
    const std::int64_t perRepeat = std::int64_t(runCodes) * (runCodes + 1) / 2;
    std::int64_t cost = 0;
    std::int64_t left = count;
    if (perRepeat > 0) {
        cost += (left / perRepeat) * runCodes;
        left %= perRepeat;
    }
    if (left > 0) {
        // Integer square root by Newton steps, then the smallest m with m(m+1) >= 2 left.
        std::int64_t m = left;
        std::int64_t next = (m + 1) / 2;
        while (next < m) {
            m = next;
            next = (m + left / m) / 2;
        }
        while (m > 0 && m * (m + 1) >= 2 * left)
            --m;
        while (m * (m + 1) < 2 * left)
            ++m;
        cost += m;
    }
    return int(cost);
}

void TRLEEncoder::flush(int count)
{
    // A single pixel is always sent as its own colour code.
    if (count == 1) {
        outputPlain(m_runPixel);
        return;
    }
    // Just after a clear the run builds the table; a table of at least 2 for this colour is
    // reused; otherwise the choice is between clearing and plain repeats.
    if (m_clearFlag)
        flushFromClear(count);
    else if (m_tableMax < 2 || m_tablePixel != m_runPixel)
        flushClearOrRepeat(count);
    else
        flushWithTable(count);
}

void TRLEEncoder::flushFromClear(int count)
{
    // Lifting the clear point stops this run's codes from clearing mid-run; resetClearPoint()
    // restores it.
    m_clearPoint = m_maxRunCodes;
    m_tablePixel = m_runPixel;
    // Code baseCode + n - 2 stands for n pixels, and each code covers one more than the last.
    // Example: 7 pixels give a pixel code, a 2-run, a 3-run and one plain pixel, leaving
    // m_tableMax at 4.
    int step = 1;
    while (count > 0) {
        if (step == 1) {
            m_tableMax = 1;
            outputPlain(m_runPixel);
            --count;
        } else if (count >= step) {
            m_tableMax = step;
            outputPlain(m_baseCode + step - 2);
            count -= step;
        } else if (count == 1) {
            ++m_tableMax;
            outputPlain(m_runPixel);
            count = 0;
        } else {
            ++m_tableMax;
            outputPlain(m_baseCode + count - 2);
            count = 0;
        }
        // A clear inside outputPlain sets the code count to 0, which restarts the sequence at one
        // pixel.
        step = m_codesOutput == 0 ? 1 : step + 1;
    }
    resetClearPoint();
}

void TRLEEncoder::flushClearOrRepeat(int count)
{
    // Example: 10 pixels cost 1 + 4 = 5 codes with a clear, against 10 as plain repeats.
    const int withClear = 1 + triangleCost(count, m_maxRunCodes);
    if (withClear < count) {
        Clear();
        flushFromClear(count);
        return;
    }
    for (; count > 0; --count)
        outputPlain(m_runPixel);
}

void TRLEEncoder::flushWithTable(int count)
{
    // Example: count 11 with m_tableMax 4 gives 2 full run codes and 3 pixels left.
    int repeats = count / m_tableMax;
    int leftover = count % m_tableMax;
    int leftoverCodes = leftover ? 1 : 0;
    // Past m_maxRunCodes, only the codes still allowed are repeats, and the rest is priced as a
    // clear plus a sweep.
    if (m_codesOutput + repeats + leftoverCodes > m_maxRunCodes) {
        repeats = m_maxRunCodes - m_codesOutput;
        leftover = count - repeats * m_tableMax;
        leftoverCodes = 1 + triangleCost(leftover, m_maxRunCodes);
    }
    // A clear and a fresh sweep are used when they take fewer codes than reusing the table.
    if (1 + triangleCost(count, m_maxRunCodes) < repeats + leftoverCodes) {
        Clear();
        flushFromClear(count);
        return;
    }
    m_clearPoint = m_maxRunCodes;
    for (; repeats > 0; --repeats)
        outputPlain(m_baseCode + m_tableMax - 2);
    if (leftover) {
        // A repeat may have reached the clear point and cleared, so the leftover is then coded
        // from an empty table.
        if (m_clearFlag)
            flushFromClear(leftover);
        else if (leftover == 1)
            outputPlain(m_runPixel);
        else
            outputPlain(m_baseCode + leftover - 2);
    }
    resetClearPoint();
}

} // namespace gif
