#pragma once
// FontWidths: the metrics and the character advances of one font, shared by every run drawn in
// it. Fonts of the viewer are drawn without kerning and without shaping of simple scripts (as
// GDI's TextOut draws), so the width of a run of Windows-1252 bytes is the sum of its
// characters' advances: measuring a piece costs a table look-up per byte instead of a text
// layout, and a line's fitting count is found in one pass.

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include <QFont>
#include <QFontMetricsF>

#include "platform/text_metrics.h"

namespace html {

class FontWidths {
public:
    explicit FontWidths(const QFont& Font);

    const platform::TTextMetric& Metrics() const { return m_metrics; }
    // The advance of one byte in 1/64 pixels (a no-break space advances as a blank).
    std::int64_t Advance64(unsigned char C) const
    {
        const std::int32_t a = m_advance[C];
        return a >= 0 ? a : measure(C);
    }
    // Pixels of the sum of 1/64 advances, rounded as Qt rounds a text width.
    static int Pixels(std::int64_t Sum64) { return int((Sum64 + 32) >> 6); }
    // The width of Windows-1252 bytes in pixels.
    int Width(std::string_view Text) const;
    // The largest count of bytes from the start of Text whose width is at most Width.
    int CountThatFits(std::string_view Text, int Width) const;

    // The shared entry of a font (made on first use). Fonts are told apart by Qt's key.
    static std::shared_ptr<const FontWidths> Of(const QFont& Font);

private:
    std::int32_t measure(unsigned char C) const;

    QFont m_font;
    QFontMetricsF m_fm;
    platform::TTextMetric m_metrics;
    mutable std::array<std::int32_t, 256> m_advance;
};

// The viewer's fonts as Qt draws them: no kerning, no shaping where the script does not need it.
void PrepareViewerFont(QFont& Font);

} // namespace html
