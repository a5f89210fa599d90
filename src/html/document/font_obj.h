#pragma once
// TFontObj: one run of text in one font, starting at a text index of its paragraph, with the
// font's metrics and, inside a link, the link. TFontList: the runs of a paragraph, in order.

#include <memory>
#include <string_view>

#include <QFont>

#include "html/document/font_widths.h"
#include "html/document/my_font.h"
#include "html/utils/free_list.h"
#include "html/utils/url_target.h"

namespace html {

class TSectionBase;

class TFontObj {
public:
    // Takes ownership of the font; reads its metrics.
    TFontObj(TSectionBase* ASection, int APosition, std::unique_ptr<TMyFont> AFont, const TUrlTarget& AUrlTarget);
    TFontObj(const TFontObj&) = delete;
    TFontObj& operator=(const TFontObj&) = delete;

    TSectionBase* Section;
    bool Visited() const { return m_visited; }
    bool Hover() const { return m_hover; }
    int Pos;                  // the text index where the run begins
    TMyFont& TheFont() { return m_font; }
    const TMyFont& TheFont() const { return m_font; }
    int FontHeight = 0;       // character height + external leading
    int tmHeight = 0;         // character height
    int Overhang = 0;
    int Descent = 0;
    TUrlTarget UrlTarget;     // empty when the run is not a link
    int SScript = 0;          // 0 normal, 1 subscript, 2 superscript

    // Only a change acts: the colour becomes the list's hover, visited or link colour.
    void SetVisited(bool Value);
    void SetHover(bool Value);
    bool IsLink() const { return !UrlTarget.Url.empty(); }
    // After the document's defaults change: the font takes the default face, size and colour
    // where it has none of its own; a link takes the colour of its state (hovered, visited or
    // not).
    void UpdateFont(const TSectionList& List);

    // The font as Qt draws and measures it (cached; rebuilt when the font changes).
    const QFont& QtFont() const { return m_qfont; }
    // Reads the metrics of the font again.
    void FontChanged();
    // The width of simple text drawn in the run's font (overhang included): the sum of its
    // characters' advances.
    int TextWidth(std::u32string_view Text) const { return Text.empty() ? 0 : m_widths->Width(Text); }
    // The same for Latin-1 text, one byte a character.
    int TextWidth(std::string_view Latin1) const { return Latin1.empty() ? 0 : m_widths->Width(Latin1); }
    // The width of text that needs shaping, laid out as a whole (overhang included).
    int ShapedWidth(std::u32string_view Text) const { return m_widths->ShapedWidth(Text); }
    // The largest count of characters of simple text from the start of Text that is at most
    // Width wide, less the overhang (as TextWidth(...) - Overhang measures).
    int CountThatFits(std::u32string_view Text, int Width) const
    {
        return m_widths->CountThatFits(Text, Width + Overhang);
    }
    int CountThatFits(std::string_view Latin1, int Width) const
    {
        return m_widths->CountThatFits(Latin1, Width + Overhang);
    }
    const FontWidths& Widths() const { return *m_widths; }

private:
    platform::TColor linkColour(const TSectionList& List) const;
    void setLinkColor();

    bool m_visited = false;
    bool m_hover = false;
    TMyFont m_font;
    QFont m_qfont;
    std::shared_ptr<const FontWidths> m_widths;
};

class TFontList : public TFreeList<TFontObj> {
public:
    // The run in effect at a text index, with its overhang (nullptr and 0 when none).
    TFontObj* GetFontAt(int Posn, int& OHang) const;
    // Characters from Posn to the next run change, or to Leng.
    int GetFontCountAt(int Posn, int Leng) const;
    // The run in effect at Posn with its index in the list.
    TFontObj* GetFontObjAt(int Posn, int& Index) const;
    // After default colours or fonts change: every run updates its font (TFontObj::UpdateFont).
    void UpdateFonts(const class TSectionList& List);
};

} // namespace html
