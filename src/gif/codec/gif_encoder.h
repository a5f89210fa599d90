#pragma once
// Frame encoders: the shared driver that writes the minimum code size, the code stream in data
// sub-blocks and the terminator, the LZW encoder (strings found through an open-addressed hash
// table) and the RLE encoder (a valid LZW stream that only codes runs of one pixel value).

#include <cstdint>
#include <memory>
#include <vector>

#include "gif/codec/gif_writer.h"
#include "gif/core/gif_helpers.h"

namespace gif {

// The LZW encoder's string table: key (prefix code * 256 + pixel, 20 bits) to code (12 bits).
// 16384 slots of key above code (all bits set = empty), found by a multiplicative hash and linear
// probing; it holds at most MaxEntries entries (a quarter of the slots, so probes stay short), and
// Clear empties only the slots in use.
class THashTable {
public:
    static constexpr int HashSize = 16384;
    static constexpr int MaxEntries = 4096;
    THashTable();
    void Clear();
    // Adds a key that is not in the table; raises "Hash table full" past MaxEntries.
    void Insert(std::uint32_t key, std::uint32_t code)
    {
        if (m_count >= MaxEntries)
            Error("Hash table full");
        std::uint32_t slot = hashKey(key);
        while (m_slots[slot] != kEmpty)
            slot = (slot + 1) & (HashSize - 1);
        m_slots[slot] = (key << 12) | (code & 0xFFF);
        m_used[std::size_t(m_count++)] = std::uint16_t(slot);
    }
    // The code stored for the key, or 0xFFFF when absent.
    std::uint32_t Lookup(std::uint32_t key) const
    {
        std::uint32_t slot = hashKey(key);
        for (;;) {
            const std::uint32_t entry = m_slots[slot];
            if (entry == kEmpty)
                return 0xFFFF;
            if ((entry >> 12) == key)
                return entry & 0xFFF;
            slot = (slot + 1) & (HashSize - 1);
        }
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static std::uint32_t hashKey(std::uint32_t key) { return (key * 2654435761u) >> (32 - 14); }
    std::vector<std::uint32_t> m_slots;
    std::vector<std::uint16_t> m_used;
    int m_count = 0;
};

class TGIFEncoder {
public:
    explicit TGIFEncoder(TGIFWarning onWarning);
    virtual ~TGIFEncoder();
    TGIFEncoder(const TGIFEncoder&) = delete;
    TGIFEncoder& operator=(const TGIFEncoder&) = delete;

    // Writes one frame's image data at the stream position. Pixel values must be below maxColor.
    void Compress(TStream& stream, int bitsPerPixel, int maxColor, const std::uint8_t* data, bool interlaced,
                  int height, int width);

protected:
    virtual void Output(int code);
    // The first pixel of the next row of the interlace passes; false when there is none.
    bool nextRow();
    virtual void Clear();
    virtual void DoCompress() = 0;

    // Steps to the next pixel; false when the frame's pixels are done.
    bool nextPixel()
    {
        if (--m_pixelsLeft > 0) {
            ++m_pixel;
            return true;
        }
        return nextRow();
    }
    // The pixel under the cursor, checked against the colour count.
    int currentPixel() const
    {
        const int pixel = *m_pixel;
        if (pixel >= m_maxColor)
            Error("Color not in color table");
        return pixel;
    }

    TGIFWarning m_onWarning;
    int m_maxColor = 0;
    int m_bitsPerPixel = 2;
    TStream* m_stream = nullptr;
    int m_width = 0;
    int m_height = 0;
    bool m_interlace = false;
    const std::uint8_t* m_data = nullptr;
    std::unique_ptr<TGIFWriter> m_writer;
    std::uint32_t m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_clearFlag = false;
    int m_bitsPerCode = 0;
    int m_initialBitsPerCode = 0;
    int m_maxCode = 0;
    int m_clearCode = 0;
    int m_EOFCode = 0;
    int m_baseCode = 0;
    const std::uint8_t* m_pixel = nullptr;
    std::int64_t m_pixelsLeft = 0;
    int m_row = 0;
    int m_interlacePass = 0;
};

class TLZWEncoder : public TGIFEncoder {
public:
    using TGIFEncoder::TGIFEncoder;

protected:
    void Output(int code) override;
    void Clear() override;
    void DoCompress() override;

private:
    // The coding loop over a string table (the hash table, or an array for few colours).
    template <class Strings>
    void compress(Strings& table);

    int m_prefix = 0;
    int m_freeEntry = 0;
    std::unique_ptr<THashTable> m_hashTable;
};

class TRLEEncoder : public TGIFEncoder {
public:
    using TGIFEncoder::TGIFEncoder;

protected:
    void Clear() override;
    void DoCompress() override;

private:
    void outputPlain(int code);
    void flush(int count);
    void flushFromClear(int count);
    void flushClearOrRepeat(int count);
    void flushWithTable(int count);
    void resetClearPoint();
    static int triangleCost(int count, int runCodes);

    int m_maxRunCodes = 0;
    int m_initialBumpPoint = 0;
    int m_initialClearPoint = 0;
    int m_runPixel = -1;
    int m_runCount = 0;
    int m_tableMax = 0;
    int m_tablePixel = 0;
    int m_codesOutput = 0;
    int m_clearPoint = 0;
    int m_bumpPoint = 0;
};

} // namespace gif
