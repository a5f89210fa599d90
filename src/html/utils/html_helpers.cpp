/*
 * Text and drawing helpers for the viewer: a strict attribute-number parser, a
 * URL-to-local-file-name converter that ServerName builds on, text measuring, word-wrapped drawing
 * in the painter's font, and a two-colour 3-D frame. The functions share no state; WrapText and
 * RaisedRect save and restore the painter so its settings come back unchanged.
 */
#include "html/utils/html_helpers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QFontMetrics>
#include <QPainter>

#include "platform/convert.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

namespace html {

int StrToIntDef(std::string_view s, int def)
{
    std::size_t i = 0;
    // Leading blanks and tabs are skipped, but any trailing character fails the parse and yields
    // def.
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && s[i] == '$') {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits, such as "-" or "0x", returns def; a lone "0" is read as
    // decimal because the hex prefix needs two characters.
    if (i >= s.size())
        return def;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        const int d = hex ? platform::HexDigitValue(c) : (c >= '0' && c <= '9') ? c - '0' : -1;
        if (d < 0)
            return def;
        value = value * (hex ? 16 : 10) + std::uint64_t(d);
        // Checked after every digit, so the accumulator never nears the uint64 limit.
        if (value > 0xFFFFFFFFull)
            return def;
    }
    std::int64_t signedValue;
    if (hex) {
        // Hex is read as a 32-bit pattern, so "$FFFFFFFF" becomes -1.
        signedValue = std::int64_t(std::int32_t(std::uint32_t(value)));
    } else {
        // The negative limit is one larger so that "-2147483648" gives the smallest int.
        if (value > (negative ? 2147483648ull : 2147483647ull))
            return def;
        signedValue = std::int64_t(value);
    }
    return int(negative ? -signedValue : signedValue);
}

std::string ReplaceChar(char OldChar, char NewChar, std::string S)
{
    std::replace(S.begin(), S.end(), OldChar, NewChar);
    return S;
}

std::string DosName(std::string_view Name)
{
    std::string s(Name);
    // The first "%" is decoded again and again; one in first position, too near the end or
    // not followed by two hexadecimal digits ends the decoding.
    for (;;) {
        // Decoding repeats on its own result: "a%2541" becomes "a%41" and then "aA".
        const std::size_t i = s.find('%');
        if (i == std::string::npos || i == 0 || i + 2 >= s.size())
            break;
        const int hi = platform::HexDigitValue(s[i + 1]);
        const int lo = platform::HexDigitValue(s[i + 2]);
        if (hi < 0 || lo < 0)
            break;
        s.replace(i, 3, 1, char(hi * 16 + lo));
    }
    if (s.find('/') != std::string::npos) {
        // The ASCII uppercase copy has the same length, so a position found in it is used to erase
        // from s.
        const std::string upper = platform::AsciiUpperCase(s);
        if (const auto at = upper.find("FILE:///"); at != std::string::npos)
            s.erase(at, 8);
        else if (const auto at7 = upper.find("FILE://"); at7 != std::string::npos)
            s.erase(at7, 7);
        s = ReplaceChar('|', ':', std::move(s));
        s = ReplaceChar('/', '\\', std::move(s));
    }
    return s;
}

std::string ServerName(std::string_view Name, std::string_view Root)
{
    std::string s = DosName(Name);
    // Example: "/img/x.gif" becomes "\img\x.gif" and is then prefixed with Root.
    if (!s.empty() && s[0] == '\\')
        s = std::string(Root) + s;
    return s;
}

int GetXExtent(const QFont& Font, std::string_view Text, int Count, int CodePage)
{
    if (Count <= 0)
        return 0;
    // substr stops at the end of Text, so a Count larger than its length measures the whole text.
    return platform::TextWidth(Font, Text.substr(0, std::size_t(Count)), CodePage);
}

void WrapText(QPainter& Canvas, int X1, int Y1, int X2, int Y2, std::string_view S)
{
    const QFont font = Canvas.font();
    const int lineHeight = platform::TextHeight(font);
    const int ascent = QFontMetrics(font).ascent();
    const int width = X2 - X1;
    std::vector<std::string> words;
    std::size_t start = 0;
    // Splitting is on single blanks; runs of blanks give empty pieces, which are dropped.
    while (start < S.size()) {
        const std::size_t blank = S.find(' ', start);
        const std::size_t end = blank == std::string_view::npos ? S.size() : blank;
        if (end > start)
            words.emplace_back(S.substr(start, end - start));
        start = end + 1;
    }
    Canvas.save();
    Canvas.setBackgroundMode(Qt::TransparentMode);
    int y = Y1;
    std::string line;
    auto flush = [&]() -> bool {
        if (line.empty())
            return true;
        if (y + lineHeight > Y2)
            return false;
        // Adding the ascent puts the text's top at y, because drawText takes the baseline.
        Canvas.drawText(X1, y + ascent, platform::FromUtf8(line));
        y += lineHeight;
        line.clear();
        return true;
    };
    for (const auto& w : words) {
        const std::string candidate = line.empty() ? w : line + " " + w;
        // A word is always placed on an empty line, even when wider than the rectangle, so one
        // long word gets a line of its own rather than being split.
        if (!line.empty() && platform::TextWidth(font, candidate) > width) {
            // Once a line would end below Y2, it and all remaining words are dropped.
            if (!flush())
                break;
            line = w;
        } else {
            line = candidate;
        }
    }
    // The last partial line is drawn if it fits; the result is not needed here.
    flush();
    Canvas.restore();
}

void RaisedRect(platform::TColor Background, QPainter& Canvas, int X1, int Y1, int X2, int Y2, bool Raised)
{
    // Only the vertical coordinates are limited, to [-200, 3000]; the horizontal ones are drawn as
    // given.
    Y1 = std::max(Y1, -200);
    Y2 = std::min(Y2, 3000);
    // The page colour may be palette-relative (0x02 in the high byte): its RGB decides.
    const platform::TColor rgb =
        (Background & 0xFF000000u) == 0x02000000u ? (Background & 0x00FFFFFFu) : platform::ColorToRGB(Background);
    const bool white = rgb == platform::clWhite || Background == platform::clWindow;
    const QColor light = platform::ColorToQColor(white ? platform::clSilver : platform::ColorToRGB(platform::clBtnHighlight));
    const QColor shadow = platform::ColorToQColor(platform::ColorToRGB(platform::clBtnShadow));
    Canvas.save();
    // Pen width 0 is Qt's cosmetic one-pixel line. Raised puts the light colour on the left and
    // top edges and the shadow on the right and bottom; sunken swaps them.
    Canvas.setPen(QPen(Raised ? light : shadow, 0));
    Canvas.drawLine(X1, Y2, X1, Y1);
    Canvas.drawLine(X1, Y1, X2, Y1);
    Canvas.setPen(QPen(Raised ? shadow : light, 0));
    Canvas.drawLine(X2, Y1, X2, Y2);
    Canvas.drawLine(X2, Y2, X1, Y2);
    Canvas.restore();
}

} // namespace html
