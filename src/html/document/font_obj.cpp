/*
 * Gives each run of text its font's metrics and colour. FontChanged builds a request key from the
 * properties the font is made from, takes the shared FontWidths for that key and copies its
 * height, descent and overhang into the run's fields; the constructor calls it once after taking
 * the font. Link runs recolour through SetVisited and SetHover, which choose among the section
 * list's hover, visited and link colours. TFontList finds runs by text index with binary searches,
 * which rely on runs being stored at increasing Pos.
 */
#include "html/document/font_obj.h"

#include <algorithm>
#include <string>

#include "html/document/section_base.h"
#include "html/document/section_list.h"
#include "platform/text_metrics.h"

namespace html {

TFontObj::TFontObj(TSectionBase* ASection, int APosition, std::unique_ptr<TMyFont> AFont, const TUrlTarget& AUrlTarget)
    : Section(ASection), Pos(APosition), UrlTarget(AUrlTarget)
{
    // With no font given, the run keeps a default-constructed TMyFont.
    if (AFont)
        m_font = *AFont;
    // Set after the copy, so the font names this run whatever AFont held.
    m_font.Owner = this;
    FontChanged();
}

void TFontObj::FontChanged()
{
    // What ToQFont builds the font from.
    std::string request = m_font.Name();
    // The fields are separated so they can't run together: without it, name "A" at size 12 and
    // name "A1" at size 2 would both give "A12".
    request += '\x1f';
    request += std::to_string(m_font.Size());
    request += '\x1f';
    request += std::to_string(int(m_font.Style()));
    // Two fonts that differ only in pitch still get different keys.
    request += m_font.FixedPitch ? "\x1f" "f" : "\x1f" "v";
    // The lambda runs only when no entry is kept for this request, so most runs never build a
    // QFont.
    m_widths = FontWidths::OfRequest(request, [this] { return m_font.ToQFont(); });
    m_qfont = m_widths->Font();
    const platform::TTextMetric& tm = m_widths->Metrics();
    tmHeight = tm.tmHeight;
    // FontHeight adds the external leading: height 16 with leading 2 gives 18.
    FontHeight = tm.tmHeight + tm.tmExternalLeading;
    Descent = tm.tmDescent;
    Overhang = tm.tmOverhang;
}

platform::TColor TFontObj::linkColour(const TSectionList& List) const
{
    // Hover wins over visited, and visited wins over the plain link colour.
    return m_hover ? List.HoverColour : m_visited ? List.VisitedColour : List.LinkColour;
}

void TFontObj::setLinkColor()
{
    const TSectionList* list = Section ? Section->ParentSectionList : nullptr;
    // A run outside any section list keeps its colour.
    if (!list)
        return;
    m_font.SetColor(PaletteRelative(linkColour(*list)));
}

void TFontObj::UpdateFont(const TSectionList& List)
{
    // Runs that are not links take the list's default colour.
    m_font.UpdateFont(List, IsLink() ? linkColour(List) : List.DefaultColour);
}

void TFontObj::SetVisited(bool Value)
{
    // An unchanged state does nothing, so repeated hover events don't reset the colour.
    if (Value == m_visited)
        return;
    m_visited = Value;
    setLinkColor();
}

void TFontObj::SetHover(bool Value)
{
    if (Value == m_hover)
        return;
    m_hover = Value;
    setLinkColor();
}

TFontObj* TFontList::GetFontAt(int Posn, int& OHang) const
{
    int index = 0;
    TFontObj* fo = GetFontObjAt(Posn, index);
    // OHang is 0 when no run covers Posn.
    OHang = fo ? fo->Overhang : 0;
    return fo;
}

int TFontList::GetFontCountAt(int Posn, int Leng) const
{
    // upper_bound finds the first run starting after Posn. With runs at 0, 5 and 9 and Posn 6, it
    // finds the run at 9, so 3 characters remain. With no later run, the count runs to Leng.
    const auto it = std::upper_bound(begin(), end(), Posn, [](int p, const auto& fo) { return p < fo->Pos; });
    return it != end() ? (*it)->Pos - Posn : Leng - Posn;
}

TFontObj* TFontList::GetFontObjAt(int Posn, int& Index) const
{
    // Runs start at increasing positions: the last one starting at or before Posn.
    const auto it = std::upper_bound(begin(), end(), Posn, [](int p, const auto& fo) { return p < fo->Pos; });
    // Posn lies before the first run, or the list is empty: no run is in effect and Index is -1.
    if (it == begin()) {
        Index = -1;
        return nullptr;
    }
    // With runs at 0, 5 and 9 and Posn 5, upper_bound points at index 2, so the run in effect is
    // index 1, the one at 5.
    Index = int(it - begin()) - 1;
    return (it - 1)->get();
}

void TFontList::UpdateFonts(const TSectionList& List)
{
    for (const auto& fo : *this)
        fo->UpdateFont(List);
}

} // namespace html
