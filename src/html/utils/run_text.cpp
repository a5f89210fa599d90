/*
 * Turns the tokenizer's bytes into paragraph characters, each carrying the source position of its
 * first byte, and turns single characters back into UTF-8. DecodeRunText walks the bytes once.
 * ASCII runs are copied whole, and a well-formed UTF-8 sequence found by utf8Sequence becomes one
 * character. Any other byte is looked up in the table codePageTable builds for the run's code
 * page. AppendUtf8 encodes one character, and surrogates and codes past U+10FFFF become U+FFFD.
 */
#include "html/utils/run_text.h"

#include <array>
#include <map>

#include <QString>

#include "platform/text.h"

namespace html {

namespace {

// The characters of the 256 bytes of a code page, made once per code page (the viewer knows
// six, so the table stays small).
const std::array<char32_t, 256>& codePageTable(int CodePage)
{
    // One table per code page, built on its first lookup and kept in this function-local static
    // for every later call.
    static std::map<int, std::array<char32_t, 256>> tables;
    auto it = tables.find(CodePage);
    if (it == tables.end()) {
        // The 256 byte values in order, so character i of the decoded string is the character of
        // byte i.
        std::string bytes(256, '\0');
        for (int i = 0; i < 256; ++i)
            bytes[std::size_t(i)] = char(i);
        const QString s = CodePage == 1252 ? platform::FromCp1252(bytes) : platform::DecodeCodePage(bytes, CodePage);
        std::array<char32_t, 256> t{};
        // Entries the decoder did not produce become U+FFFD, so every byte value has a character.
        for (int i = 0; i < 256; ++i)
            t[std::size_t(i)] = i < s.size() ? char32_t(s.at(i).unicode()) : char32_t(0xFFFD);
        it = tables.emplace(CodePage, t).first;
    }
    return it->second;
}

// The length (2 to 4) of the well-formed UTF-8 sequence at B[i], with its character; 0 when the
// bytes there start none.
int utf8Sequence(std::string_view B, std::size_t i, char32_t& C)
{
    const auto b0 = static_cast<unsigned char>(B[i]);
    int len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    // Lead bytes C0 and C1 could only start overlong two-byte forms, and F5 to FF start nothing,
    // so they all reach the final branch.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        C = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        C = b0 & 0x0F;
        if (b0 == 0xE0)
            lo = 0xA0; // no overlong form
        else if (b0 == 0xED)
            hi = 0x9F; // no surrogate
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        C = b0 & 0x07;
        if (b0 == 0xF0)
            lo = 0x90;
        else if (b0 == 0xF4)
            hi = 0x8F; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of Bytes counts as none, and the caller then reads its lead
    // byte from the code page.
    if (i + std::size_t(len) > B.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(B[i + std::size_t(k)]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0;
        // For E2 82 AC, C starts at 0x02, becomes 0x82, then 0x20AC.
        C = (C << 6) | (b & 0x3F);
    }
    return len;
}

} // namespace

void DecodeRunText(std::string_view Bytes, const std::vector<int>& Positions, int CodePage, std::u32string& Out,
                   std::vector<int>& OutPositions)
{
    // When Positions is shorter than Bytes, later bytes take the last position, or 0 when there is
    // none.
    auto positionOf = [&](std::size_t i) {
        return i < Positions.size() ? Positions[i] : (Positions.empty() ? 0 : Positions.back());
    };
    // For 1252, or for text valid as UTF-8 throughout, each non-ASCII byte tries UTF-8 first;
    // otherwise every non-ASCII byte is one code page character.
    const bool byCodePage = CodePage != 1252 && !platform::IsValidUtf8(Bytes);
    const auto& table = codePageTable(CodePage);
    for (std::size_t i = 0; i < Bytes.size();) {
        const auto b = static_cast<unsigned char>(Bytes[i]);
        if (b < 0x80) {
            // A run of ASCII in one step.
            std::size_t j = i + 1;
            while (j < Bytes.size() && static_cast<unsigned char>(Bytes[j]) < 0x80)
                ++j;
            const std::size_t at = Out.size();
            Out.resize(at + (j - i));
            for (std::size_t k = i; k < j; ++k)
                Out[at + (k - i)] = static_cast<unsigned char>(Bytes[k]);
            // When every byte of the run has a position, the positions are copied in one insert;
            // otherwise positionOf fills the gaps.
            if (j <= Positions.size()) {
                OutPositions.insert(OutPositions.end(), Positions.begin() + std::ptrdiff_t(i),
                                    Positions.begin() + std::ptrdiff_t(j));
            } else {
                for (std::size_t k = i; k < j; ++k)
                    OutPositions.push_back(positionOf(k));
            }
            i = j;
            continue;
        }
        char32_t c = b;
        int len = byCodePage ? 0 : utf8Sequence(Bytes, i, c);
        if (len == 0) {
            c = table[b];
            len = 1;
        }
        Out.push_back(c);
        // Only the first byte's position is kept: C3 A9 at positions 10 and 11 gives one é at 10.
        OutPositions.push_back(positionOf(i));
        i += std::size_t(len);
    }
}

void AppendUtf8(std::string& Out, char32_t C)
{
    if ((C >= 0xD800 && C <= 0xDFFF) || C > 0x10FFFF)
        C = 0xFFFD;
    if (C < 0x80) {
        Out.push_back(char(C));
    } else if (C < 0x800) {
        // For U+00E9 this gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
        Out.push_back(char(0xC0 | (C >> 6)));
        Out.push_back(char(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
        Out.push_back(char(0xE0 | (C >> 12)));
        Out.push_back(char(0x80 | ((C >> 6) & 0x3F)));
        Out.push_back(char(0x80 | (C & 0x3F)));
    } else {
        Out.push_back(char(0xF0 | (C >> 18)));
        Out.push_back(char(0x80 | ((C >> 12) & 0x3F)));
        Out.push_back(char(0x80 | ((C >> 6) & 0x3F)));
        Out.push_back(char(0x80 | (C & 0x3F)));
    }
}

} // namespace html
