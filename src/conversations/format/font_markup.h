#pragma once
// Font markup: the form message text travels in between clients. A message is a sequence of
// segments, each opened by a head "{<" face ";" size ";" colour "}" and running up to the next
// "{<" or the end. The colour is written as the component library writes colours: a name
// beginning with "cl" ("clRed") or "$" and eight hexadecimal digits 00BBGGRR.

#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas.h"

namespace conversations {

// One segment as written: the three head fields and the text after the head.
struct MarkupSegment {
    std::string face;
    std::string size;
    std::string colour;
    std::string text;

    friend bool operator==(const MarkupSegment&, const MarkupSegment&) = default;
};

// The segments of a marked-up text. Text before the first "{<" belongs to no segment. A head
// ends at the first "}" after its "{<"; a "{<" with no "}" after it ends the text there.
// The head's fields: face up to the first ";", size up to the next ";", colour the last field
// (a head without ";" is all face).
std::vector<MarkupSegment> ParseMarkup(std::string_view markup);

// The component library's colour text: the colour's name when it has one ("clRed",
// "clWindowText"), else "$" and eight upper-case hexadecimal digits.
std::string ColorToString(platform::TColor color);

// "{<" + face + ";" + size + ";" + colour + "}". Characters that would end the head or a field
// early (";", "{", "}") and control characters are left out of the face.
std::string MarkupHead(std::string_view face, int size, platform::TColor color);

// Builds markup one run of text at a time: a run whose font differs from the previous one
// (face, size or colour text) opens a new segment; the first always does.
class MarkupWriter {
public:
    void append(std::string_view text, std::string_view face, int size, platform::TColor color);
    const std::string& markup() const noexcept { return m_markup; }

private:
    std::string m_markup;
    std::string m_face;
    std::string m_size;
    std::string m_colour;
    bool m_started = false;
};

} // namespace conversations
