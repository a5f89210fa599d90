#pragma once
// What GDI-style drawing code needs beyond QPainter.

#include <cstdint>

#include <QColor>

namespace platform {

// (a * b) / c in 64-bit arithmetic, rounded half away from zero. Returns -1 when c is zero or
// the result does not fit in 32 bits.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// A colour as the original platform stores it: 0x00BBGGRR (red in the low byte).
using TColor = std::uint32_t;

inline QColor ColorToQColor(TColor c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

inline TColor QColorToColor(const QColor& c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

} // namespace platform
