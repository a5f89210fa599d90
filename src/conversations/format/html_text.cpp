#include "conversations/format/html_text.h"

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

std::size_t FindText(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    if (needle.empty() || from > text.size() || needle.size() > text.size() - from)
        return std::string::npos;
    if (!ignoreCase)
        return text.find(needle, from);
    const std::string foldedNeedle = platform::UpperCase(needle);
    for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && platform::AsciiUpperChar(text[i + k]) == foldedNeedle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::string::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to, bool ignoreCase)
{
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = FindText(text, from, pos, ignoreCase);
        if (hit == std::string::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

} // namespace conversations
