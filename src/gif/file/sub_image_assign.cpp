// Taking pictures into a frame, and the frame optimisations (cropping, merging).

#include <algorithm>
#include <array>
#include <cstring>

#include "gif/core/stream.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/reduce/dib.h"
#include "gif/reduce/reduce_color_depth.h"

namespace gif {

namespace {

// Gives the table's colour at an index, or a default TGIFColor when the index is outside the
// table. Merge uses it to compare pixels across two different colour tables without reading past
// either one.
TGIFColor tripleOf(const TGIFColorMap& map, int index)
{
    if (index < 0 || index >= map.Count())
        return TGIFColor{};
    return map.Triple(index);
}

// This is the colour given to the new transparent entry that importTransparency and Merge add to a
// colour table.
constexpr TColor kBlack = 0;

} // namespace

// The self check must come before Clear, because Clear would otherwise wipe the source too. A null
// or empty source leaves this frame cleared.
void TGIFSubImage::Assign(const TGIFSubImage* source)
{
    if (source == this)
        return;
    Clear();
    if (!source || source->Empty())
        return;
    ImageDescriptor = source->ImageDescriptor;
    Transparent = source->Transparent;
    m_data = source->m_data;
    m_colorMap.Assign(source->m_colorMap);
    // Extensions are copied through a stream, so each copy is a new object of its class.
    TMemoryStream stream;
    // After the saved extensions it writes the GIF image separator (0x2C). The list read back from
    // position 0 then sees the extensions end the way they do in a file. Loading with this as
    // owner ties the new extensions to this frame.
    const_cast<TGIFExtensionList&>(source->m_extensions).SaveToStream(stream);
    WriteByte(stream, 0x2C);
    stream.SetPosition(0);
    m_extensions.LoadFromStream(stream, this);
    // QImage::copy() gives a deep copy, so the two frames never share pixel storage for the
    // bitmap.
    if (!source->m_bitmap.isNull())
        m_bitmap = source->m_bitmap.copy();
}

// Writes one index byte per pixel into m_data, row by row with Width() bytes per row, and fills
// m_colorMap to match. Assign calls it after SetBounds and NewImage, so the frame already has the
// bitmap's size.
void TGIFSubImage::assignBitmapPixels(const QImage& bitmap)
{
    QImage source = bitmap;
    const TPixelFormat format = PixelFormatOf(bitmap);
    const int width = Width();
    const int height = Height();
    if (format == TPixelFormat::pf1bit) {
        TDIBReader reader(source, TPixelFormat::pf1bit);
        QList<QRgb> table = bitmap.colorTable();
        // A 1-bit bitmap with fewer than two table entries is given black and white, so indices 0
        // and 1 always have colours.
        if (table.size() < 2)
            table = {qRgb(0, 0, 0), qRgb(255, 255, 255)};
        m_colorMap.LoadFromColorTable(table, 2);
        for (int y = 0; y < height; ++y) {
            // Progress is reported every 32 rows as y*100/height. For example, row 64 of 200
            // reports 32.
            if (y % 32 == 0)
                progress(TProgressStage::psRunning, y * 100 / height, false, "Converting...");
            const std::uint8_t* src = reader.GetScanline(y);
            std::uint8_t* dst = m_data.data() + std::int64_t(y) * width;
            for (int x = 0; x < width; ++x)
                dst[x] = (src[x >> 3] >> (7 - (x & 7))) & 1;
        }
    } else if (format == TPixelFormat::pf8bit) {
        TDIBReader reader(source, TPixelFormat::pf8bit);
        m_colorMap.LoadFromDIBColors(bitmap);
        for (int y = 0; y < height; ++y) {
            if (y % 32 == 0)
                progress(TProgressStage::psRunning, y * 100 / height, false, "Converting...");
            // 8-bit rows are copied byte for byte, so the indices keep the meaning of the bitmap's
            // colours loaded just above.
            std::memcpy(m_data.data() + std::int64_t(y) * width, reader.GetScanline(y), std::size_t(width));
        }
    } else {
        // Any other format is read as 24-bit, and each pixel's colour is mapped to an index
        // through AddUnique. An eight-entry cache skips the table search for recently seen
        // colours.
        TDIBReader reader(source, TPixelFormat::pf24bit);
        // The most recently used colours, searched backward from the last hit.
        std::array<TColor, 8> cache{};
        // cacheIndex holds the table index for the colour in the same slot. cacheCount is how many
        // slots are filled (at most 8), and last is the slot of the latest hit or insert.
        std::array<int, 8> cacheIndex{};
        int cacheCount = 0;
        int last = 0;
        for (int y = 0; y < height; ++y) {
            if (y % 32 == 0)
                progress(TProgressStage::psRunning, y * 100 / height, false, "Converting...");
            const std::uint8_t* src = reader.GetScanline(y);
            std::uint8_t* dst = m_data.data() + std::int64_t(y) * width;
            for (int x = 0; x < width; ++x) {
                // Scanline bytes come as blue, green, red. The packed colour puts red in the low
                // byte: bytes (10,20,30) give 0x0A141E.
                const TColor color = TColor(src[3 * x + 2]) | (TColor(src[3 * x + 1]) << 8) | (TColor(src[3 * x]) << 16);
                int index = -1;
                for (int i = 0; i < cacheCount; ++i) {
                    // Slots are visited backward from last. With last=2 the order is 2,1,0,7,6 and
                    // so on, so the most recent colours are found first.
                    const int slot = (last - i + 8) % 8;
                    if (cache[std::size_t(slot)] == color) {
                        index = cacheIndex[std::size_t(slot)];
                        last = slot;
                        break;
                    }
                }
                if (index < 0) {
                    // On a miss the colour goes into the slot after last. Once all eight slots are
                    // in use, this overwrites the entry written eight misses earlier.
                    index = m_colorMap.AddUnique(color);
                    last = (last + 1) % 8;
                    cache[std::size_t(last)] = color;
                    cacheIndex[std::size_t(last)] = index;
                    cacheCount = std::min(cacheCount + 1, 8);
                }
                dst[x] = std::uint8_t(index);
            }
        }
    }
}

// A null or zero-sized picture leaves the frame cleared. Otherwise the frame keeps its Left and
// Top and takes the picture's size.
void TGIFSubImage::Assign(const QImage& source)
{
    Clear();
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        return;
    SetBounds(Left(), Top(), source.width(), source.height());
    const TPixelFormat format = PixelFormatOf(source);
    // 1- and 8-bit pictures are kept as they are. Others are reduced with the owning image's
    // method, dither and bit count, or with rmNetscape, dmNearest and 8 bits when the frame has no
    // owner.
    if (format == TPixelFormat::pf1bit || format == TPixelFormat::pf8bit) {
        m_bitmap = source;
    } else if (m_image) {
        m_bitmap = ReduceColorDepth(source, m_image->ReductionMethod, m_image->DitherMethod, nullptr,
                                    m_image->ReductionBits);
    } else {
        m_bitmap = ReduceColorDepth(source, rmNetscape, dmNearest, nullptr, 8);
    }
    NewImage();
    progress(TProgressStage::psStarting, 0, false, "Converting...");
    try {
        if (!m_bitmap.isNull())
            assignBitmapPixels(m_bitmap);
        // Pixels with alpha below 128 count as transparent: alpha 127 gives mask byte 1, and alpha
        // 128 gives 0.
        if (source.hasAlphaChannel()) {
            const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
            QImage mask(argb.width(), argb.height(), QImage::Format_Grayscale8);
            for (int y = 0; y < argb.height(); ++y) {
                const QRgb* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                uchar* maskRow = mask.scanLine(y);
                for (int x = 0; x < argb.width(); ++x)
                    maskRow[x] = qAlpha(row[x]) < 128 ? 1 : 0;
            }
            importTransparency(mask);
        }
    } catch (...) {
        progress(TProgressStage::psEnding, 0, false, "Converting...");
        throw;
    }
    // The bitmap is rendered again from the frame's own pixels and tables when needed.
    FreeBitmap();
    progress(TProgressStage::psEnding, 100, false, "Converting...");
}

// Turns mask pixels into a new transparent entry in the frame's table. An empty table is left
// alone, and so is a full one of 256 entries, which has no room for one more index.
void TGIFSubImage::importTransparency(const QImage& mask)
{
    m_colorMap.Optimize();
    if (m_colorMap.Count() == 0 || m_colorMap.Count() >= 256)
        return;
    const int index = m_colorMap.Add(kBlack);
    bool any = false;
    // Both the frame's and the mask's sizes bound the loops, so a mask of a different size is only
    // read where the two overlap.
    for (int y = 0; y < Height() && y < mask.height(); ++y) {
        const uchar* maskRow = mask.constScanLine(y);
        std::uint8_t* row = m_data.data() + std::int64_t(y) * Width();
        for (int x = 0; x < Width() && x < mask.width(); ++x) {
            if (maskRow[x] != 0) {
                row[x] = std::uint8_t(index);
                any = true;
            }
        }
    }
    // If no pixel was marked, the entry added above is deleted again and the frame stays opaque.
    if (!any) {
        m_colorMap.Delete(index);
        return;
    }
    // A new graphic control extension declares the added index transparent. FreeMask makes the
    // next render build the mask from the new pixels.
    auto* gce = new TGIFGraphicControlExtension(this);
    m_extensions.Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(index);
    FreeMask();
}

// Shrinks a transparent frame to the smallest rectangle holding a pixel that is not the
// transparent index. Left and Top move by the cut, so the remaining pixels keep their place on the
// screen.
void TGIFSubImage::Crop()
{
    if (Empty() || !Transparent)
        return;
    const int transparent = TransparentIndex();
    const int width = Width();
    const int height = Height();
    auto opaqueRow = [&](int y) {
        const std::uint8_t* row = m_data.data() + std::int64_t(y) * width;
        return std::any_of(row, row + width, [&](std::uint8_t p) { return p != transparent; });
    };
    auto opaqueColumn = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            if (m_data[std::size_t(std::int64_t(y) * width + x)] != transparent)
                return true;
        return false;
    };
    int top = 0;
    while (top < height && !opaqueRow(top))
        ++top;
    // A frame with no opaque pixel at all is cleared rather than shrunk to zero size.
    if (top == height) {
        Clear();
        return;
    }
    int bottom = height;
    while (bottom > top && !opaqueRow(bottom - 1))
        --bottom;
    int left = 0;
    // Columns are tested only between top and bottom. For example, a 10x8 frame that is opaque
    // only in rows 2-4 and columns 3-6 becomes 4x3 at Left+3, Top+2.
    while (left < width && !opaqueColumn(left, top, bottom))
        ++left;
    int right = width;
    while (right > left && !opaqueColumn(right - 1, top, bottom))
        --right;
    // A frame with no transparent border is left untouched.
    if (left == 0 && top == 0 && right == width && bottom == height)
        return;
    const int newWidth = right - left;
    const int newHeight = bottom - top;
    std::vector<std::uint8_t> data(std::size_t(std::int64_t(newWidth) * newHeight));
    for (int y = 0; y < newHeight; ++y)
        std::memcpy(data.data() + std::int64_t(y) * newWidth, m_data.data() + std::int64_t(y + top) * width + left,
                    std::size_t(newWidth));
    m_data = std::move(data);
    ImageDescriptor.Left = std::uint16_t(Left() + left);
    ImageDescriptor.Top = std::uint16_t(Top() + top);
    ImageDescriptor.Width = std::uint16_t(newWidth);
    ImageDescriptor.Height = std::uint16_t(newHeight);
    // The bitmap and mask had the old bounds, so both are dropped and built again when needed.
    FreeBitmap();
    FreeMask();
}

