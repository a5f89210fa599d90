#pragma once
// The graphics vocabulary of the GIF library on Qt: rectangles as the platform gives them
// (right and bottom exclusive), palettes as vectors of entries, pixel formats of bitmaps.
// A bitmap is a QImage (Indexed8 for paletted pictures, RGB888 for true colour, Mono for masks).

#include <cstdint>
#include <memory>
#include <vector>

#include <QImage>
#include <QRect>

namespace gif {

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    QRect toQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

// The intersection of two rectangles; false (and an empty result) when they do not meet.
bool IntersectRect(TRect& result, const TRect& a, const TRect& b);

// Palette entry flag: the entry is not matched to an existing system colour.
constexpr std::uint8_t PC_NOCOLLAPSE = 4;

struct TPaletteEntry {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

using TPalette = std::vector<TPaletteEntry>;
// A palette object; null stands for "no palette".
using HPALETTE = std::shared_ptr<const TPalette>;

HPALETTE MakePaletteHandle(TPalette entries);
// The colour table of an indexed QImage for a palette (256 entries, the ones past the palette black).
QList<QRgb> PaletteToColorTable(const TPalette& palette);
// A palette from an indexed QImage's colour table; null when the image has none.
HPALETTE ColorTableToPalette(const QImage& image);

enum class TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// The pixel format a QImage stands for.
TPixelFormat PixelFormatOf(const QImage& image);

} // namespace gif
