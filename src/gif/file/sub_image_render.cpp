// Rendering a frame to a bitmap and mask, its palette, and drawing it onto a canvas.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/image_core.h"
#include "gif/file/sub_image.h"
#include "gif/reduce/color_lookup.h"
#include "gif/reduce/dib.h"
#include "gif/reduce/dither_engine.h"
#include "gif/reduce/palette.h"
#include "platform/canvas.h"

namespace gif {

namespace {

// The colour of a table entry; black for an index past the table.
TGIFColor tripleAt(const TGIFColorMap& map, int index)
{
    if (index < 0 || index >= map.Count())
        return TGIFColor{};
    return map.Triple(index);
}

// True when the bitmap's colour table equals the palette's. With no palette, it is true only for a
// bitmap with an empty table.
bool sameColors(const QImage& bitmap, const HPALETTE& palette)
{
    const QList<QRgb> table = bitmap.colorTable();
    if (!palette)
        return table.isEmpty();
    return table == PaletteToColorTable(*palette);
}

// The rows of a frame's 1-bit mask while it renders, padded to 16 bits as the mask bitmap's;
// a set bit marks a transparent pixel. Rows are kept only when the frame is masked.
struct MaskRows {
    // Rows are rounded up to 16 bits: width 20 gives ((20+15)/16)*2 = 4 bytes. When not masking,
    // bits stays empty and mark must not be called.
    MaskRows(bool masking, int width, int height)
        : rowBytes(((width + 15) / 16) * 2), bits(masking ? std::size_t(rowBytes) * std::size_t(height) : 0, 0)
    {
    }
    void mark(int x, int y)
    {
        // Bit x&7 counts from the top bit of byte x>>3: x=10 sets 0x20 in byte 1.
        bits[std::size_t(y) * std::size_t(rowBytes) + std::size_t(x >> 3)] |= std::uint8_t(0x80 >> (x & 7));
        anySet = true;
    }

    int rowBytes;
    std::vector<std::uint8_t> bits;
    bool anySet = false;
};

} // namespace

void TGIFSubImage::NewBitmap()
{
    FreeBitmap();
    m_bitmap = QImage(Width(), Height(), QImage::Format_Indexed8);
}

void TGIFSubImage::FreeBitmap()
{
    m_bitmap = QImage();
}

// Setting NeedMask makes the next render of a transparent frame build the mask again.
void TGIFSubImage::FreeMask()
{
    m_mask = QImage();
    NeedMask = true;
}

// The mask is only built while rendering, so a needed mask forces the bitmap to be rendered again.
// A frame with no transparent pixel ends with no mask, because buildMask keeps none.
bool TGIFSubImage::HasMask()
{
    if (NeedMask && Transparent) {
        FreeBitmap();
        GetBitmap();
    }
    return !m_mask.isNull();
}

// Tries, in this order, the bitmap's own colours, the stored palette, the web palette when the
// image uses it, the local table, and finally the image's palette. The web and local palettes are
// stored in m_palette for later calls.
HPALETTE TGIFSubImage::GetPalette()
{
    if (!m_bitmap.isNull()) {
        HPALETTE fromBitmap = ColorTableToPalette(m_bitmap);
        if (fromBitmap)
            return fromBitmap;
    }
    if (m_palette)
        return m_palette;
    if (m_image && m_image->UsesWebPalette()) {
        m_palette = MakeWebPalette();
        return m_palette;
    }
    if (m_colorMap.Count() > 0) {
        m_palette = m_colorMap.MakePalette();
        return m_palette;
    }
    return m_image ? m_image->GetPalette() : nullptr;
}

// The bitmap is dropped only when its colours differ from the new palette. The image is then
// marked PaletteModified and told of the change.
void TGIFSubImage::SetPalette(HPALETTE value)
{
    if (value == m_palette)
        return;
    m_palette = std::move(value);
    if (!m_bitmap.isNull() && !sameColors(m_bitmap, m_palette)) {
        FreeBitmap();
        if (m_image) {
            m_image->PaletteModified = true;
            m_image->Changed(this);
        }
    }
}

// Returns the stored bitmap when there is one; an empty frame gives a null image. Otherwise it
// renders a dithered bitmap when the image uses the web palette, or a direct one if not, and
// stores it only once rendering returns.
QImage TGIFSubImage::GetBitmap()
{
    if (!m_bitmap.isNull())
        return m_bitmap;
    if (Empty())
        return QImage();
    progress(TProgressStage::psStarting, 0, false, "Rendering...");
    bool ok = false;
    try {
        QImage bitmap;
        if (m_image && m_image->UsesWebPalette())
            renderDithered(bitmap);
        else
            renderDirect(bitmap);
        m_bitmap = bitmap;
        ok = true;
    } catch (...) {
        progress(TProgressStage::psEnding, 0, m_image && m_image->PaletteModified, "Rendering...");
        throw;
    }
    const bool modified = m_image && m_image->PaletteModified;
    progress(TProgressStage::psEnding, ok ? 100 : 0, modified, "Rendering...");
    // A render that leaves the image's PaletteModified set is reported to the image as a change.
    if (modified && m_image)
        m_image->Changed(this);
    return m_bitmap;
}

// Qt pads mono rows to 32 bits, so each row copies the smaller of the two widths. Width 10 copies
// 2 of the 4 bytes per line.
void TGIFSubImage::buildMask(const std::vector<std::uint8_t>& rows, int rowBytes, bool anySet)
{
    if (!anySet)
        return;
    QImage mask(Width(), Height(), QImage::Format_Mono);
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < Height(); ++y)
        std::memcpy(mask.scanLine(y), rows.data() + std::size_t(y) * std::size_t(rowBytes),
                    std::size_t(std::min<qsizetype>(rowBytes, mask.bytesPerLine())));
    m_mask = mask;
}

