/*
 * Percent-escaping for protocol fields: EscapeText turns low bytes into "%XX", EscapeColons also
 * hides ":" (which EscapeText copies), and UnescapeText reverses both by reading back every "%"
 * pair through HexPairToInt.
 */
#include "core/protocol/escaping.h"

#include "core/util/string_helpers.h"
#include "platform/text.h"

namespace core {

std::string EscapeText(std::string_view Text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(Text.size());
    for (const char ch : Text) {
        const auto byte = static_cast<unsigned char>(ch);
        // The cut-off is 0x33 inclusive; e.g. a blank (0x20) gives "%" then digits[2] and
        // digits[0], that is "%20", while "4" (0x34) is copied as it is.
        if (byte <= 0x33) {
            result += '%';
            result += digits[byte >> 4];
            result += digits[byte & 0x0F];
        } else {
            result += ch;
        }
    }
    return result;
}

std::string UnescapeText(std::string_view Text)
{
    std::string result;
    result.reserve(Text.size());
    std::size_t i = 0;
    while (i < Text.size()) {
        if (Text[i] != '%') {
            result += Text[i];
            ++i;
            continue;
        }
        // substr clips at the end of the text, so a "%" near the end never reads past it.
        const std::int32_t value = HexPairToInt(Text.substr(i + 1, 2));
        result += static_cast<char>(value & 0xFF);
        // Skips the "%" and both digits; when fewer than two followed, i passes the end and the
        // loop stops.
        i += 3;
    }
    return result;
}

std::string UnescapeReceivedText(std::string_view Text)
{
    return platform::DecodeText(UnescapeText(Text));
}

std::int32_t HexPairToInt(std::string_view Text)
{
    return HexToInt(Text);
}

std::string EscapeColons(std::string_view escaped)
{
    std::string result;
    result.reserve(escaped.size());
    for (const char ch : escaped) {
        if (ch == ':')
            result += "%3A";
        else
            result += ch;
    }
    return result;
}

std::string EscapeField(std::string_view text)
{
    return EscapeColons(EscapeText(text));
}

} // namespace core
