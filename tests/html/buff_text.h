#pragma once
// A paragraph's characters as UTF-8, placeholders and no-break spaces (U+00A0) as they are, so
// tests compare a paragraph with a string literal.

#include <string>

#include "html/sections/section.h"
#include "html/utils/run_text.h"

namespace html {

inline std::string BuffText(const std::u32string& text)
{
    std::string out;
    for (char32_t c : text)
        AppendUtf8(out, c);
    return out;
}

inline std::string BuffText(const TCharBuffer& text) { return BuffText(text.substr()); }

inline std::string BuffText(const TSection& s) { return BuffText(s.Buff); }

} // namespace html
