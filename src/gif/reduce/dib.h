#pragma once
// Device-independent bitmaps for the colour reduction: a reader that gives the rows of a bitmap in
// a fixed pixel format (24 bits: blue, green, red per pixel), and a writer that collects rows in a
// private bitmap (rows stored bottom-up, 32-bit aligned) and copies them into the target bitmap
// when it is destroyed.

#include <cstdint>
#include <vector>

#include "gif/core/graphics.h"

namespace gif {

class TDIB {
public:
    TDIB(QImage& bitmap, TPixelFormat pixelFormat) : m_bitmap(bitmap), m_pixelFormat(pixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    virtual std::uint8_t* GetScanline(int row) = 0;
    TPixelFormat PixelFormat() const { return m_pixelFormat; }

protected:
    QImage& m_bitmap;
    TPixelFormat m_pixelFormat;
};

// Reads a bitmap in the pixel format given (1, 8 or 24 bits; anything else is read as 24 bits).
// 1-bit rows are eight pixels a byte, most significant bit first. The source keeps its own format.
class TDIBReader : public TDIB {
public:
    TDIBReader(QImage& bitmap, TPixelFormat pixelFormat);
    std::uint8_t* GetScanline(int row) override;
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }

private:
    QImage m_image;
};

class TDIBWriter : public TDIB {
public:
    // Only 8 bits (with the palette) and 24 bits are accepted: else "Unsupported PixelFormat".
    // A width or height of 0: "Invalid image dimensions".
    TDIBWriter(QImage& bitmap, TPixelFormat pixelFormat, int width, int height, HPALETTE palette);
    ~TDIBWriter() override;

    // Row addresses of the private bitmap; a row outside 0..height-1 raises EInvalidGraphicOperation.
    std::uint8_t* GetScanline(int row) override;

private:
    void createBitmap();

    HPALETTE m_palette;
    int m_width;
    int m_height;
    std::int64_t m_rowBytes = 0;
    std::vector<std::uint8_t> m_pixels;
    bool m_created = false;
};

} // namespace gif
