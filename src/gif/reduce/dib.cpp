/*
 * Gives the colour reduction row access to bitmaps. The reader converts a picture once into 1-bit,
 * 8-bit or 24-bit blue-green-red rows and hands out their addresses. The writer hands out rows of
 * a zeroed private buffer that is allocated on the first row request. When the writer is destroyed
 * it copies those rows top-down into the caller's QImage, adding a colour table for 8 bits or
 * swapping the bytes to red-green-blue for 24 bits. The writer's result exists only after it is
 * destroyed, so callers scope it around their row loop.
 */
#include "gif/reduce/dib.h"

#include <cstring>
#include <new>

#include "gif/core/gif_helpers.h"

namespace gif {

namespace {
constexpr const char* kScanLineError = "Scan line index out of range";
}

TDIBReader::TDIBReader(QImage& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat)
{
    switch (pixelFormat) {
    case TPixelFormat::pf1bit:
        m_image = bitmap.convertToFormat(QImage::Format_Mono);
        break;
    case TPixelFormat::pf8bit:
        m_image = bitmap.format() == QImage::Format_Indexed8 ? bitmap
                                                             : bitmap.convertToFormat(QImage::Format_Indexed8);
        break;
    default:
        // Any format other than 1 or 8 bits is recorded as 24 bits, so PixelFormat() reports what
        // the rows really hold.
        m_pixelFormat = TPixelFormat::pf24bit;
        m_image = bitmap.convertToFormat(QImage::Format_BGR888);
        break;
    }
}

std::uint8_t* TDIBReader::GetScanline(int row)
{
    if (row < 0 || row >= m_image.height())
        throw EInvalidGraphicOperation(kScanLineError);
    return m_image.scanLine(row);
}

TDIBWriter::TDIBWriter(QImage& bitmap, TPixelFormat pixelFormat, int width, int height, HPALETTE palette)
    : TDIB(bitmap, pixelFormat), m_palette(std::move(palette)), m_width(width), m_height(height)
{
    if (pixelFormat != TPixelFormat::pf8bit && pixelFormat != TPixelFormat::pf24bit)
        Error("Unsupported PixelFormat");
    if (width <= 0 || height <= 0)
        Error("Invalid image dimensions");
}

void TDIBWriter::createBitmap()
{
    // Set before allocating, so a failed allocation is not retried: later rows raise "Image has no
    // DIB" and the destructor leaves the target untouched.
    m_created = true;
    const int bits = m_pixelFormat == TPixelFormat::pf8bit ? 8 : 24;
    // Rows are padded to 32 bits: 5 pixels at 24 bits are 15 bytes, stored in 16.
    m_rowBytes = BytesPerScanline(m_width, bits, 32);
    try {
        m_pixels.assign(std::size_t(m_rowBytes * m_height), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory("Failed to allocate memory for GIF DIB");
    }
}

std::uint8_t* TDIBWriter::GetScanline(int row)
{
    if (!m_created)
        createBitmap();
    if (m_pixels.empty())
        Error("Image has no DIB");
    if (row < 0 || row >= m_height)
        throw EInvalidGraphicOperation(kScanLineError);
    // Rows are stored bottom-up: with height 4, row 0 starts at 3 * rowBytes and row 3 at offset
    // 0.
    return m_pixels.data() + std::int64_t(m_height - row - 1) * m_rowBytes;
}

TDIBWriter::~TDIBWriter()
{
    if (!m_created || m_pixels.empty())
        return;
    const bool indexed = m_pixelFormat == TPixelFormat::pf8bit;
    QImage image(m_width, m_height, indexed ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (image.isNull())
        return;
    if (indexed)
        image.setColorTable(PaletteToColorTable(m_palette ? *m_palette : TPalette{}));
    for (int row = 0; row < m_height; ++row) {
        const std::uint8_t* src = m_pixels.data() + std::int64_t(m_height - row - 1) * m_rowBytes;
        std::uint8_t* dst = image.scanLine(row);
        if (indexed) {
            std::memcpy(dst, src, std::size_t(m_width));
        } else {
            // The private bitmap holds blue, green, red; the image red, green, blue.
            for (int x = 0; x < m_width; ++x) {
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        }
    }
    m_bitmap = image;
}

} // namespace gif
