/*
 * Makes network names fit for display by copying UTF-8 code points, skipping bidirectional
 * controls, and stopping with an ellipsis at the first visible character past the limit.
 */
#include "platform/shown_name.h"

#include <algorithm>

#include "platform/text.h"

namespace platform {

bool IsBidiControl(char32_t c)
{
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string WithoutBidiControls(std::string_view s)
{
    // The byte count is at least the character count, so no cut or ellipsis ever happens.
    return ShownName(s, s.size());
}

std::string ShownName(std::string_view name, std::size_t maxChars)
{
    std::string shown;
    shown.reserve(std::min(name.size(), maxChars * 4));
    std::size_t i = 0;
    std::size_t kept = 0;
    while (i < name.size()) {
        std::size_t length = 1;
        const char32_t c = Utf8CodePointAt(name, i, length);
        if (!IsBidiControl(c)) {
            // An ellipsis appears only when another visible character remains, so a name of
            // exactly maxChars is kept whole.
            if (kept == maxChars) {
                shown += "\u2026";
                break;
            }
            shown.append(name.substr(i, length));
            ++kept;
        }
        i += length;
    }
    return shown;
}

std::string_view ShownStatus(std::string_view text)
{
    return Utf8Left(text, MaxShownStatusChars);
}

} // namespace platform
