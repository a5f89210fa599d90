/*
 * Holds the font of one run of document text and tells its owning run about each change through
 * changed(). The single-field setters compare first, so setting an equal value sends no notice.
 * Assign and UpdateFont write several fields directly and then send one notice. ToQFont turns the
 * stored point size into a pixel size for Qt.
 */
#include "html/document/my_font.h"

#include "html/document/font_obj.h"
#include "html/document/font_widths.h"

#include <algorithm>

#include "html/document/section_list.h"
#include "html/vocabulary/html_vocabulary.h"
#include "platform/text.h"

namespace html {

// Scales by 96/72 with a floor of 1, so 12 points gives 16 pixels, 9 points gives 12, and 0 or a
// negative size gives 1.
int PointsToPixels(int Points) { return std::max(1, platform::MulDiv(Points, 96, 72)); }

void TMyFont::changed()
{
    if (Owner)
        Owner->FontChanged();
}

void TMyFont::SetName(const std::string& Value)
{
    // An equal value returns here, so the owner is told only of real changes; the setters below
    // follow the same rule.
    if (Value == m_name)
        return;
    m_name = Value;
    changed();
}

void TMyFont::SetSize(int Value)
{
    if (Value == m_size)
        return;
    m_size = Value;
    changed();
}

void TMyFont::SetColor(platform::TColor Value)
{
    if (Value == m_color)
        return;
    m_color = Value;
    changed();
}

void TMyFont::SetCharset(int Value)
{
    if (Value == m_charset)
        return;
    m_charset = Value;
    changed();
}

void TMyFont::SetStyle(TFontStyles Value)
{
    if (Value == m_style)
        return;
    m_style = Value;
    changed();
}

void TMyFont::Assign(const TMyFont& Source)
{
    // Owner is not copied, so the target keeps its own run, and only that run gets the single
    // notice at the end.
    m_name = Source.m_name;
    m_size = Source.m_size;
    m_color = Source.m_color;
    m_charset = Source.m_charset;
    m_style = Source.m_style;
    RequestedSize = Source.RequestedSize;
    FixedPitch = Source.FixedPitch;
    OwnFace = Source.OwnFace;
    OwnColor = Source.OwnColor;
    changed();
}

void TMyFont::SetRequestedSize(const TSectionList& List, int Value)
{
    RequestedSize = Value;
    // Scales the requested size by the list's default size, so DefaultSize 10 turns Value 12 into
    // 10 and Value 18 into 15. It goes through SetSize, so there is a notice only if the size
    // changes.
    SetSize(platform::MulDiv(List.DefaultSize, Value, 12));
}

void TMyFont::UpdateFont(const TSectionList& List, platform::TColor NewColor)
{
    if (!OwnFace)
        m_name = FixedPitch ? List.PreformattedFace : List.DefaultFace;
    m_charset = List.Charset;
    // The size is always rebuilt from RequestedSize, so a size set earlier through SetSize alone
    // is lost here.
    m_size = platform::MulDiv(List.DefaultSize, RequestedSize, 12);
    if (!OwnColor)
        m_color = PaletteRelative(NewColor);
    // Notifies even when no field changed, unlike the setters.
    changed();
}

QFont TMyFont::ToQFont() const
{
    QFont f(platform::FromUtf8(m_name));
    f.setPixelSize(PointsToPixels(m_size));
    f.setBold((m_style & fsBold) != 0);
    f.setItalic((m_style & fsItalic) != 0);
    f.setUnderline((m_style & fsUnderline) != 0);
    f.setStrikeOut((m_style & fsStrikeOut) != 0);
    if (FixedPitch)
        f.setStyleHint(QFont::TypeWriter);
    PrepareViewerFont(f);
    return f;
}

int TMyFont::CodePage() const { return CodePageOfCharset(m_charset); }

} // namespace html
