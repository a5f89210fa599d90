/*
 * Reads and writes font markup. ParseMarkup walks the heads and splits each one with splitHead.
 * MarkupHead and MarkupWriter build heads from a face cleaned by cleanFace, a decimal size and
 * ColorToString's colour text. MarkupWriter keeps the fields of the last head so that runs in the
 * same font share one segment.
 */
#include "conversations/format/font_markup.h"

#include <cstdio>

#include "platform/colors.h"
#include "platform/font_families.h"

namespace conversations {

namespace {

constexpr std::string_view kHeadOpen = "{<";

void splitHead(std::string_view head, MarkupSegment& segment)
{
    const std::size_t first = head.find(';');
    if (first == std::string_view::npos) {
        segment.face = std::string(head);
        return;
    }
    // Example: "Arial;10;clRed" gives face "Arial", size "10" and colour "clRed".
    segment.face = std::string(head.substr(0, first));
    const std::string_view afterFace = head.substr(first + 1);
    segment.size = std::string(afterFace.substr(0, afterFace.find(';')));
    segment.colour = std::string(head.substr(head.rfind(';') + 1));
}

// What the head names of a face: its plain family (never a foundry tag of this machine's font
// list), without the characters that would end the head or a field early.
std::string cleanFace(std::string_view face)
{
    face = platform::PlainFontFamily(face);
    std::string out;
    for (const char c : face) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so UTF-8 face names survive.
        if (c == ';' || c == '{' || c == '}' || byte < 0x20 || byte == 0x7F)
            continue;
        out += c;
    }
    return out;
}

} // namespace

std::vector<MarkupSegment> ParseMarkup(std::string_view markup)
{
    std::vector<MarkupSegment> segments;
    std::size_t pos = markup.find(kHeadOpen);
    while (pos != std::string_view::npos) {
        const std::size_t headStart = pos + kHeadOpen.size();
        const std::size_t headEnd = markup.find('}', headStart);
        // An unclosed head ends parsing, and the previous segment's text already stopped at it.
        if (headEnd == std::string_view::npos)
            break;
        MarkupSegment segment;
        splitHead(markup.substr(headStart, headEnd - headStart), segment);
        const std::size_t textStart = headEnd + 1;
        pos = markup.find(kHeadOpen, textStart);
        const std::size_t textEnd = pos == std::string_view::npos ? markup.size() : pos;
        segment.text = std::string(markup.substr(textStart, textEnd - textStart));
        segments.push_back(std::move(segment));
    }
    return segments;
}

std::string ColorToString(platform::TColor color)
{
    if (auto name = platform::ColorToIdent(color))
        return *name;
    char text[16];
    // Eight digits with leading zeros; the buffer holds those nine characters and the terminator.
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(color));
    return text;
}

std::string MarkupHead(std::string_view face, int size, platform::TColor color)
{
    return "{<" + cleanFace(face) + ";" + std::to_string(size) + ";" + ColorToString(color) + "}";
}

void MarkupWriter::append(std::string_view text, std::string_view face, int size, platform::TColor color)
{
    const std::string cleanedFace = cleanFace(face);
    std::string sizeText = std::to_string(size);
    std::string colour = ColorToString(color);
    // Fields are compared as written text: appending "a" then "b" in Arial 10 clRed gives
    // "{<Arial;10;clRed}ab". Faces that differ only in characters cleanFace drops share a head.
    if (!m_started || cleanedFace != m_face || sizeText != m_size || colour != m_colour) {
        m_markup += "{<" + cleanedFace + ";" + sizeText + ";" + colour + "}";
        m_face = cleanedFace;
        m_size = std::move(sizeText);
        m_colour = std::move(colour);
        m_started = true;
    }
    m_markup += text;
}

} // namespace conversations
