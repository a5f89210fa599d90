// Fuzzes percent-decoding of untrusted text and the escape round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "core/protocol/escaping.h"
#include "core/util/string_helpers.h"
#include "platform/exception.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Decoding either succeeds, never growing the text, or raises the conversion error.
    try {
        const std::string decoded = core::UnescapeText(text);
        check(decoded.size() <= text.size());
    } catch (const platform::EConvertError&) {
    }

    // Every text survives escaping and decoding, and the escaped form holds no byte the
    // line format could mistake for a separator.
    const std::string escaped = core::EscapeText(text);
    check(escaped.find_first_of(std::string_view(" \r\n\0", 4)) == std::string::npos);
    check(core::UnescapeText(escaped) == text);

    // Splitting with a delimiter taken from the input ends and loses no byte.
    const std::size_t cut = size == 0 ? 0 : data[0] % 4;
    if (size > cut) {
        const std::string_view delimiter = text.substr(1, cut);
        const std::string_view rest = text.substr(1 + cut);
        const auto pieces = core::ExplodeString(rest, delimiter);
        check(!pieces.empty());
        std::string joined;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i != 0)
                joined += delimiter;
            joined += pieces[i];
        }
        check(joined == rest);
    }
    return 0;
}
