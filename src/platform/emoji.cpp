#include "platform/emoji.h"

#include <algorithm>
#include <iterator>

#include <QStringList>

namespace platform {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// Characters below U+1F000 drawn as emoji by default.
constexpr Range EmojiByDefault[] = {
    {0x231A, 0x231B}, {0x23E9, 0x23EC}, {0x23F0, 0x23F0}, {0x23F3, 0x23F3}, {0x25FD, 0x25FE}, {0x2614, 0x2615},
    {0x2648, 0x2653}, {0x267F, 0x267F}, {0x2693, 0x2693}, {0x26A1, 0x26A1}, {0x26AA, 0x26AB}, {0x26BD, 0x26BE},
    {0x26C4, 0x26C5}, {0x26CE, 0x26CE}, {0x26D4, 0x26D4}, {0x26EA, 0x26EA}, {0x26F2, 0x26F3}, {0x26F5, 0x26F5},
    {0x26FA, 0x26FA}, {0x26FD, 0x26FD}, {0x2705, 0x2705}, {0x270A, 0x270B}, {0x2728, 0x2728}, {0x274C, 0x274C},
    {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757}, {0x2795, 0x2797}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55},
};

// Characters below U+1F000 that are emoji drawn as text by default (an emoji variation
// selector makes them emoji).
constexpr Range PictographsAsText[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139},
    {0x2194, 0x2199}, {0x21A9, 0x21AA}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23FA}, {0x24C2, 0x24C2},
    {0x25AA, 0x25AB}, {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x27BF}, {0x2934, 0x2935},
    {0x2B05, 0x2B07}, {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D},
    {0x3297, 0x3297}, {0x3299, 0x3299},
};

bool inRanges(char32_t c, const Range* first, const Range* last)
{
    const Range* it = std::upper_bound(first, last, c, [](char32_t v, const Range& r) { return v < r.first; });
    return it != first && c <= std::prev(it)->last;
}

constexpr char32_t VariationSelector16 = 0xFE0F;
constexpr char32_t Keycap = 0x20E3;
constexpr char32_t Joiner = 0x200D;

bool regionalIndicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// A pictograph of the supplementary planes: most are emoji by default.
bool supplementaryPictograph(char32_t c)
{
    if (c < 0x1F000 || c > 0x1FAFF)
        return false;
    // Of the playing cards and mahjong tiles, and the enclosed letters, only a few.
    if (c < 0x1F100)
        return c == 0x1F004 || c == 0x1F0CF;
    if (c < 0x1F200)
        return c == 0x1F18E || (c >= 0x1F191 && c <= 0x1F19A) || regionalIndicator(c);
    return true;
}

bool emojiByDefault(char32_t c)
{
    return supplementaryPictograph(c) || inRanges(c, std::begin(EmojiByDefault), std::end(EmojiByDefault));
}

// Any emoji character (by default or as text): what a joiner may join.
bool pictograph(char32_t c)
{
    return supplementaryPictograph(c) || inRanges(c, std::begin(PictographsAsText), std::end(PictographsAsText));
}

// What stays with the emoji before it: a variation selector, a keycap, a skin tone, a tag.
bool emojiModifier(char32_t c)
{
    return c == VariationSelector16 || c == Keycap || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F);
}

} // namespace

std::size_t EmojiSequenceLength(std::u32string_view text, std::size_t at)
{
    if (at >= text.size() || !MayBeginEmoji(text[at]))
        return 0;
    const char32_t c = text[at];
    const auto next = [&](std::size_t i) { return i < text.size() ? text[i] : char32_t(0); };
    if (regionalIndicator(c))
        return regionalIndicator(next(at + 1)) ? 2 : 1;
    if (c < 0x80) {
        // A keycap: a digit, "#" or "*", maybe a selector, and the keycap mark.
        const std::size_t mark = next(at + 1) == VariationSelector16 ? at + 2 : at + 1;
        return next(mark) == Keycap ? mark - at + 1 : 0;
    }
    if (!emojiByDefault(c) && !(pictograph(c) && next(at + 1) == VariationSelector16))
        return 0;
    // Real sequences are a dozen characters at most; a longer chain (hostile) is cut.
    const std::size_t limit = std::min(text.size(), at + MaxEmojiSequence);
    std::size_t end = at + 1;
    for (;;) {
        while (end < limit && emojiModifier(text[end]))
            ++end;
        if (end + 1 < limit && text[end] == Joiner && pictograph(text[end + 1])) {
            end += 2;
            continue;
        }
        return end - at;
    }
}

qsizetype EmojiSequenceLength(const QString& text, qsizetype at)
{
    if (at >= text.size())
        return 0;
    const char32_t first = text.at(at).isHighSurrogate() && at + 1 < text.size()
                               ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                               : text.at(at).unicode();
    if (!MayBeginEmoji(first))
        return 0;
    const QString window = text.mid(at, qsizetype(2 * MaxEmojiSequence));
    const std::u32string chars = window.toStdU32String();
    const std::size_t n = EmojiSequenceLength(chars, 0);
    qsizetype units = 0;
    for (std::size_t i = 0; i < n; ++i)
        units += chars[i] >= 0x10000 ? 2 : 1;
    return units;
}

QFont ColourEmojiFont(const QFont& font)
{
    QFont emoji = font;
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    families.prepend(QString::fromLatin1(ColourEmojiFamily));
    emoji.setFamilies(families);
    return emoji;
}

QString EmojiDrawnText(std::u32string_view sequence)
{
    QString s;
    s.reserve(qsizetype(sequence.size() * 2));
    for (char32_t c : sequence) {
        if (c == VariationSelector16)
            continue;
        if (c >= 0x10000) {
            s.append(QChar(QChar::highSurrogate(c)));
            s.append(QChar(QChar::lowSurrogate(c)));
        } else {
            s.append(QChar(char16_t(c)));
        }
    }
    return s;
}

} // namespace platform
