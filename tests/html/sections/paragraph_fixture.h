#pragma once
// Pieces of the paragraph tests: tokens with source positions, the fonts the tests lay out
// with (a fixed-pitch face makes widths a multiple of one character), a paragraph laid out
// alone for a width, and its lines as text.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../document/document_fixture.h"
#include "html/document/font_obj.h"
#include "html/document/my_font.h"
#include "html/utils/html_helpers.h"
#include "html/sections/section.h"
#include "html/utils/run_text.h"
#include "html/utils/token_obj.h"
#include "platform/text_metrics.h"

namespace paratest {

// A token whose characters sit at source positions From, From + 1, ...
inline html::TokenObj Token(const std::string& text, int from = 0)
{
    html::TokenObj t;
    for (std::size_t i = 0; i < text.size(); ++i)
        t.AddChar(text[i], from + int(i));
    return t;
}

inline html::TMyFont Font(const std::string& face = "Courier New", int size = 10)
{
    html::TMyFont f;
    f.SetName(face);
    f.SetSize(size);
    return f;
}

// Width of one character of the fixed-pitch test font.
inline int CharWidth()
{
    return platform::TextWidth(Font().ToQFont(), "x");
}

// Width of N characters of the fixed-pitch test font (not always N x one character).
inline int W(int n)
{
    return platform::TextWidth(Font().ToQFont(), std::string(std::size_t(std::max(0, n)), 'x'));
}

// The metrics of a run in a font.
inline html::TFontObj Run(const html::TMyFont& font)
{
    return html::TFontObj(nullptr, 0, std::make_unique<html::TMyFont>(font), html::TUrlTarget());
}

inline std::unique_ptr<html::TSection> Paragraph(html::TSectionList* list, const std::string& text, int justify = 1,
                                                 const html::TMyFont& font = Font(), int level = 0)
{
    auto s = std::make_unique<html::TSection>(list, level, font, html::TUrlTarget(), justify);
    s->AddTextRun(Token(text), false);
    return s;
}

// Lays the section out alone from row Y across Width; returns its height.
inline int Layout(html::TSectionBase& s, int width, int& maxWidth, int y = 0)
{
    html::IndentManager im;
    im.Reset(0, width);
    int curs = 0;
    return s.LayoutContent(y, im, maxWidth, curs);
}

inline std::vector<std::string> LineTexts(const html::TSection& s)
{
    std::vector<std::string> out;
    for (const auto& l : s.Lines)
    {
        std::string line;
        for (char32_t c : s.Buff.substr(std::size_t(l.Start), std::size_t(l.Ln)))
            html::AppendUtf8(line, c);
        out.push_back(line);
    }
    return out;
}

} // namespace paratest
