/*
 * Maps pixels to palette indices one at a time while walking the rows in alternating directions,
 * optionally diffusing the rounding error to pixels not yet visited. The caller calls Dither for
 * each column until Column() leaves 0..width-1, then calls NextLine. Dither both maps and
 * advances, so the column it works on is always the engine's own. Error diffusion keeps, per
 * channel, a ring of error rows as deep as the kernel, with the current row at m_firstRow. Each
 * kernel's weights add up to its divisor: 7+3+5+1 = 16, Stucki 12+20+10 = 42, Steve Arche
 * 32+84+50+34 = 200.
 */
#include "gif/reduce/dither_engine.h"

#include <algorithm>

namespace gif {

TDitherEngine::TDitherEngine(int width, TColorLookup& lookup) : m_lookup(lookup), m_width(width) {}

std::uint8_t TDitherEngine::Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                   std::uint8_t& g, std::uint8_t& b)
{
    const std::uint8_t index = m_lookup.Lookup(red, green, blue, r, g, b);
    m_column += m_direction;
    return index;
}

void TDitherEngine::NextLine()
{
    m_direction = -m_direction;
    // Serpentine order: row 0 runs up from column 0, row 1 runs down from width - 1, and so on.
    m_column = m_direction > 0 ? 0 : m_width - 1;
}

TErrorDiffusionDitherer::TErrorDiffusionDitherer(int width, TColorLookup& lookup, int rows, int margin,
                                                 int divisor, std::vector<TDitherWeight> kernel)
    : TDitherEngine(width, lookup), m_rows(rows), m_margin(margin), m_divisor(divisor), m_kernel(std::move(kernel))
{
    for (auto& channel : m_errors)
        channel.assign(std::size_t(rows) * std::size_t(width + 2 * margin), 0);
}

std::int32_t& TErrorDiffusionDitherer::error(int channel, int row, int column)
{
    // Rows are offset into the ring and columns by the margin, so columns -margin .. width +
    // margin - 1 are valid; for Floyd-Steinberg at width 10 a row holds 12 entries and column -1
    // is entry 0.
    const int ring = (m_firstRow + row) % m_rows;
    return m_errors[std::size_t(channel)][std::size_t(ring) * std::size_t(m_width + 2 * m_margin) +
                                          std::size_t(column + m_margin)];
}

std::uint8_t TErrorDiffusionDitherer::Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                             std::uint8_t& r, std::uint8_t& g, std::uint8_t& b)
{
    const int x = m_column;
    if (x < 0 || x >= m_width)
        return TDitherEngine::Dither(red, green, blue, r, g, b);
    const int in[3] = {red, green, blue};
    int value[3];
    for (int c = 0; c < 3; ++c) {
        const std::int32_t acc = error(c, 0, x);
        // The accumulated error is divided with rounding: an error of 16 passed right with weight
        // 7 arrives as 112, and (112 + 8) / 16 = 7 is added before clamping to 0..255.
        value[c] = std::clamp(in[c] + (acc + m_divisor / 2) / m_divisor, 0, 255);
    }
    const std::uint8_t index =
        m_lookup.Lookup(std::uint8_t(value[0]), std::uint8_t(value[1]), std::uint8_t(value[2]), r, g, b);
    const int chosen[3] = {r, g, b};
    for (int c = 0; c < 3; ++c) {
        const int e = value[c] - chosen[c];
        if (e == 0)
            continue;
        for (const TDitherWeight& w : m_kernel) {
            // Kernel columns are mirrored on right-to-left rows, so the error always goes ahead of
            // the walk.
            const int column = x + w.column * m_direction;
            if (column >= -m_margin && column < m_width + m_margin)
                error(c, w.row, column) += e * w.weight;
        }
    }
    m_column += m_direction;
    return index;
}

void TErrorDiffusionDitherer::NextLine()
{
    const std::size_t rowLength = std::size_t(m_width + 2 * m_margin);
    for (auto& channel : m_errors)
        std::fill_n(channel.begin() + std::ptrdiff_t(std::size_t(m_firstRow) * rowLength), rowLength, 0);
    m_firstRow = (m_firstRow + 1) % m_rows;
    TDitherEngine::NextLine();
}

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 2, 1, 16, {{0, 1, 7}, {1, -1, 3}, {1, 0, 5}, {1, 1, 1}})
{
}

namespace {

std::vector<TDitherWeight> kernel5by3(std::array<int, 2> current, std::array<int, 5> next, std::array<int, 5> after)
{
    std::vector<TDitherWeight> kernel = {{0, 1, current[0]}, {0, 2, current[1]}};
    // Column offsets run from -2 to 2; zero weights are left out, as at both ends of Sierra's row
    // after next.
    for (int i = 0; i < 5; ++i) {
        if (next[std::size_t(i)] != 0)
            kernel.push_back({1, i - 2, next[std::size_t(i)]});
        if (after[std::size_t(i)] != 0)
            kernel.push_back({2, i - 2, after[std::size_t(i)]});
    }
    return kernel;
}

} // namespace

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 42, kernel5by3({8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}))
{
}

TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 32, kernel5by3({5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}))
{
}

TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup)
    : T5by3Ditherer(width, lookup, 48, kernel5by3({7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}))
{
}

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 4, 3, 200,
                              {{0, 2, 32},
                               {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},
                               {2, -2, 12}, {2, 0, 26}, {2, 2, 12},
                               {3, -3, 5}, {3, -1, 12}, {3, 1, 12}, {3, 3, 5}})
{
}

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TErrorDiffusionDitherer(width, lookup, 2, 2, 32, {{0, 1, 8}, {0, 2, 4}, {1, -2, 2}, {1, -1, 4}, {1, 0, 8},
                                                        {1, 1, 4}, {1, 2, 2}})
{
}

} // namespace gif
