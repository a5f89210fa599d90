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

// 8009 slots, each a 20-bit key (prefix code * 256 + pixel) above a 12-bit code; all bits set = empty.
class THashTable {
public:
    static constexpr int HashSize = 8009;
    THashTable();
    void Clear();
    void Insert(std::uint32_t key, std::uint32_t code)
    {
        int slot = hashKey(key);
        const int displacement = slot == 0 ? 1 : HashSize - slot;
        while (m_slots[std::size_t(slot)] != 0xFFFFFFFFu)
            slot = nextSlot(slot, displacement);
        m_slots[std::size_t(slot)] = (key << 12) | (code & 0xFFF);
    }
    // The code stored for the key, or 0xFFFF when absent.
    std::uint32_t Lookup(std::uint32_t key) const
    {
        int slot = hashKey(key);
        const int displacement = slot == 0 ? 1 : HashSize - slot;
        for (int probes = 0; probes < HashSize; ++probes) {
            const std::uint32_t entry = m_slots[std::size_t(slot)];
            if (entry == 0xFFFFFFFFu)
                return 0xFFFF;
            if ((entry >> 12) == key)
                return entry & 0xFFF;
            slot = nextSlot(slot, displacement);
        }
        return 0xFFFF;
    }

private:
    static int hashKey(std::uint32_t key) { return int(((key >> 4) ^ key) % HashSize); }
    static int nextSlot(int slot, int displacement)
    {
        slot -= displacement;
        if (slot < 0)
            slot += HashSize;
        return slot;
    }
    std::vector<std::uint32_t> m_slots;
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