// Pixels in the overlap that show the same colour as the previous frame become transparent, so the
// previous frame's pixels show through. This is skipped when the previous frame disposes to
// background or to previous, because its pixels are then gone.
void TGIFSubImage::Merge(TGIFSubImage* previous)
{
    if (Empty() || !previous || previous->Empty())
        return;
    if (previous->GraphicControlExtension &&
        (previous->GraphicControlExtension->Disposal() == dmBackground ||
         previous->GraphicControlExtension->Disposal() == dmPrevious))
        return;
    TRect area;
    if (!IntersectRect(area, BoundsRect(), previous->BoundsRect()))
        return;
    TGIFColorMap* global = m_image ? &m_image->Header().ColorMap() : nullptr;
    const bool hasLocal = m_colorMap.Count() > 0;
    // An opaque frame needs room for a new table entry. That means a local table under 256 entries
    // or, without one, a global table of 1 to 255 entries.
    if (!Transparent) {
        const bool canTake = hasLocal ? m_colorMap.Count() < 256
                                      : (global && global->Count() >= 1 && global->Count() < 256);
        if (!canTake)
            return;
    }
    int transparent = TransparentIndex();
    bool newIndex = false;
    // The transparent index is chosen only when the first matching pixel is found. A frame that
    // already has one keeps it, and newIndex stays false.
    auto takeIndex = [&] {
        if (transparent >= 0)
            return;
        newIndex = true;
        if (!hasLocal) {
            // Another frame's transparent index serves only when none of this frame's pixels
            // shows that index as a colour of its own.
            for (int i = 0; m_image && i < m_image->Frames().Count(); ++i) {
                const TGIFSubImage* other = m_image->Frames().Items(i);
                const int candidate = other->TransparentIndex();
                if (other != this && other->Transparent && other->ColorMap().Count() == 0 && candidate >= 0 &&
                    std::find(m_data.begin(), m_data.end(), std::uint8_t(candidate)) == m_data.end()) {
                    transparent = candidate;
                    return;
                }
            }
            transparent = global->Add(kBlack);
        } else {
            transparent = m_colorMap.Add(kBlack);
        }
    };
    const TGIFColorMap& thisMap = ActiveColorMap();
    const TGIFColorMap& previousMap = previous->ActiveColorMap();
    // When both frames use the same table object, indices are compared directly. Otherwise the
    // colours behind the indices are compared.
    const bool sameMap = &thisMap == &previousMap;
    const int previousTransparent = previous->TransparentIndex();
    // The overlap is in screen coordinates. Each frame's row and column come from subtracting that
    // frame's own Top and Left.
    for (int y = area.Top; y < area.Bottom; ++y) {
        std::uint8_t* row = m_data.data() + std::int64_t(y - Top()) * Width();
        const std::uint8_t* previousRow = previous->m_data.data() + std::int64_t(y - previous->Top()) * previous->Width();
        for (int x = area.Left; x < area.Right; ++x) {
            std::uint8_t& pixel = row[x - Left()];
            const int previousPixel = previousRow[x - previous->Left()];
            // Pixels already transparent here are skipped. So are pixels transparent in the
            // previous frame, which has nothing there to match.
            if ((transparent >= 0 && pixel == transparent) || previousPixel == previousTransparent)
                continue;
            const bool equal = sameMap ? pixel == previousPixel
                                       : tripleOf(thisMap, pixel) == tripleOf(previousMap, previousPixel);
            if (!equal)
                continue;
            takeIndex();
            pixel = std::uint8_t(transparent);
        }
    }
    // Only a newly chosen index needs declaring. An existing graphic control extension is reused,
    // or a new one is added.
    if (newIndex) {
        TGIFGraphicControlExtension* gce = GraphicControlExtension;
        if (!gce) {
            gce = new TGIFGraphicControlExtension(this);
            m_extensions.Add(gce);
        }
        gce->SetTransparent(true);
        gce->SetTransparentColorIndexRaw(transparent);
    }
    FreeBitmap();
    FreeMask();
}

} // namespace gif