// Indices are copied unchanged into an 8-bit bitmap with the frame's palette. When a mask is
// needed, pixels equal to the transparent index are marked, and NeedMask is cleared so later
// renders skip that work.
void TGIFSubImage::renderDirect(QImage& bitmap)
{
    const HPALETTE palette = GetPalette();
    const int width = Width();
    const int height = Height();
    const bool masking = NeedMask && Transparent;
    const int transparent = TransparentIndex();
    MaskRows mask(masking, width, height);
    if (masking)
        NeedMask = false;
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, width, height, palette);
        for (int y = 0; y < height; ++y) {
            if (y % 32 == 0)
                progress(TProgressStage::psRunning, y * 100 / height, false, "Rendering...");
            const std::uint8_t* src = m_data.data() + std::int64_t(y) * width;
            std::memcpy(writer.GetScanline(y), src, std::size_t(width));
            if (!masking)
                continue;
            for (int x = 0; x < width; ++x)
                if (src[x] == transparent)
                    mask.mark(x, y);
        }
    }
    if (masking)
        buildMask(mask.bits, mask.rowBytes, mask.anySet);
}

// Each pixel's colour from the active table is Floyd-Steinberg dithered to the web palette.
// Transparent pixels skip the ditherer and keep the fill value, the web entry found for the
// transparent colour.
void TGIFSubImage::renderDithered(QImage& bitmap)
{
    const HPALETTE palette = GetPalette();
    const int width = Width();
    const int height = Height();
    const TGIFColorMap& map = ActiveColorMap();
    TNetscapeColorLookup lookup;
    TFloydSteinbergDitherer ditherer(width, lookup);
    const bool masking = NeedMask && Transparent;
    const int transparent = TransparentIndex();
    MaskRows mask(masking, width, height);
    std::uint8_t fill = 0;
    if (masking) {
        NeedMask = false;
        // The web palette's own entry for the transparent colour.
        const TGIFColor c = tripleAt(map, transparent);
        std::uint8_t r, g, b;
        fill = lookup.Lookup(c.Red, c.Green, c.Blue, r, g, b);
    }
    {
        TDIBWriter writer(bitmap, TPixelFormat::pf8bit, width, height, palette);
        for (int y = 0; y < height; ++y) {
            if (y % 32 == 0)
                progress(TProgressStage::psRunning, y * 100 / height, false, "Rendering...");
            const std::uint8_t* src = m_data.data() + std::int64_t(y) * width;
            std::uint8_t* dst = writer.GetScanline(y);
            if (masking)
                std::fill_n(dst, width, fill);
            // Columns come in the order the ditherer gives. The row ends when it returns a column
            // outside 0..width-1.
            for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
                if (masking && src[x] == transparent) {
                    mask.mark(x, y);
                    ditherer.NextColumn();
                    continue;
                }
                const TGIFColor c = tripleAt(map, src[x]);
                std::uint8_t r, g, b;
                dst[x] = ditherer.Dither(c.Red, c.Green, c.Blue, r, g, b);
            }
            ditherer.NextLine();
        }
    }
    if (masking)
        buildMask(mask.bits, mask.rowBytes, mask.anySet);
}

