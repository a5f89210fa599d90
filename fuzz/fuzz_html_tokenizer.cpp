// Feeds hostile documents to the HTML tokenizer: every token up to the end of input, with the
// scanner modes (preformatted, no-break, comments off, includes) chosen by the first byte.
#include <cstddef>
#include <cstdint>
#include <string>

#include "html/parser/html_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t flags = data[0];
    const std::string doc(reinterpret_cast<const char*>(data + 1), size - 1);
    html::THtmlParser parser;
    if (flags & 8) {
        parser.OnInclude = [flags](QObject*, const std::string& command, const std::vector<std::string>& params,
                                   std::string& text) {
            text = command;
            for (const auto& p : params)
                text += p;
            if (flags & 16)
                text += "<!--#again--><b>&amp;</b>";
        };
    }
    try {
        parser.BeginRead(doc);
        parser.InPre = flags & 1;
        parser.NoBreak = flags & 2;
        parser.NoComments = flags & 4;
        // Every token consumes input, so the count is bounded by the size (plus includes).
        const std::size_t limit = 4 * size + 1000;
        for (std::size_t n = 0; n < limit; ++n) {
            const html::HtmlToken t = parser.ReadToken();
            // A text run is cut at 100 bytes, but not inside a UTF-8 sequence: up to three
            // continuation bytes stay with their character.
            if (t.Text.size() != t.Positions.size() || t.Text.size() > 103)
                __builtin_trap();
            if (t.Sy == html::EofSy)
                return 0;
        }
        __builtin_trap(); // the scanner did not reach the end
    } catch (const html::EParseError&) {
    }
    return 0;
}
