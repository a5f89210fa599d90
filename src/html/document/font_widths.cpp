/*
 * Measures text for the viewer's fonts from cached per-character advances, keeping one FontWidths
 * per font in process-wide tables. OfRequest maps a run's request key to an entry, building the
 * QFont only on a miss and passing it to Of, which shares entries by Qt's font key; each table is
 * cleared whole when full. Each entry fills a 256-slot table of Latin-1 advances on demand, with
 * -1 meaning unmeasured, and a bounded map for wider characters, all in 1/64 pixels, so Width and
 * CountThatFits sum integers and round once. Shaped text and emoji sequences are measured whole by
 * Qt, and their short results are kept per font.
 */
#include "html/document/font_widths.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/emoji.h"
#include "platform/text.h"

namespace html {

namespace {

// Distinct fonts a hostile document can ask for are many: past this the table starts again
// (entries in use live on with their runs).
constexpr std::size_t kMaxEntries = 256;
// Distinct characters past U+00FF whose advances a font keeps; a document with more (hostile,
// or a dictionary) has the rest measured each time.
constexpr std::size_t kMaxWideAdvances = 1u << 16;
// Shaped texts up to this length have their widths kept, this many of them per font.
constexpr std::size_t kMaxKeptShapedLength = 32;
constexpr std::size_t kMaxKeptShaped = 4096;

std::unordered_map<std::string, std::shared_ptr<const FontWidths>>& entries()
{
    // A function-local static, made on first use and shared by every caller in the process.
    static std::unordered_map<std::string, std::shared_ptr<const FontWidths>> map;
    return map;
}

std::unordered_map<std::string, std::shared_ptr<const FontWidths>>& requests()
{
    // Two requests that build the same font map to the same entry held in entries().
    static std::unordered_map<std::string, std::shared_ptr<const FontWidths>> map;
    return map;
}

// Negative advances count as 0; 7.3 px becomes llround(467.2) = 467.
std::int32_t to64ths(double Advance) { return std::int32_t(std::llround(std::max(0.0, Advance) * 64)); }

} // namespace

QString ToQString(std::u32string_view Text)
{
    return QString::fromUcs4(Text.data(), qsizetype(Text.size()));
}

QString ToQString(std::string_view Latin1)
{
    return QString::fromLatin1(Latin1.data(), qsizetype(Latin1.size()));
}

bool NeedsShaping(char32_t C)
{
    // Characters below U+0300, where the combining marks begin, are never shaped.
    if (C < 0x300)
        return false;
    // Values past the Unicode range are measured as simple characters.
    if (C > 0x10FFFF)
        return false;
    switch (QChar::category(C)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format: // joiners, direction marks, tags
        return true;
    default:
        break;
    }
    if ((C >= 0x1F3FB && C <= 0x1F3FF) || (C >= 0x1F1E6 && C <= 0x1F1FF))
        return true; // skin tones and the halves of a flag join their neighbour
    // Right-to-left characters are shaped for their direction, whatever their script.
    switch (QChar::direction(C)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        break;
    }
    if ((C >= 0x1100 && C <= 0x11FF) || (C >= 0xA960 && C <= 0xA97F) || (C >= 0xD7B0 && C <= 0xD7FF))
        return true; // conjoining Hangul letters
    // For the remaining characters, the listed scripts are simple and every other script is
    // shaped.
    switch (QChar::script(C)) {
    case QChar::Script_Common:
    case QChar::Script_Inherited:
    case QChar::Script_Latin:
    case QChar::Script_Greek:
    case QChar::Script_Cyrillic:
    case QChar::Script_Armenian:
    case QChar::Script_Georgian:
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo:
    case QChar::Script_Hangul:
    case QChar::Script_Yi:
    case QChar::Script_Ethiopic:
    case QChar::Script_Cherokee:
        return false;
    default:
        return true;
    }
}

void PrepareViewerFont(QFont& Font)
{
    // With kerning off, a text's width equals the sum of its characters' advances, which Width and
    // CountThatFits rely on.
    Font.setKerning(false);
    Font.setStyleStrategy(QFont::StyleStrategy(Font.styleStrategy() | QFont::PreferNoShaping));
}

namespace {
QFont shapingFont(QFont Font)
{
    // Only PreferNoShaping is cleared; the rest of the strategy is kept.
    Font.setStyleStrategy(QFont::StyleStrategy(Font.styleStrategy() & ~QFont::PreferNoShaping));
    return Font;
}
} // namespace

FontWidths::FontWidths(const QFont& Font)
    : m_font(Font), m_fm(Font), m_shapingFont(shapingFont(Font)), m_shapingFm(m_shapingFont),
      m_metrics(platform::GetTextMetrics(Font)), m_emojiFont(platform::ColourEmojiFont(m_shapingFont)),
      m_emojiFm(m_emojiFont)
{
    // -1 marks an advance not yet measured; measured advances are never negative, because to64ths
    // clamps at 0.
    m_advance.fill(-1);
}

std::int32_t FontWidths::measure(char32_t C) const
{
    // A no-break space is measured as a blank; any other value below 256 fits in one UTF-16 unit.
    const char16_t ch = C == 0xA0 ? u' ' : char16_t(C);
    const std::int32_t v = to64ths(m_fm.horizontalAdvance(QString(QChar(ch))));
    // Stored in the mutable table, so later look-ups of C skip Qt.
    m_advance[C] = v;
    return v;
}

std::int32_t FontWidths::wideAdvance(char32_t C) const
{
    if (const auto it = m_wide.find(C); it != m_wide.end())
        return it->second;
    // The string form of the measure falls back to another font for a character this one
    // lacks, as drawing does.
    const char32_t one[1] = {C};
    const std::int32_t v = to64ths(m_fm.horizontalAdvance(ToQString(std::u32string_view(one, 1))));
    // Past the bound, the advance is still returned but is measured again on the next call.
    if (m_wide.size() < kMaxWideAdvances)
        m_wide.emplace(C, v);
    return v;
}

int FontWidths::Width(std::u32string_view Text) const
{
    std::int64_t sum = 0;
    for (char32_t c : Text)
        sum += Advance64(c);
    // Rounding once over the whole sum: three advances of 6.5 px (416 each in 1/64) sum to 1248,
    // and (1248+32)>>6 = 20, where rounding each advance would give 21.
    return Pixels(sum);
}

int FontWidths::Width(std::string_view Latin1) const
{
    std::int64_t sum = 0;
    for (char c : Latin1)
        sum += Advance64(char32_t(static_cast<unsigned char>(c)));
    return Pixels(sum);
}

namespace {

// The width of Text kept in Kept (when short), else measured by Measure.
int keptWidth(std::unordered_map<std::u32string, int>& Kept, std::u32string_view Text,
              const std::function<int()>& Measure)
{
    if (Text.empty())
        return 0;
    // Only texts of up to 32 characters are looked up or kept; longer ones are measured on every
    // call.
    const bool keep = Text.size() <= kMaxKeptShapedLength;
    if (keep)
        if (const auto it = Kept.find(std::u32string(Text)); it != Kept.end())
            return it->second;
    const int w = Measure();
    if (keep) {
        // When the map is full, the whole map is dropped rather than a single entry.
        if (Kept.size() >= kMaxKeptShaped)
            Kept.clear();
        Kept.emplace(std::u32string(Text), w);
    }
    return w;
}

} // namespace

int FontWidths::ShapedWidth(std::u32string_view Text) const
{
    return keptWidth(m_shaped, Text, [&] {
        QString s = ToQString(Text);
        // No-break spaces become blanks, as in measure, so shaped and simple widths agree on them.
        s.replace(QChar(0xA0), QChar(u' '));
        // Measured in the shaping font, so Qt applies the shaping that the viewer font skips.
        return int(std::lround(m_shapingFm.horizontalAdvance(s)));
    });
}

int FontWidths::EmojiWidth(std::u32string_view Sequence) const
{
    return keptWidth(m_emoji, Sequence,
                     [&] { return int(std::lround(m_emojiFm.horizontalAdvance(platform::EmojiDrawnText(Sequence)))); });
}

int FontWidths::CountThatFits(std::u32string_view Text, int Width) const
{
    std::int64_t sum = 0;
    int n = 0;
    for (char32_t c : Text) {
        sum += Advance64(c);
        // Stops at the first character whose rounded running sum passes Width: advances of 5, 5
        // and 5 px with Width 12 give 2.
        if (Pixels(sum) > Width)
            break;
        ++n;
    }
    return n;
}

int FontWidths::CountThatFits(std::string_view Latin1, int Width) const
{
    std::int64_t sum = 0;
    int n = 0;
    for (char c : Latin1) {
        sum += Advance64(char32_t(static_cast<unsigned char>(c)));
        if (Pixels(sum) > Width)
            break;
        ++n;
    }
    return n;
}

std::shared_ptr<const FontWidths> FontWidths::Of(const QFont& Font)
{
    auto& map = entries();
    // Distinct requests that build the same font share one entry through this key.
    const std::string key = Font.key().toStdString();
    if (auto it = map.find(key); it != map.end())
        return it->second;
    // Clearing drops only the table's references; runs hold their own shared_ptr, so entries in
    // use live on.
    if (map.size() >= kMaxEntries)
        map.clear();
    auto entry = std::make_shared<const FontWidths>(Font);
    map.emplace(key, entry);
    return entry;
}

std::shared_ptr<const FontWidths> FontWidths::OfRequest(const std::string& Request, const std::function<QFont()>& Make)
{
    auto& map = requests();
    if (auto it = map.find(Request); it != map.end())
        return it->second;
    if (map.size() >= kMaxEntries)
        map.clear();
    // Make runs only on a miss in the request table.
    auto entry = Of(Make());
    map.emplace(Request, entry);
    return entry;
}

} // namespace html
