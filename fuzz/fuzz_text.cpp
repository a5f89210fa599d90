// Fuzzes the text model with bytes from outside: the decoder, character counts and cuts, line
// loading, and the case-insensitive replace of the templates.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "conversations/format/html_text.h"
#include "platform/decoded_lines.h"
#include "platform/text.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Decoding gives UTF-8, keeps UTF-8 as it is and is the same when done twice; it grows a
    // text by at most three bytes for each.
    const std::string text = platform::DecodeText(bytes);
    check(platform::IsValidUtf8(text));
    check(text.size() <= 3 * bytes.size());
    check(!platform::IsValidUtf8(bytes) || text == bytes);
    check(platform::DecodeText(text) == text);

    // Cuts never fall inside a character.
    const std::size_t n = size == 0 ? 0 : data[0];
    const std::string_view left = platform::Utf8Left(text, n);
    check(platform::IsValidUtf8(left));
    check(platform::Utf8Length(left) == std::min(n, platform::Utf8Length(text)));
    const std::string_view fit = platform::Utf8FitBytes(text, n);
    check(fit.size() <= n && platform::IsValidUtf8(fit));
    check(fit.size() == text.size() || fit.size() + 4 > n);

    // Lines of a file from outside are UTF-8 each.
    for (const std::string& line : platform::DecodedLines(bytes))
        check(platform::IsValidUtf8(line));

    // A case-insensitive replace cuts only between characters, and finds a prefix at the start.
    if (!text.empty()) {
        const std::string_view needle = platform::Utf8Left(text, 1 + n % 3);
        check(conversations::FindText(text, needle, 0, true) == 0);
        check(platform::IsValidUtf8(conversations::ReplaceAll(text, needle, "\x01", true)));
        check(platform::IsValidUtf8(conversations::ReplaceAll(text, platform::UpperCase(needle), "", true)));
    }
    return 0;
}
