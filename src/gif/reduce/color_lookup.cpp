/*
 * Maps colours to palette indices in five ways: a cached nearest search, a full nearest search,
 * the fixed cube, a grey level, and black or white. The palette kinds copy at most 256 entries, so
 * every index fits the returned byte.
 */
#include "gif/reduce/color_lookup.h"

#include <cstdlib>

namespace gif {

namespace {

// Takes the top five bits per channel with blue highest: (255, 128, 8) gives 1024 + 512 + 31 =
// 1567.
int keyOf(int r, int g, int b)
{
    return ((b >> 3) << 10) | ((g >> 3) << 5) | (r >> 3);
}

TPalette entriesOf(const HPALETTE& palette)
{
    // No palette gives an empty table and Colors() 0.
    if (!palette)
        return {};
    TPalette entries = *palette;
    if (entries.size() > 256)
        entries.resize(256);
    return entries;
}

} // namespace

TFastColorLookup::TFastColorLookup(const HPALETTE& palette)
    : TColorLookup(0), m_entries(entriesOf(palette)), m_inverse(32768, 65535)
{
    m_colors = int(m_entries.size());
    for (int i = 0; i < m_colors; ++i) {
        const TPaletteEntry& e = m_entries[std::size_t(i)];
        std::uint16_t& slot = m_inverse[std::size_t(keyOf(e.peRed, e.peGreen, e.peBlue))];
        // When two entries share a key, the first one keeps the slot.
        if (slot == 65535)
            slot = std::uint16_t(i);
    }
}

std::uint8_t TFastColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                      std::uint8_t& g, std::uint8_t& b)
{
    std::uint16_t& slot = m_inverse[std::size_t(keyOf(red, green, blue))];
    // On a miss, the nearest entry by summed absolute channel difference is found for this exact
    // colour and stored. Later colours with the same key then reuse it without searching.
    if (slot == 65535) {
        int best = 0;
        int bestDistance = 196608;
        for (int i = 0; i < m_colors; ++i) {
            const TPaletteEntry& e = m_entries[std::size_t(i)];
            const int distance = std::abs(e.peRed - red) + std::abs(e.peGreen - green) + std::abs(e.peBlue - blue);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = i;
            }
        }
        slot = std::uint16_t(best);
    }
    const TPaletteEntry& e = m_entries[slot];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return std::uint8_t(slot);
}

TSlowColorLookup::TSlowColorLookup(const HPALETTE& palette) : TColorLookup(0), m_entries(entriesOf(palette))
{
    m_colors = int(m_entries.size());
}

std::uint8_t TSlowColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                      std::uint8_t& g, std::uint8_t& b)
{
    int best = 0;
    // -1 marks that no entry has been seen yet, so the first entry is always taken. A later entry
    // replaces it only when strictly nearer.
    long bestDistance = -1;
    for (int i = 0; i < m_colors; ++i) {
        const TPaletteEntry& e = m_entries[std::size_t(i)];
        const long dr = e.peRed - red, dg = e.peGreen - green, db = e.peBlue - blue;
        const long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    // An empty palette gives black and index 0.
    if (m_colors == 0) {
        r = g = b = 0;
        return 0;
    }
    const TPaletteEntry& e = m_entries[std::size_t(best)];
    r = e.peRed;
    g = e.peGreen;
    b = e.peBlue;
    return std::uint8_t(best);
}

std::uint8_t TNetscapeColorLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                          std::uint8_t& g, std::uint8_t& b)
{
    // Each channel goes to a level 0..5 in steps of 51, rounding up from 48: 255 gives 258 / 51 =
    // 5, and 47 gives 50 / 51 = 0.
    const int lr = (red + 3) / 51, lg = (green + 3) / 51, lb = (blue + 3) / 51;
    r = std::uint8_t(lr * 51);
    g = std::uint8_t(lg * 51);
    b = std::uint8_t(lb * 51);
    // Red varies slowest: pure red (255, 0, 0) gives 36 * 5 = 180.
    return std::uint8_t(36 * lr + 6 * lg + lb);
}

std::uint8_t TGrayScaleLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                      std::uint8_t& g, std::uint8_t& b)
{
    // The weights add up to 256, so the shift gives a weighted average: white stays 255 and black
    // stays 0.
    const std::uint8_t grey = std::uint8_t((77 * red + 150 * green + 29 * blue) >> 8);
    r = g = b = grey;
    return grey;
}

std::uint8_t TMonochromeLookup::Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                       std::uint8_t& g, std::uint8_t& b)
{
    // The same weighted sum splits black (index 0) from white (index 1).
    if (77 * red + 150 * green + 29 * blue < 32513) {
        r = g = b = 0;
        return 0;
    }
    r = g = b = 255;
    return 1;
}

} // namespace gif
