#pragma once
// TMyFont: the font of a run of document text. Face, size in points, colour, charset and
// style as the component library's font keeps them, plus the size the document asked for
// and the fixed-pitch mark. Every change tells the font run that owns the font (if any).

#include <cstdint>
#include <functional>
#include <string>

#include <QFont>

#include "platform/canvas.h"

namespace html {

class TSectionList;
class TFontObj;

// Font style bits.
enum TFontStyle : std::uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = std::uint8_t;

// The charset that lets the face decide.
constexpr int DEFAULT_CHARSET = 1;

// Palette-relative form of a colour (what the document's drawing uses).
constexpr platform::TColor PaletteRelative(platform::TColor c) { return c | 0x02000000u; }

class TMyFont {
public:
    TMyFont() = default;
    TMyFont(const TMyFont& other) { Assign(other); }
    TMyFont& operator=(const TMyFont& other)
    {
        Assign(other);
        return *this;
    }

    const std::string& Name() const { return m_name; }
    int Size() const { return m_size; }
    platform::TColor Color() const { return m_color; }
    int Charset() const { return m_charset; }
    TFontStyles Style() const { return m_style; }

    void SetName(const std::string& Value);
    void SetSize(int Value);
    void SetColor(platform::TColor Value);
    void SetCharset(int Value);
    void SetStyle(TFontStyles Value);

    // The size the document asked for, before scaling by the document's default size.
    int RequestedSize = 12;
    // The fixed-pitch (preformatted) face.
    bool FixedPitch = false;
    // The document gave this font its own face (FONT FACE) or colour (FONT COLOR, BODY TEXT):
    // a change of the viewer's default face or colour leaves it.
    bool OwnFace = false;
    bool OwnColor = false;

    // The run told of every change (FontChanged); copies of the font have none.
    TFontObj* Owner = nullptr;

    // Same face, size, colour, charset, style, requested size, pitch and own attributes.
    bool operator==(const TMyFont& Other) const
    {
        return m_name == Other.m_name && m_size == Other.m_size && m_color == Other.m_color &&
               m_charset == Other.m_charset && m_style == Other.m_style && RequestedSize == Other.RequestedSize &&
               FixedPitch == Other.FixedPitch && OwnFace == Other.OwnFace && OwnColor == Other.OwnColor;
    }

    // Copies face, size, colour, charset and style, and the fields above (the change handler
    // stays).
    void Assign(const TMyFont& Source);
    // RequestedSize := Value; Size := MulDiv(the list's default size, Value, 12).
    void SetRequestedSize(const TSectionList& List, int Value);
    // Face and charset from the list (the preformatted face when FixedPitch), size scaled by
    // the list's default size, NewColor made palette-relative; a face or colour of the font's
    // own stays.
    void UpdateFont(const TSectionList& List, platform::TColor NewColor);

    // The font for Qt: Size points at 96 pixels per inch, as a pixel size, so layout does
    // not depend on the screen.
    QFont ToQFont() const;
    // The Windows code page of the charset (1252 unless a charset says otherwise).
    int CodePage() const;

private:
    void changed();

    std::string m_name = "Times New Roman";
    int m_size = 12;
    platform::TColor m_color = 0;
    int m_charset = DEFAULT_CHARSET;
    TFontStyles m_style = 0;
};

// Pixel height of a font of Points points on the 96 pixels-per-inch device.
int PointsToPixels(int Points);

} // namespace html
