#include "conversations/format/message_formatter.h"

#include <array>
#include <cctype>
#include <iterator>
#include <tuple>
#include <vector>

#include <QDateTime>
#include <QFileInfo>

#include "conversations/format/font_markup.h"
#include "conversations/format/html_text.h"
#include "core/config/data_folders.h"
#include "core/util/string_helpers.h"
#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace conversations {

namespace {

// The output while it is built: pieces of finished markup and pieces of (escaped) text in
// which emoticons and links are still looked for.
struct Piece {
    bool isText;
    std::string html;
};
using Pieces = std::vector<Piece>;

constexpr std::string_view kLinkStarts[] = {"http://", "https://"};
// At most this many emoticon pictures per message; codes beyond it stay text.
constexpr std::size_t kMaxPictures = 200;

std::string htmlColour(const std::string& colour, platform::TColor fallback)
{
    const std::string_view text = colour.empty() ? std::string_view() : std::string_view(colour).substr(1);
    if (!text.empty() && text.front() == 'l')
        return std::string(text.substr(1));
    try {
        return "#" + core::ColorToHex(static_cast<platform::TColor>(core::HexToInt(text)));
    } catch (const platform::Exception&) {
        return "#" + core::ColorToHex(fallback);
    }
}

int pointSize(const std::string& size, int fallback)
{
    try {
        return platform::StrToInt(size);
    } catch (const platform::Exception&) {
        return fallback;
    }
}

void appendText(Pieces& pieces, std::string text)
{
    if (!pieces.empty() && pieces.back().isText)
        pieces.back().html += text;
    else
        pieces.push_back({true, std::move(text)});
}

// Splits every text piece at the places find() reports; each found part becomes the markup
// that make() returns for it. find(text, from) gives the start and length of the next part, or
// npos.
template <typename Find, typename Make>
Pieces splitText(Pieces pieces, Find find, Make make)
{
    Pieces out;
    out.reserve(pieces.size());
    for (Piece& piece : pieces) {
        if (!piece.isText) {
            out.push_back(std::move(piece));
            continue;
        }
        const std::string& text = piece.html;
        std::size_t pos = 0;
        for (;;) {
            const auto [start, length] = find(text, pos);
            if (start == std::string::npos)
                break;
            if (start > pos)
                out.push_back({true, text.substr(pos, start - pos)});
            out.push_back({false, make(text.substr(start, length))});
            pos = start + length;
        }
        if (pos < text.size())
            out.push_back({true, text.substr(pos)});
    }
    return out;
}

using Span = std::pair<std::size_t, std::size_t>;

Pieces markLinks(Pieces pieces)
{
    // The next place of each kind of address, kept between calls on the same text so that
    // the text is searched once for each kind, not once per link found.
    const std::string* searched = nullptr;
    std::size_t next[std::size(kLinkStarts)] = {};
    auto find = [&searched, &next](const std::string& text, std::size_t from) -> Span {
        if (searched != &text) {
            searched = &text;
            for (std::size_t k = 0; k < std::size(kLinkStarts); ++k)
                next[k] = FindText(text, kLinkStarts[k], from, true);
        }
        std::size_t start = std::string::npos;
        std::size_t prefix = 0;
        for (std::size_t k = 0; k < std::size(kLinkStarts); ++k) {
            if (next[k] != std::string::npos && next[k] < from)
                next[k] = FindText(text, kLinkStarts[k], from, true);
            if (next[k] < start) {
                start = next[k];
                prefix = kLinkStarts[k].size();
            }
        }
        if (start == std::string::npos)
            return {std::string::npos, 0};
        // A link ends at a blank or line break, and before a double quote or an escaped angle
        // bracket, which an address never holds ("<http://host/>" links the address only).
        auto ends = [&text](std::size_t i) {
            const std::string_view rest = std::string_view(text).substr(i);
            return static_cast<unsigned char>(text[i]) <= 0x20 || text[i] == '"' || rest.starts_with("&lt;") ||
                   rest.starts_with("&gt;");
        };
        std::size_t end = start + prefix;
        while (end < text.size() && !ends(end))
            ++end;
        return {start, end - start};
    };
    auto make = [](const std::string& link) {
        return "<a href=\"" + link + "\">" + link + "</a>";
    };
    return splitText(std::move(pieces), find, make);
}

// True when position i of text lies inside a character reference ("&lt;", "&#233;"), after
// its "&" and before the end of its ";".
bool insideEntity(const std::string& text, std::size_t i)
{
    constexpr std::size_t kLongestEntity = 10;
    const std::size_t first = i > kLongestEntity ? i - kLongestEntity : 0;
    for (std::size_t amp = i; amp-- > first;) {
        const char c = text[amp];
        if (c == '&') {
            const std::size_t semicolon = text.find(';', amp + 1);
            if (semicolon == std::string::npos || semicolon - amp > kLongestEntity || semicolon < i)
                return false;
            for (std::size_t k = amp + 1; k < semicolon; ++k)
                if (!std::isalnum(static_cast<unsigned char>(text[k])) && text[k] != '#')
                    return false;
            return semicolon > amp + 1;
        }
        if (c == ';' || !(std::isalnum(static_cast<unsigned char>(c)) || c == '#'))
            return false;
    }
    return false;
}

Pieces markEmoticons(Pieces pieces, const MessageFormatOptions& options)
{
    std::size_t pictures = 0;
    std::vector<EmoticonPictures::Picture> fresh;
    if (!options.pictures)
        fresh = EmoticonPictures::resolve(options);
    const std::vector<EmoticonPictures::Picture>& list =
        options.pictures ? options.pictures->of(options, QDateTime::currentMSecsSinceEpoch()) : fresh;
    // The bytes of the text, ASCII letters in upper case. In ASCII text an ASCII code with a
    // byte the text lacks cannot be found, whatever the case (other text is folded by Unicode
    // rules, where that does not hold), and is not looked for.
    std::array<bool, 256> present{};
    bool asciiText = true;
    for (const Piece& piece : pieces) {
        if (!piece.isText)
            continue;
        for (const char c : piece.html) {
            asciiText = asciiText && static_cast<unsigned char>(c) < 0x80;
            present[static_cast<unsigned char>(platform::AsciiUpperChar(c))] = true;
        }
    }
    const auto absent = [&](const std::string& code) {
        if (!asciiText)
            return false;
        bool missing = false;
        for (const char c : code) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
            missing = missing || !present[static_cast<unsigned char>(platform::AsciiUpperChar(c))];
        }
        return missing;
    };
    for (const EmoticonPictures::Picture& emoticon : list) {
        const std::string& code = emoticon.code;
        const std::string& image = emoticon.image;
        if (absent(code))
            continue;
        // A code is found only where it starts and ends between whole characters, never
        // within an escaped one: ";)" is no wink in "&lt;)".
        auto find = [&code, &pictures](const std::string& text, std::size_t from) -> Span {
            // By case folding the text found may be longer or shorter than the code.
            for (auto [at, length] = FindTextSpan(text, code, from, true); at != std::string::npos;
                 std::tie(at, length) = FindTextSpan(text, code, at + 1, true)) {
                if (pictures >= kMaxPictures)
                    break;
                if (!insideEntity(text, at) && !insideEntity(text, at + length)) {
                    ++pictures;
                    return {at, length};
                }
            }
            return {std::string::npos, 0};
        };
        pieces = splitText(std::move(pieces), find, [&image](const std::string&) { return image; });
    }
    return pieces;
}

} // namespace