// Scales the frame's place on the screen into destRect. For a screen 200 wide, a frame at Left 50
// of width 100, and a dest 400 wide at Left 10, the result spans 110 to 310.
TRect TGIFSubImage::ScaleRect(const TRect& destRect) const
{
    const int imageWidth = m_image ? m_image->Width() : Width();
    const int imageHeight = m_image ? m_image->Height() : Height();
    const int w = destRect.Width();
    const int h = destRect.Height();
    return TRect{platform::MulDiv(Left(), w, imageWidth) + destRect.Left,
                 platform::MulDiv(Top(), h, imageHeight) + destRect.Top,
                 platform::MulDiv(Left() + Width(), w, imageWidth) + destRect.Left,
                 platform::MulDiv(Top() + Height(), h, imageHeight) + destRect.Top};
}

// When tiling, the whole rect is passed unscaled. Otherwise the frame is drawn into its scaled
// share of rect.
void TGIFSubImage::Draw(QPainter& canvas, const TRect& rect, bool doTransparent, bool doTile)
{
    if (doTile)
        StretchDraw(canvas, rect, doTransparent, doTile);
    else
        StretchDraw(canvas, ScaleRect(rect), doTransparent, doTile);
}

// The mask is read with the same bit layout MaskRows writes. Set bits become fully transparent
// pixels, and smoothing is off so stretched pixels stay sharp.
void TGIFSubImage::transparentCopy(QPainter& canvas, const TRect& dest, const TRect& source)
{
    // The frame's pixels where the mask is clear, nothing where it is set.
    const QImage colors = m_bitmap.copy(source.toQRect()).convertToFormat(QImage::Format_ARGB32);
    const QImage mask = m_mask.copy(source.toQRect());
    QImage masked = colors;
    for (int y = 0; y < masked.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        const uchar* maskRow = mask.constScanLine(y);
        for (int x = 0; x < masked.width(); ++x)
            if (maskRow[x >> 3] & (0x80 >> (x & 7)))
                row[x] = qRgba(0, 0, 0, 0);
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    canvas.drawImage(dest.toQRect(), masked);
    canvas.restore();
}

// GetBitmap runs first so m_bitmap exists. Tiles keep the frame's own size and step by the screen
// size from the frame's offset, and the max(1) keeps the loops advancing on a zero-sized screen.
void TGIFSubImage::StretchDraw(QPainter& canvas, const TRect& rect, bool doTransparent, bool doTile)
{
    const QImage bitmap = GetBitmap();
    if (bitmap.isNull())
        return;
    const int stepX = std::max(1, m_image ? m_image->Width() : Width());
    const int stepY = std::max(1, m_image ? m_image->Height() : Height());
    const TRect whole{0, 0, Width(), Height()};
    // The masked path needs all three: transparency asked for, a transparent frame, and a mask.
    // HasMask may render the bitmap again to get the mask.
    if (doTransparent && Transparent && HasMask()) {
        if (doTile) {
            for (int x = rect.Left + Left(); x < rect.Right; x += stepX)
                for (int y = rect.Top + Top(); y < rect.Bottom; y += stepY)
                    transparentCopy(canvas, TRect{x, y, x + Width(), y + Height()}, whole);
        } else {
            transparentCopy(canvas, rect, whole);
        }
        return;
    }
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (doTile) {
        for (int x = rect.Left + Left(); x < rect.Right; x += stepX)
            for (int y = rect.Top + Top(); y < rect.Bottom; y += stepY)
                canvas.drawImage(QRect(x, y, Width(), Height()), m_bitmap);
    } else {
        canvas.drawImage(rect.toQRect(), m_bitmap);
    }
    canvas.restore();
}

} // namespace gif
