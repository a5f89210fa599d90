#pragma once
// FontWidths: the metrics and the character advances of one font, shared by every run drawn in
// it. Fonts of the viewer are drawn without kerning and without shaping of simple scripts (as
// GDI's TextOut draws), so the width of simple text is the sum of its characters' advances:
// measuring a piece costs a table look-up per character instead of a text layout, and a line's
// fitting count is found in one pass. Advances come from the font with Qt's font fallback, so
// a character the font lacks (Chinese, emoji) is measured in the font that draws it. Text that
// needs shaping (see NeedsShaping) is measured as a whole with ShapedWidth.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include <QFont>
#include <QFontMetricsF>

#include "platform/text_metrics.h"

namespace html {

class FontWidths {
public:
    explicit FontWidths(const QFont& Font);

    const platform::TTextMetric& Metrics() const { return m_metrics; }
    // The advance of one character in 1/64 pixels (a no-break space advances as a blank).
    std::int64_t Advance64(char32_t C) const
    {
        if (C < 256) {
            const std::int32_t a = m_advance[C];
            return a >= 0 ? a : measure(C);
        }
        return wideAdvance(C);
    }
    // Pixels of the sum of 1/64 advances, rounded as Qt rounds a text width.
    static int Pixels(std::int64_t Sum64) { return int((Sum64 + 32) >> 6); }
    // The width of simple text in pixels (the sum of its advances).
    int Width(std::u32string_view Text) const;
    // The same for Latin-1 text, one byte a character.
    int Width(std::string_view Latin1) const;
    // The largest count of characters from the start of Text whose width is at most Width.
    int CountThatFits(std::u32string_view Text, int Width) const;
    int CountThatFits(std::string_view Latin1, int Width) const;
    // The width of text as Qt lays it out, shaped and in its own direction (in ShapingFont).
    int ShapedWidth(std::u32string_view Text) const;
    // The font that draws shaped text: this one, with shaping never skipped.
    const QFont& ShapingFont() const { return m_shapingFont; }
    // An emoji sequence is drawn in EmojiFont (the colour emoji font first, then this one), as
    // platform::EmojiDrawnText gives it; EmojiWidth is its width so drawn.
    const QFont& EmojiFont() const { return m_emojiFont; }
    int EmojiWidth(std::u32string_view Sequence) const;

    // The shared entry of a font (made on first use). Fonts are told apart by Qt's key.
    static std::shared_ptr<const FontWidths> Of(const QFont& Font);
    // The widths of the font a request names (every property the font is built from), Make
    // building the font only when no entry is kept for the request: a document makes a font
    // object per run of text, and most runs ask for the same few fonts.
    static std::shared_ptr<const FontWidths> OfRequest(const std::string& Request, const std::function<QFont()>& Make);
    const QFont& Font() const { return m_font; }

private:
    std::int32_t measure(char32_t C) const;
    std::int32_t wideAdvance(char32_t C) const;

    QFont m_font;
    QFontMetricsF m_fm;
    QFont m_shapingFont;
    QFontMetricsF m_shapingFm;
    platform::TTextMetric m_metrics;
    mutable std::array<std::int32_t, 256> m_advance;
    // Advances of characters past U+00FF, measured on first use (bounded: see the source).
    mutable std::unordered_map<char32_t, std::int32_t> m_wide;
    // Widths of short shaped texts (a word of Arabic, an emoji sequence), bounded.
    mutable std::unordered_map<std::u32string, int> m_shaped;
    QFont m_emojiFont;
    QFontMetricsF m_emojiFm;
    mutable std::unordered_map<std::u32string, int> m_emoji;
};

// Paragraph text to a QString (UTF-16).
QString ToQString(std::u32string_view Text);
// Latin-1 paragraph text (one byte a character) to a QString.
QString ToQString(std::string_view Latin1);

// Whether a character takes part in shaping: combining marks and joiners, variation selectors
// and emoji modifiers, right-to-left scripts and the scripts whose letters change with their
// neighbours (Indic, Southeast Asian, Arabic and the like). Latin, Greek, Cyrillic, Chinese,
// Japanese and Korean syllables are simple: their width is the sum of their advances.
bool NeedsShaping(char32_t C);

// The viewer's fonts as Qt draws them: no kerning, no shaping where the script does not need it.
void PrepareViewerFont(QFont& Font);

} // namespace html