std::vector<EmoticonPictures::Picture> EmoticonPictures::resolve(const MessageFormatOptions& options)
{
    std::vector<Picture> out;
    if (!options.emoticons)
        return out;
    for (const core::EmoticonEntry& emoticon :
         core::EmoticonEntries(*options.emoticons, options.programFolder, options.emoticonPack)) {
        if (!QFileInfo(emoticon.picture).isFile())
            continue;
        out.push_back({EscapeAngleBrackets(emoticon.code),
                       "<img src=\"" + HtmlEscape(platform::ToUtf8(emoticon.picture)) + "\" border=\"0\">"});
    }
    return out;
}

const std::vector<EmoticonPictures::Picture>& EmoticonPictures::of(const MessageFormatOptions& options, qint64 nowMs)
{
    const bool same = m_valid && m_folder == options.programFolder && m_pack == options.emoticonPack &&
                      options.emoticons && m_list == *options.emoticons && nowMs >= m_resolvedMs &&
                      nowMs - m_resolvedMs < PictureCheckMs;
    if (!same) {
        m_pictures = resolve(options);
        m_folder = options.programFolder;
        m_pack = options.emoticonPack;
        m_list = options.emoticons ? *options.emoticons : platform::StringList();
        m_resolvedMs = nowMs;
        m_valid = true;
    }
    return m_pictures;
}

MessageFormatOptions MessageFormatOptionsOf(const core::Settings& settings, const QString& programFolder)
{
    MessageFormatOptions options;
    options.programFolder = programFolder;
    options.emoticonPack = settings.emoticonPack;
    options.allowEmoticons = settings.allowEmoticons;
    options.highlightUrl = settings.highlightUrl;
    options.emoticons = &settings.emoticons;
    options.startFont = settings.formatterFont;
    return options;
}

int HtmlFontSize(int pointSize)
{
    if (pointSize % 2 != 0)
        --pointSize;
    if (pointSize < 8)
        pointSize = 8;
    if (pointSize <= 20)
        return (pointSize - 8) / 2 + 1;
    return pointSize;
}

std::string FormatMessageHtml(const MessageFormatOptions& options, std::string_view markup)
{
    const std::vector<MarkupSegment> segments = ParseMarkup(markup);
    if (segments.empty())
        return {};

    Pieces pieces;
    std::string lastColour;
    std::string lastFace;
    int lastSize = 0;
    bool opened = false;
    for (const MarkupSegment& segment : segments) {
        std::string colour = htmlColour(segment.colour, options.startFont.color);
        const int size = HtmlFontSize(pointSize(segment.size, options.startFont.size));
        if (!opened || colour != lastColour || segment.face != lastFace || size != lastSize) {
            pieces.push_back({false, "<font color=\"" + HtmlEscape(colour) + "\" face=\"" + HtmlEscape(segment.face) +
                                         "\" size=\"" + std::to_string(size) + "\">"});
            lastColour = std::move(colour);
            lastFace = segment.face;
            lastSize = size;
            opened = true;
        }
        appendText(pieces, EscapeAngleBrackets(segment.text));
    }

    if (options.highlightUrl)
        pieces = markLinks(std::move(pieces));
    if (options.allowEmoticons && options.emoticons)
        pieces = markEmoticons(std::move(pieces), options);

    std::string html;
    for (const Piece& piece : pieces)
        html += piece.html;
    html += "</font>";
    return html;
}

} // namespace conversations
