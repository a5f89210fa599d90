/*
 * Implements the per-font advance table and a process-wide cache of FontWidths entries keyed by
 * Qt's font key. Each byte's advance is measured the first time it is asked for, from the
 * character in a fixed 256-entry table, and stored in 1/64 pixels. Width and CountThatFits add
 * these exact advances and round only the running total, so a width is a single rounding of the
 * sum rather than a sum of rounded widths.
 */
#include "html/objects/font_widths.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "platform/text.h"

namespace html {

namespace {

// Distinct fonts a hostile document can ask for are many: past this the table starts again
// (entries in use live on with their runs).
constexpr std::size_t kMaxEntries = 256;

// A function-local static, so the map is built on first call. Entries go out as shared_ptr, so
// clearing the map does not free a FontWidths that runs still hold.
std::unordered_map<std::string, std::shared_ptr<const FontWidths>>& entries()
{
    static std::unordered_map<std::string, std::shared_ptr<const FontWidths>> map;
    return map;
}

const std::array<QChar, 256>& ansiChars()
{
    // Built once. Byte 0xA0 is converted as a plain space, and a byte whose conversion gives an
    // empty string is measured as '?'.
    static const std::array<QChar, 256> chars = [] {
        std::array<QChar, 256> a{};
        for (int i = 0; i < 256; ++i) {
            const char c = char(i == 0xA0 ? ' ' : i);
            const QString s = platform::FromUtf8(std::string_view(&c, 1));
            a[std::size_t(i)] = s.isEmpty() ? QChar(u'?') : s.at(0);
        }
        return a;
    }();
    return chars;
}

} // namespace

void PrepareViewerFont(QFont& Font)
{
    Font.setKerning(false);
    // ORs PreferNoShaping into the existing strategy instead of replacing it, so other
    // style-strategy flags already on the font are kept.
    Font.setStyleStrategy(QFont::StyleStrategy(Font.styleStrategy() | QFont::PreferNoShaping));
}

FontWidths::FontWidths(const QFont& Font) : m_font(Font), m_fm(Font), m_metrics(platform::GetTextMetrics(Font))
{
    // -1 marks an advance not yet measured. measure clamps at 0, so it never stores a negative
    // value and the marker stays distinct.
    m_advance.fill(-1);
}

std::int32_t FontWidths::measure(unsigned char C) const
{
    const double a = m_fm.horizontalAdvance(ansiChars()[C]);
    // An advance of 7.3 px becomes llround(467.2) = 467 sixty-fourths.
    const std::int32_t v = std::int32_t(std::llround(std::max(0.0, a) * 64));
    m_advance[C] = v;
    return v;
}

int FontWidths::Width(std::string_view Text) const
{
    std::int64_t sum = 0;
    for (char c : Text)
        sum += Advance64(static_cast<unsigned char>(c));
    return Pixels(sum);
}

int FontWidths::CountThatFits(std::string_view Text, int Width) const
{
    std::int64_t sum = 0;
    int n = 0;
    for (char c : Text) {
        sum += Advance64(static_cast<unsigned char>(c));
        // The total is rounded after each byte, and the count stops at the first byte whose
        // rounded total passes Width. For example, advances of 448 each with Width 20 give 7, 14,
        // then 21, so the count is 2; empty text gives 0.
        if (Pixels(sum) > Width)
            break;
        ++n;
    }
    return n;
}

std::shared_ptr<const FontWidths> FontWidths::Of(const QFont& Font)
{
    auto& map = entries();
    const std::string key = Font.key().toStdString();
    if (auto it = map.find(key); it != map.end())
        return it->second;
    // Once kMaxEntries fonts are cached, the whole map is dropped before the new entry goes in.
    if (map.size() >= kMaxEntries)
        map.clear();
    auto entry = std::make_shared<const FontWidths>(Font);
    map.emplace(key, entry);
    return entry;
}

} // namespace html
