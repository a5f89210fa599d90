#pragma once
// Dither engines: walk a picture row by row in serpentine order (left to right, then right to
// left) and map each colour through a lookup. The error-diffusion kinds spread each channel's
// error over the neighbours ahead by their kernel, in integer arithmetic.

#include <array>
#include <cstdint>
#include <vector>

#include "gif/reduce/color_lookup.h"

namespace gif {

class TDitherEngine {
public:
    TDitherEngine(int width, TColorLookup& lookup);
    virtual ~TDitherEngine() = default;
    TDitherEngine(const TDitherEngine&) = delete;
    TDitherEngine& operator=(const TDitherEngine&) = delete;

    // The palette index for the colour at the current column; advances the column.
    virtual std::uint8_t Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r,
                                std::uint8_t& g, std::uint8_t& b);
    // Reverses the direction and moves to the first column of the next row.
    virtual void NextLine();
    // Moves to the next column without mapping a pixel (the error at other columns stays).
    void NextColumn() { m_column += m_direction; }

    int Direction() const { return m_direction; }
    int Column() const { return m_column; }
    int Width() const { return m_width; }

protected:
    int m_direction = 1;
    int m_column = 0;
    TColorLookup& m_lookup;
    int m_width;
};

// One weight of a kernel: rows ahead (0 = this row), columns ahead in the current direction.
struct TDitherWeight {
    int row;
    int column;
    int weight;
};

// Error diffusion with per channel a ring of error rows (32-bit accumulators).
class TErrorDiffusionDitherer : public TDitherEngine {
public:
    TErrorDiffusionDitherer(int width, TColorLookup& lookup, int rows, int margin, int divisor,
                            std::vector<TDitherWeight> kernel);
    std::uint8_t Dither(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t& r, std::uint8_t& g,
                        std::uint8_t& b) override;
    void NextLine() override;

private:
    std::int32_t& error(int channel, int row, int column);

    int m_rows;
    int m_margin; // entries on each side of a row
    int m_divisor;
    std::vector<TDitherWeight> m_kernel;
    int m_firstRow = 0; // ring index of the current row
    std::array<std::vector<std::int32_t>, 3> m_errors;
};

class TFloydSteinbergDitherer : public TErrorDiffusionDitherer {
public:
    TFloydSteinbergDitherer(int width, TColorLookup& lookup);
};

// Kernels five columns wide and three rows deep.
class T5by3Ditherer : public TErrorDiffusionDitherer {
protected:
    T5by3Ditherer(int width, TColorLookup& lookup, int divisor, std::vector<TDitherWeight> kernel)
        : TErrorDiffusionDitherer(width, lookup, 3, 2, divisor, std::move(kernel))
    {
    }
};

class TStuckiDitherer : public T5by3Ditherer {
public:
    TStuckiDitherer(int width, TColorLookup& lookup);
};

class TSierraDitherer : public T5by3Ditherer {
public:
    TSierraDitherer(int width, TColorLookup& lookup);
};

class TJaJuNiDitherer : public T5by3Ditherer {
public:
    TJaJuNiDitherer(int width, TColorLookup& lookup);
};

class TSteveArcheDitherer : public TErrorDiffusionDitherer {
public:
    TSteveArcheDitherer(int width, TColorLookup& lookup);
};

class TBurkesDitherer : public TErrorDiffusionDitherer {
public:
    TBurkesDitherer(int width, TColorLookup& lookup);
};

} // namespace gif
