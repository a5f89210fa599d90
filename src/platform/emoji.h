#pragma once
// Emoji in text: where an emoji sequence begins and ends (an emoji with its skin tone,
// variation selector, keycap or tag characters; emoji joined by zero-width joiners; a flag's
// pair of regional indicators), and the font that draws it in colour.
//
// Font fallback picks, for each character, the first font that has it, and many text fonts
// hold black-and-white forms of emoji (a heart, a thumb, a face) or of their joiners; a
// sequence then falls apart into glyphs of several fonts. A sequence is drawn as one run in
// ColourEmojiFont instead, so the colour font's ligature makes one glyph of it.

#include <cstddef>
#include <string_view>

#include <QFont>
#include <QString>

namespace platform {

// The family of the colour emoji font (Debian's fonts-noto-color-emoji).
inline constexpr const char* ColourEmojiFamily = "Noto Color Emoji";

// Whether c may begin an emoji sequence; a cheap test that lets text without emoji pass.
inline bool MayBeginEmoji(char32_t c)
{
    if (c >= 0x2000)
        return c <= 0x3299 || (c >= 0x1F000 && c <= 0x1FAFF);
    return c == 0xA9 || c == 0xAE || c == '#' || c == '*' || (c >= '0' && c <= '9');
}

// The longest emoji sequence, in characters: a longer chain of joined emoji is cut there.
inline constexpr std::size_t MaxEmojiSequence = 32;

// The count of characters of the emoji sequence that begins at text[at]; 0 when none begins
// there. A character drawn as an emoji by default begins one; one drawn as text by default (a
// heart, a digit) begins one only when an emoji variation selector or a keycap follows it.
std::size_t EmojiSequenceLength(std::u32string_view text, std::size_t at);

// The same for UTF-16 text; the count is of UTF-16 units.
qsizetype EmojiSequenceLength(const QString& text, qsizetype at);

// font with the colour emoji family in front of its own families.
QFont ColourEmojiFont(const QFont& font);

// The text of an emoji sequence as it is handed to the colour font: without emoji variation
// selectors (the font draws its emoji in colour anyway, and fallback could give the selector
// to another font and split the sequence).
QString EmojiDrawnText(std::u32string_view sequence);

} // namespace platform
