#pragma once
// Colour lookups: map a colour (0..255 per channel) to the index of a target palette and give the
// colour of that entry.

#include <array>
#include <cstdint>
#include <vector>

#include "gif/core/graphics.h"

namespace gif {

class TColorLookup {
public:
    explicit TColorLookup(int colors) : m_colors(colors) {}
    virtual ~TColorLookup() = default;
    // The palette index for (red, green, blue); r, g, b receive that entry's colour.
    virtual std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                std::uint8_t& g, std::uint8_t& b) = 0;
    // Colours of the target palette; 0 means there is nothing to map to.
    int Colors() const { return m_colors; }

protected:
    int m_colors;
};

// A palette with an inverse table per 15-bit colour key that caches the nearest entry.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const HPALETTE& palette);
    std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                        std::uint8_t& g, std::uint8_t& b) override;

private:
    TPalette m_entries;
    std::vector<std::uint16_t> m_inverse; // 32768 entries, 65535 = empty
};

// A palette searched for the nearest entry (smallest squared distance, first on a tie).
class TSlowColorLookup : public TColorLookup {
public:
    explicit TSlowColorLookup(const HPALETTE& palette);
    std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                        std::uint8_t& g, std::uint8_t& b) override;

private:
    TPalette m_entries;
};

// The 216-colour cube of the web palette.
class TNetscapeColorLookup : public TColorLookup {
public:
    TNetscapeColorLookup() : TColorLookup(216) {}
    std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                        std::uint8_t& g, std::uint8_t& b) override;
};

class TGrayScaleLookup : public TColorLookup {
public:
    TGrayScaleLookup() : TColorLookup(256) {}
    std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                        std::uint8_t& g, std::uint8_t& b) override;
};

class TMonochromeLookup : public TColorLookup {
public:
    TMonochromeLookup() : TColorLookup(2) {}
    std::uint8_t Lookup(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                        std::uint8_t& g, std::uint8_t& b) override;
};

} // namespace gif
