/*
 * Converts between byte strings, UTF-8 and QString, reading bytes that are not valid UTF-8 as
 * cp1252. Utf8CodePointAt is the one decoder: validation, Cp1252OrUtf8 and the length and cut
 * helpers all rely on it, and a malformed byte counts as a single character. Case conversion and
 * comparison take a byte-wise ASCII path and go through QString only when non-ASCII bytes appear.
 * DecodeCodePage builds one 256-entry table per code page through iconv and keeps it in a static
 * map guarded by a mutex, shared by every caller.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include <iconv.h>

namespace platform {

namespace {

// Unicode of the cp1252 bytes 0x80..0x9F; the undefined ones keep their C1 value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t unicodeOf(unsigned char b)
{
    // Only 0x80..0x9F differ from Latin-1; every other byte maps to the code point of the same
    // number.
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
}

// Every control byte and the space count as blank, so the Trim functions also strip tabs, CR and
// LF.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

} // namespace

bool IsAscii(std::string_view s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Returns char32_t(-1) with len 1 for a bad lead byte, a truncated or broken sequence, an overlong
// form, a surrogate or a value above U+10FFFF; i must be below s.size(). For C3 A9: n = 2, cp =
// 0x03, then (0x03 << 6) | 0x29 = 0xE9, len = 2. E0 80 80 decodes to 0, below min 0x800, and is
// rejected.
char32_t Utf8CodePointAt(std::string_view s, std::size_t i, std::size_t& len)
{
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char c = b(0);
    len = 1;
    if (c < 0x80)
        return c;
    std::size_t n;
    char32_t cp;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2; cp = c & 0x1F; min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3; cp = c & 0x0F; min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4; cp = c & 0x07; min = 0x10000;
    } else {
        return char32_t(-1);
    }
    // The length is checked before any continuation byte is read, so b(k) stays inside s.
    if (i + n > s.size())
        return char32_t(-1);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80)
            return char32_t(-1);
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return char32_t(-1);
    len = n;
    return cp;
}

namespace {

// Writes at most three bytes; its caller DecodeText passes char16_t values from unicodeOf, all
// below 0x10000.
void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        // ASCII bytes are skipped without a call; any other byte must start a sequence
        // Utf8CodePointAt accepts.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 1;
        if (Utf8CodePointAt(bytes, i, len) == char32_t(-1))
            return false;
        i += len;
    }
    return true;
}

std::string DecodeText(std::string_view bytes)
{
    // Valid UTF-8 is returned as is; otherwise the whole input is read as cp1252, so well-formed
    // multibyte sequences next to a stray byte are also re-encoded byte by byte. A lone E9 becomes
    // C3 A9.
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes)
        appendUtf8(out, unicodeOf(static_cast<unsigned char>(c)));
    return out;
}

namespace {

// The cp1252 byte of a character; none for a character cp1252 cannot write.
std::optional<unsigned char> cp1252ByteOf(char32_t cp)
{
    // The Latin-1 range maps directly; other characters are searched in kHigh, whose index plus
    // 0x80 is the byte.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<unsigned char>(cp);
    const auto high = std::find(kHigh.begin(), kHigh.end(), cp);
    if (high == kHigh.end())
        return std::nullopt;
    return static_cast<unsigned char>(0x80 + (high - kHigh.begin()));
}

} // namespace

// All or nothing: when every character has a cp1252 byte the result is cp1252 ("é", C3 A9, becomes
// E9); one character cp1252 cannot write, or malformed input, returns the input unchanged.
std::string Cp1252OrUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t len = 1;
        const char32_t cp = Utf8CodePointAt(utf8, i, len);
        const std::optional<unsigned char> byte = cp == char32_t(-1) ? std::nullopt : cp1252ByteOf(cp);
        if (!byte)
            return std::string(utf8);
        out.push_back(static_cast<char>(*byte));
        i += len;
    }
    return out;
}

std::string DecodeEachField(std::string_view bytes, std::string_view separators)
{
    std::string decoded;
    decoded.reserve(bytes.size());
    // Each field between separator bytes is decoded by itself, so one field falling back to cp1252
    // leaves the others alone; separators are copied unchanged. With no separator left the rest is
    // decoded once and returned.
    for (;;) {
        const auto cut = bytes.find_first_of(separators);
        decoded += DecodeText(bytes.substr(0, cut));
        if (cut == std::string_view::npos)
            return decoded;
        decoded += bytes[cut];
        bytes.remove_prefix(cut + 1);
    }
}

QString FromCp1252(std::string_view bytes)
{
    QString out;
    // One QChar per byte, so the string's length equals the byte count.
    out.resize(qsizetype(bytes.size()));
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(unicodeOf(static_cast<unsigned char>(bytes[i])));
    return out;
}

QString FromUtf8(std::string_view bytes)
{
    // The same rule as DecodeText, invalid UTF-8 read as cp1252, but giving a QString.
    if (IsValidUtf8(bytes))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return FromCp1252(bytes);
}

namespace {

// text with each surrogate half that is not part of a pair replaced by U+FFFD.
QString withoutLoneSurrogates(const QString& text)
{
    QString out = text;
    // A high surrogate followed by a low one is skipped as a pair; any other surrogate, high or
    // low, becomes U+FFFD.
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out.at(i);
        if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            out[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

std::string ToUtf8(const QString& text)
{
    // The scan avoids a copy when no surrogate is present; otherwise lone halves are replaced
    // first so toUtf8 sees only paired surrogates.
    const bool surrogates = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
    const QByteArray utf8 = surrogates ? withoutLoneSurrogates(text).toUtf8() : text.toUtf8();
    return std::string(utf8.constData(), std::size_t(utf8.size()));
}

// Judged from the lead byte alone without reading what follows; 1 for ASCII, continuation bytes
// and leads no valid sequence starts with.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

namespace {

// The byte length of the character at s[i]: a well-formed sequence whole, anything else one byte.
std::size_t charLength(std::string_view s, std::size_t i)
{
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80)
        return 1;
    std::size_t len = 1;
    // Utf8CodePointAt leaves len at 1 for a malformed sequence, so each bad byte is one character.
    Utf8CodePointAt(s, i, len);
    return len;
}

} // namespace

std::size_t Utf8Length(std::string_view s)
{
    std::size_t n = 0;
    // C3 A9 counts as one character; a lone C3 also counts as one.
    for (std::size_t i = 0; i < s.size(); i += charLength(s, i))
        ++n;
    return n;
}

std::string_view Utf8Left(std::string_view s, std::size_t chars)
{
    std::size_t i = 0;
    // Stops at the end of s when chars exceeds its length, and never splits a well-formed
    // sequence.
    while (chars > 0 && i < s.size()) {
        i += charLength(s, i);
        --chars;
    }
    return s.substr(0, i);
}

std::string_view Utf8FitBytes(std::string_view s, std::size_t maxBytes)
{
    if (s.size() <= maxBytes)
        return s;
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character the cut falls in; keep that
    // character only when it ends at the cut.
    std::size_t start = cut;
    // Example: "aé" is 61 C3 A9; with maxBytes 2 the cut falls on A9, start steps back to 1 at C3,
    // and since that character ends at 3 > 2 the cut moves to 1, giving "a". The step back stops
    // after three bytes, the most continuation bytes a sequence holds.
    while (start > 0 && cut - start < 3 && isContinuation(static_cast<unsigned char>(s[start])))
        --start;
    if (start < cut && start + charLength(s, start) > cut)
        cut = start;
    return s.substr(0, cut);
}

char AsciiUpperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string AsciiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AsciiUpperChar(c);
    return out;
}

std::string UpperCase(std::string_view s)
{
    // Non-ASCII text goes through QString, so invalid UTF-8 is read as cp1252 and comes back as
    // valid UTF-8; ASCII text is changed byte by byte.
    if (!IsAscii(s))
        return ToUtf8(FromUtf8(s).toUpper());
    std::string out(s);
    for (char& c : out)
        c = AsciiUpperChar(c);
    return out;
}

std::string LowerCase(std::string_view s)
{
    if (!IsAscii(s))
        return ToUtf8(FromUtf8(s).toLower());
    std::string out(s);
    for (char& c : out)
        c = AsciiLowerChar(c);
    return out;
}

// ASCII is folded byte by byte; at the first non-ASCII byte in either string the rest of both is
// compared case-insensitively as QStrings and the sign reduced to -1, 0 or 1. "abc" vs "ABD" gives
// -1 at 'c' < 'd'; "ab" vs "AB" gives 0; "ab" vs "abc" gives -1, the shorter first.
int CompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 0x80 || cb >= 0x80) {
            // Past the common ASCII prefix: compare the rest by folded characters.
            const int c = FromUtf8(a.substr(i)).compare(FromUtf8(b.substr(i)), Qt::CaseInsensitive);
            return (c > 0) - (c < 0);
        }
        const int x = static_cast<unsigned char>(AsciiLowerChar(char(ca)));
        const int y = static_cast<unsigned char>(AsciiLowerChar(char(cb)));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b)
{
    // Byte-equal strings skip the folding comparison.
    if (a.size() == b.size() && a == b)
        return true;
    return CompareText(a, b) == 0;
}

std::string TrimLeft(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s)
{
    std::size_t n = s.size();
    while (n > 0 && isBlank(s[n - 1]))
        --n;
    return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s)
{
    std::size_t i = 0;
    std::size_t n = s.size();
    while (i < n && isBlank(s[i]))
        ++i;
    while (n > i && isBlank(s[n - 1]))
        --n;
    return std::string(s.substr(i, n - i));
}

QString DecodeCodePage(std::string_view bytes, int codePage)
{
    static const std::unordered_map<int, const char*> names = {
        {1250, "CP1250"}, {1251, "CP1251"}, {1253, "CP1253"}, {1254, "CP1254"}, {1257, "CP1257"},
    };
    const auto it = names.find(codePage);
    // Any code page not in names, 1252 included, is read as cp1252.
    if (it == names.end())
        return FromCp1252(bytes);

    // Byte by byte through a 256-entry table made once per code page, so an undefined byte
    // costs one U+FFFD instead of aborting the run.
    static std::mutex mutex;
    // Tables are only ever added, and an unordered_map keeps references to its elements valid as
    // it grows, so table is used after the lock is released.
    static std::unordered_map<int, std::array<char16_t, 256>> tables;
    const std::array<char16_t, 256>* table = nullptr;
    {
        std::lock_guard lock(mutex);
        auto found = tables.find(codePage);
        if (found == tables.end()) {
            std::array<char16_t, 256> t{};
            iconv_t cd = iconv_open("UTF-16LE", it->second);
            for (int b = 0; b < 256; ++b) {
                t[b] = 0xFFFD;
                // When iconv_open fails every entry stays U+FFFD.
                if (cd == iconv_t(-1))
                    continue;
                char in = static_cast<char>(b);
                char outBuf[4] = {};
                char* inPtr = &in;
                char* outPtr = outBuf;
                std::size_t inLeft = 1;
                std::size_t outLeft = sizeof outBuf;
                // Resets the conversion state before each byte so no byte's result depends on the
                // one before.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // outLeft == 2 means exactly one UTF-16 unit was written, read back little-endian;
                // a failure, no output or a surrogate pair leaves U+FFFD.
                if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != std::size_t(-1) && outLeft == 2)
                    t[b] = char16_t(static_cast<unsigned char>(outBuf[0]) |
                                    (static_cast<unsigned char>(outBuf[1]) << 8));
            }
            if (cd != iconv_t(-1))
                iconv_close(cd);
            found = tables.emplace(codePage, t).first;
        }
        table = &found->second;
    }
    QString out;
    out.resize(qsizetype(bytes.size()));
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar((*table)[static_cast<unsigned char>(bytes[i])]);
    return out;
}

} // namespace platform
