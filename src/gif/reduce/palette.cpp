/*
 * Builds the fixed palettes of the colour reduction as entry lists turned into handles; the 20
 * stock colours are kept in one static list that the halftone palette reuses at both ends.
 */
#include "gif/reduce/palette.h"

namespace gif {

namespace {

// Takes ints so the tables can be written as plain numbers; each component must lie in 0..255.
TPaletteEntry entry(int r, int g, int b, std::uint8_t flags = 0)
{
    return TPaletteEntry{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), flags};
}

} // namespace

const TPalette& StockDefaultPalette()
{
    static const TPalette palette = {
        entry(0, 0, 0),       entry(128, 0, 0),     entry(0, 128, 0),     entry(128, 128, 0),
        entry(0, 0, 128),     entry(128, 0, 128),   entry(0, 128, 128),   entry(192, 192, 192),
        entry(192, 220, 192), entry(166, 202, 240), entry(255, 251, 240), entry(160, 160, 164),
        entry(128, 128, 128), entry(255, 0, 0),     entry(0, 255, 0),     entry(255, 255, 0),
        entry(0, 0, 255),     entry(255, 0, 255),   entry(0, 255, 255),   entry(255, 255, 255),
    };
    return palette;
}

HPALETTE MakeWebPalette()
{
    TPalette palette;
    palette.reserve(216);
    // Blue varies fastest: levels 2, 0, 5 land at index 77 with colour 102, 0, 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(entry(r * 51, g * 51, b * 51, PC_NOCOLLAPSE));
    return MakePaletteHandle(std::move(palette));
}

HPALETTE CreateGrayScalePalette()
{
    TPalette palette;
    palette.reserve(256);
    for (int i = 0; i < 256; ++i)
        palette.push_back(entry(i, i, i, PC_NOCOLLAPSE));
    return MakePaletteHandle(std::move(palette));
}

HPALETTE CreateMonochromePalette()
{
    return MakePaletteHandle({entry(0, 0, 0, PC_NOCOLLAPSE), entry(255, 255, 255, PC_NOCOLLAPSE)});
}

HPALETTE CreateFourGrayPalette()
{
    TPalette palette;
    for (int level : {0, 128, 192, 255})
        palette.push_back(entry(level, level, level, PC_NOCOLLAPSE));
    return MakePaletteHandle(std::move(palette));
}

HPALETTE CreateHalftonePalette()
{
    const TPalette& stock = StockDefaultPalette();
    // Ten stock colours, 216 cube colours, 20 greys and ten more stock colours give exactly 256
    // entries.
    TPalette palette(stock.begin(), stock.begin() + 10);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(entry(r * 51, g * 51, b * 51));
    // Twenty greys between the cube's grey levels.
    for (int i = 0; i < 20; ++i) {
        // Four greys per step of 51: i = 0..3 give 10, 20, 30, 40 and i = 4 gives 61, up to 244
        // for i = 19, none equal to a cube level.
        const int level = 51 * (i / 4) + 10 * (i % 4 + 1);
        palette.push_back(entry(level, level, level));
    }
    palette.insert(palette.end(), stock.begin() + 10, stock.end());
    return MakePaletteHandle(std::move(palette));
}

} // namespace gif
