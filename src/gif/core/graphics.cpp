/*
 * Helpers behind the library's graphics types: rectangle intersection, palette handles, and
 * conversions between palettes and the colour tables of indexed QImages, which hold at most 256
 * entries. Maps the QImage format to the library's pixel-format enum.
 */
#include "gif/core/graphics.h"

#include <algorithm>

namespace gif {

bool IntersectRect(TRect& result, const TRect& a, const TRect& b)
{
    // Keeps the larger left and top and the smaller right and bottom; (0,0,10,10) and (5,5,20,20)
    // give (5,5,10,10). Rectangles that only share an edge come out empty and are reset to all
    // zeros.
    result = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom)};
    if (result.IsEmpty()) {
        result = TRect{};
        return false;
    }
    return true;
}

HPALETTE MakePaletteHandle(TPalette entries)
{
    return std::make_shared<const TPalette>(std::move(entries));
}

QList<QRgb> PaletteToColorTable(const TPalette& palette)
{
    // The table always has 256 entries, so any 8-bit pixel index has a colour; palette entries
    // past 256 are dropped.
    QList<QRgb> table(256, qRgb(0, 0, 0));
    for (std::size_t i = 0; i < palette.size() && i < 256; ++i)
        table[qsizetype(i)] = qRgb(palette[i].peRed, palette[i].peGreen, palette[i].peBlue);
    return table;
}

HPALETTE ColorTableToPalette(const QImage& image)
{
    const QList<QRgb> table = image.colorTable();
    if (table.isEmpty())
        return nullptr;
    TPalette palette;
    palette.reserve(std::size_t(std::min<qsizetype>(table.size(), 256)));
    // Only red, green and blue are taken; each flag is 0 and entries past 256 are ignored.
    for (qsizetype i = 0; i < table.size() && i < 256; ++i)
        palette.push_back(TPaletteEntry{std::uint8_t(qRed(table[i])), std::uint8_t(qGreen(table[i])),
                                        std::uint8_t(qBlue(table[i])), 0});
    return MakePaletteHandle(std::move(palette));
}

TPixelFormat PixelFormatOf(const QImage& image)
{
    // Formats not listed give pfCustom; pfDevice comes only from an invalid image, and pf4bit is
    // never returned.
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
        return TPixelFormat::pf1bit;
    case QImage::Format_Indexed8:
        return TPixelFormat::pf8bit;
    case QImage::Format_RGB555:
        return TPixelFormat::pf15bit;
    case QImage::Format_RGB16:
        return TPixelFormat::pf16bit;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        return TPixelFormat::pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return TPixelFormat::pf32bit;
    case QImage::Format_Invalid:
        return TPixelFormat::pfDevice;
    default:
        return TPixelFormat::pfCustom;
    }
}

} // namespace gif
