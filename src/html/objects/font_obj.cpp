/*
 * Keeps each font run's cached Qt font and text metrics in step with its TMyFont, and picks a link
 * run's colour from the owning section list. TFontList finds the run in force at a text position
 * by walking the runs in list order and keeping the last one whose Pos is not past that position.
 * GetFontAt and GetFontCountAt build on that walk, and UpdateFonts re-applies the list's settings
 * to every run.
 */
#include "html/objects/font_obj.h"

#include "html/sections/section_base.h"
#include "html/sections/section_list.h"
#include "platform/text_metrics.h"

namespace html {

// A missing font is replaced by a default TMyFont, so m_font is set when the constructor ends. The
// OnChange hook makes any later change to the font refresh the cached metrics.
TFontObj::TFontObj(TSectionBase* ASection, int APosition, std::unique_ptr<TMyFont> AFont, const TUrlTarget& AUrlTarget)
    : Section(ASection), Pos(APosition), UrlTarget(AUrlTarget), m_font(std::move(AFont))
{
    if (!m_font)
        m_font = std::make_unique<TMyFont>();
    m_font->OnChange = [this] { FontChanged(); };
    FontChanged();
}

void TFontObj::FontChanged()
{
    m_qfont = m_font->ToQFont();
    const platform::TTextMetric tm = platform::GetTextMetrics(m_qfont);
    tmHeight = tm.tmHeight;
    // FontHeight is the cell height plus the external leading, while tmHeight keeps the bare cell
    // height; for example 16 + 2 gives 18 against 16.
    FontHeight = tm.tmHeight + tm.tmExternalLeading;
    Descent = tm.tmDescent;
    Overhang = tm.tmOverhang;
}

void TFontObj::setLinkColor()
{
    // A run with no section, or whose section has no parent list, keeps its colour. Otherwise
    // hover wins over visited, and visited wins over the plain link colour.
    const TSectionList* list = Section ? Section->ParentSectionList : nullptr;
    if (!list)
        return;
    const platform::TColor c = m_hover ? list->HoverColour : m_visited ? list->VisitedColour : list->LinkColour;
    m_font->SetColor(PaletteRelative(c));
}

void TFontObj::SetVisited(bool Value)
{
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
    OHang = fo ? fo->Overhang : 0;
    return fo;
}

int TFontList::GetFontCountAt(int Posn, int Leng) const
{
    // Gives the byte count from Posn to the start of the first run in list order that starts after
    // it, or to Leng when there is none; for example, runs at 0 and 10 with Posn 4 give 6.
    for (const auto& fo : *this)
        if (fo->Pos > Posn)
            return fo->Pos - Posn;
    return Leng - Posn;
}

TFontObj* TFontList::GetFontObjAt(int Posn, int& Index) const
{
    // When Posn lies before the first run, the result is null and Index stays -1. The loop stops
    // at the first run past Posn, so the runs are taken to be in ascending Pos order.
    TFontObj* found = nullptr;
    Index = -1;
    for (int i = 0; i < Count(); ++i) {
        TFontObj* fo = Items(i);
        if (fo->Pos > Posn)
            break;
        found = fo;
        Index = i;
    }
    return found;
}

void TFontList::UpdateFonts(const TSectionList& List)
{
    for (const auto& fo : *this)
        fo->TheFont().UpdateFont(List, fo->IsLink() ? List.LinkColour : List.DefaultColour);
}

} // namespace html
