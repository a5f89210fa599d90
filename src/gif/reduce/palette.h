#pragma once
// Palette makers of the colour reduction. Fixed palettes carry the no-collapse flag.

#include "gif/core/graphics.h"

namespace gif {

// The 20 static colours of the stock default palette (the standard Windows values).
const TPalette& StockDefaultPalette();

// 216 entries: index 36 r + 6 g + b for levels 0..5, component = level * 51.
HPALETTE MakeWebPalette();
// 256 greys i, i, i.
HPALETTE CreateGrayScalePalette();
// Black and white.
HPALETTE CreateMonochromePalette();
// Four greys 0, 128, 192, 255.
HPALETTE CreateFourGrayPalette();
// 256 entries: the 20 static colours at 0..9 and 246..255, the colour cube and greys between.
HPALETTE CreateHalftonePalette();

} // namespace gif
