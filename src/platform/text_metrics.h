#pragma once
// GDI-style text metrics of a font, measured with Qt's font metrics: cell height, ascent,
// descent and external leading; the overhang is always 0.

#include <string_view>

#include <QFont>

namespace platform {

struct TTextMetric {
    int tmHeight = 0;
    int tmAscent = 0;
    int tmDescent = 0;
    int tmExternalLeading = 0;
    int tmOverhang = 0;
};

TTextMetric GetTextMetrics(const QFont& font);

// Width in pixels of bytes of a Windows code page (1252 by default) drawn in font.
int TextWidth(const QFont& font, std::string_view text, int codePage = 1252);
// Height of a text line (the height of "A").
int TextHeight(const QFont& font);

} // namespace platform
