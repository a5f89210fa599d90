#include "conversations/format/html_text.h"

#include <algorithm>
#include <vector>

#include <QChar>

#include "platform/text.h"

namespace conversations {

std::string HtmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string EscapeAngleBrackets(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

namespace {

// The characters of UTF-8 text case-folded, one code point each, with the byte offset where each
// starts (and the end offset last). A byte that starts no well-formed sequence is a character of
// its own that matches only the same byte.
struct FoldedText {
    std::vector<char32_t> chars;
    std::vector<std::size_t> offsets;
};

FoldedText fold(std::string_view text)
{
    FoldedText out;
    out.chars.reserve(text.size());
    out.offsets.reserve(text.size() + 1);
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        const char32_t cp = platform::Utf8CodePointAt(text, i, length);
        char32_t c;
        if (lead < 0x80)
            c = char32_t(platform::AsciiLowerChar(char(lead)));
        else if (cp == char32_t(-1))
            c = char32_t(0x110000 + lead); // outside the code point range: a broken byte never equals a character
        else
            c = QChar::toCaseFolded(cp);
        out.chars.push_back(c);
        out.offsets.push_back(i);
        i += length;
    }
    out.offsets.push_back(text.size());
    return out;
}

} // namespace

namespace {

// A match: where it starts in the text and how many bytes of the text it covers.
struct Match {
    std::size_t at = std::string::npos;
    std::size_t length = 0;
};

// Finds needle in text from a byte offset on: exactly, by ASCII case, or by folded characters.
class Finder {
public:
    Finder(std::string_view text, std::string_view needle, bool ignoreCase)
        : m_text(text), m_needle(needle), m_ignoreCase(ignoreCase),
          m_unicode(ignoreCase && !(platform::IsAscii(text) && platform::IsAscii(needle)))
    {
        if (m_unicode) {
            m_hay = fold(text);
            m_pin = fold(needle);
        } else if (ignoreCase) {
            m_upperNeedle = platform::UpperCase(needle);
        }
    }

    Match next(std::size_t from) const
    {
        if (m_needle.empty() || from > m_text.size())
            return {};
        if (m_unicode)
            return nextFolded(from);
        if (m_needle.size() > m_text.size() - from)
            return {};
        if (!m_ignoreCase) {
            const std::size_t at = m_text.find(m_needle, from);
            return at == std::string::npos ? Match{} : Match{at, m_needle.size()};
        }
        for (std::size_t i = from; i + m_needle.size() <= m_text.size(); ++i) {
            std::size_t k = 0;
            while (k < m_needle.size() && platform::AsciiUpperChar(m_text[i + k]) == m_upperNeedle[k])
                ++k;
            if (k == m_needle.size())
                return {i, m_needle.size()};
        }
        return {};
    }

private:
    Match nextFolded(std::size_t from) const
    {
        // The first character that starts at or after from.
        const auto first = std::lower_bound(m_hay.offsets.begin(), m_hay.offsets.end() - 1, from);
        const std::size_t m = m_pin.chars.size();
        for (auto i = std::size_t(first - m_hay.offsets.begin()); i + m <= m_hay.chars.size(); ++i) {
            std::size_t k = 0;
            while (k < m && m_hay.chars[i + k] == m_pin.chars[k])
                ++k;
            if (k == m)
                return {m_hay.offsets[i], m_hay.offsets[i + m] - m_hay.offsets[i]};
        }
        return {};
    }

    std::string_view m_text;
    std::string_view m_needle;
    bool m_ignoreCase;
    bool m_unicode;
    std::string m_upperNeedle;
    FoldedText m_hay;
    FoldedText m_pin;
};

} // namespace

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    return Finder(text, needle, ignoreCase).next(from).at;
}

std::pair<std::size_t, std::size_t> FindTextSpan(std::string_view text, std::string_view needle, std::size_t from,
                                                 bool ignoreCase)
{
    const Match hit = Finder(text, needle, ignoreCase).next(from);
    return {hit.at, hit.at == std::string::npos ? 0 : hit.length};
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase)
{
    if (from.empty())
        return std::string(text);
    const Finder finder(text, from, ignoreCase);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const Match hit = finder.next(pos);
        if (hit.at == std::string::npos)
            break;
        out.append(text.substr(pos, hit.at - pos));
        out.append(to);
        pos = hit.at + hit.length;
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace conversations
