/*
 * Measures a font and text with QFontMetrics, giving the GDI-style numbers callers expect: a
 * metrics record, a pixel width for encoded bytes and a line height.
 */
#include "platform/text_metrics.h"

#include <QFontMetrics>

#include "platform/text.h"

namespace platform {

TTextMetric GetTextMetrics(const QFont& font)
{
    const QFontMetrics fm(font);
    TTextMetric tm;
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // Qt can report a negative leading, so the external leading is clamped at 0.
    tm.tmExternalLeading = fm.leading() > 0 ? fm.leading() : 0;
    tm.tmOverhang = 0;
    return tm;
}

int TextWidth(const QFont& font, std::string_view text, int codePage)
{
    if (text.empty())
        return 0;
    const QFontMetrics fm(font);
    // Code page 1252, the default, is read as the program's UTF-8 text (FromUtf8 falls back to
    // cp1252 for invalid bytes); any other code page decodes the raw bytes through DecodeCodePage.
    return fm.horizontalAdvance(codePage == 1252 ? FromUtf8(text) : DecodeCodePage(text, codePage));
}

int TextHeight(const QFont& font)
{
    const QFontMetrics fm(font);
    return fm.ascent() + fm.descent();
}

} // namespace platform
