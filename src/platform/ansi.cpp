/*
 * Converts between cp1252 bytes and Unicode at one character per byte, with a 32-entry table for
 * 0x80..0x9F. It also folds case, compares and trims byte strings by cp1252 rules, without
 * consulting the locale. Case folding reads two 256-byte tables that are built once, on first use.
 * DecodeCodePage handles other Windows code pages by asking iconv once about each of the 256 bytes
 * and caching the resulting table per code page under a mutex; code pages it does not know fall
 * back to FromAnsi.
 */
#include "platform/ansi.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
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
    // Every byte outside 0x80..0x9F maps to the code point of the same value, e.g. 0x41 stays
    // U+0041.
    return (b >= 0x80 && b < 0xA0) ? kHigh[b - 0x80] : char16_t(b);
}

// Inverse of unicodeOf. ASCII and U+00A0..U+00FF map to themselves, and a value found in kHigh
// maps back to its index plus 0x80. U+0080..U+009F map back only where kHigh holds them, as for
// the five undefined bytes. Anything else gives -1.
int byteOf(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == u)
            return int(0x80 + i);
    return -1;
}

// Folding tables for cp1252: ASCII letters, the Latin-1 letters (except the multiplication
// and division signs, and the sharp s and y-diaeresis which have no single-byte partner
// except 0xFF <-> 0x9F), and the four letters of 0x8A/0x9A, 0x8C/0x9C, 0x8E/0x9E, 0x9F/0xFF.
struct FoldTables {
    std::array<unsigned char, 256> upper{};
    std::array<unsigned char, 256> lower{};
    FoldTables()
    {
        // Every byte starts as its own upper and lower case; pair then links two bytes in both
        // directions.
        for (int i = 0; i < 256; ++i)
            upper[i] = lower[i] = static_cast<unsigned char>(i);
        auto pair = [this](int up, int low) {
            upper[low] = static_cast<unsigned char>(up);
            lower[up] = static_cast<unsigned char>(low);
        };
        for (int c = 'A'; c <= 'Z'; ++c)
            pair(c, c + 32);
        // Pairs 0xC0..0xDE with 0xE0..0xFE. Skipping 0xD7 also leaves 0xF7 unpaired.
        for (int c = 0xC0; c <= 0xDE; ++c)
            if (c != 0xD7)
                pair(c, c + 32);
        pair(0x8A, 0x9A);
        pair(0x8C, 0x9C);
        pair(0x8E, 0x9E);
        pair(0x9F, 0xFF);
    }
};

// A function-local static, so the tables are built on the first call only, with initialization
// that is thread-safe under C++11.
const FoldTables& folds()
{
    static const FoldTables tables;
    return tables;
}

// The comparison is unsigned, so bytes 0x80 and above are never blank.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

} // namespace

QString FromAnsi(std::string_view bytes)
{
    QString out;
    // One QChar per byte, so the result has exactly bytes.size() characters.
    out.resize(qsizetype(bytes.size()));
    QChar* d = out.data();
    for (std::size_t i = 0; i < bytes.size(); ++i)
        d[i] = QChar(unicodeOf(static_cast<unsigned char>(bytes[i])));
    return out;
}

std::string ToAnsi(const QString& text)
{
    std::string out;
    out.reserve(std::size_t(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        // A surrogate pair is consumed as one unit. byteOf then rejects the high surrogate, so the
        // pair yields a single '?', and a lone surrogate also gives '?'.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i; // one character outside the BMP: one '?'
        const int b = byteOf(u);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

char AnsiUpperChar(char c) { return static_cast<char>(folds().upper[static_cast<unsigned char>(c)]); }
char AnsiLowerChar(char c) { return static_cast<char>(folds().lower[static_cast<unsigned char>(c)]); }

std::string AnsiUpperCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiUpperChar(c);
    return out;
}

std::string AnsiLowerCase(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = AnsiLowerChar(c);
    return out;
}

// Compares lower-cased bytes as unsigned values, e.g. "abc" against "ABD" gives -1 at the third
// byte. When one string is a prefix of the other, the shorter sorts first: "ab" against "ABc"
// gives -1.
int AnsiCompareText(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = static_cast<unsigned char>(AnsiLowerChar(a[i]));
        const int y = static_cast<unsigned char>(AnsiLowerChar(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b)
{
    // The size check comes first, so strings of unequal length are rejected without folding any
    // bytes.
    return a.size() == b.size() && AnsiCompareText(a, b) == 0;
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
    // The trailing scan never passes i, so an all-blank input yields an empty string instead of a
    // negative length.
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
    if (it == names.end())
        return FromAnsi(bytes);

    // Byte by byte through a 256-entry table made once per code page, so an undefined byte
    // costs one U+FFFD instead of aborting the run.
    static std::mutex mutex;
    // Built tables live for the whole run. A pointer to an unordered_map element stays valid when
    // later code pages are inserted, so table can be used after the lock is released.
    static std::unordered_map<int, std::array<char16_t, 256>> tables;
    const std::array<char16_t, 256>* table = nullptr;
    {
        std::lock_guard lock(mutex);
        auto found = tables.find(codePage);
        if (found == tables.end()) {
            std::array<char16_t, 256> t{};
            // If iconv cannot open the code page, every entry stays U+FFFD.
            iconv_t cd = iconv_open("UTF-16LE", it->second);
            for (int b = 0; b < 256; ++b) {
                t[b] = 0xFFFD;
                if (cd == iconv_t(-1))
                    continue;
                char in = static_cast<char>(b);
                char outBuf[4] = {};
                char* inPtr = &in;
                char* outPtr = outBuf;
                std::size_t inLeft = 1;
                std::size_t outLeft = sizeof outBuf;
                // Resets the converter's shift state before each byte, so one byte's conversion
                // cannot affect the next.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                // outLeft == 2 means exactly one UTF-16 unit (two bytes) was written. A failure,
                // or output of any other length, leaves U+FFFD. The bytes are little-endian, so
                // outBuf[0] is the low byte.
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
