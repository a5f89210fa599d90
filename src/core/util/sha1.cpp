/*
 * Computes SHA-1 in one pass over a whole in-memory string: full 64-byte blocks go through
 * transform(), then the tail, the end marker and the length are built in a local buffer of one or
 * two blocks. Sha1Words returns the five state words, and Sha1HexDigest formats each of them
 * without leading zeros.
 */
#include "core/util/sha1.h"

#include <cstring>

namespace core {

namespace {

constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

void transform(std::uint32_t h[5], const std::uint8_t* block)
{
    std::uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const std::uint8_t* p = block + 4 * t;
        // Message words are big-endian, byte 0 highest.
        w[t] = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
               std::uint32_t(p[3]);
    }
    // The schedule expands 16 words to 80, each later word being a 1-bit rotation of four earlier
    // ones.
    for (int t = 16; t < 80; ++t)
        w[t] = rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    auto step = [&](std::uint32_t f, std::uint32_t k, int t) {
        const std::uint32_t temp = rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = temp;
    };
    for (int t = 0; t < 20; ++t)
        step((b & c) | (~b & d), 0x5A827999, t);
    for (int t = 20; t < 40; ++t)
        step(b ^ c ^ d, 0x6ED9EBA1, t);
    for (int t = 40; t < 60; ++t)
        step((b & c) | (b & d) | (c & d), 0x8F1BBCDC, t);
    for (int t = 60; t < 80; ++t)
        step(b ^ c ^ d, 0xCA62C1D6, t);
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

} // namespace

std::array<std::uint32_t, 5> Sha1Words(std::string_view Text)
{
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(Text.data());
    std::size_t size = Text.size();
    // The bit count comes from the full size before the loop shrinks size to the tail length.
    const std::uint64_t bitCount = static_cast<std::uint64_t>(size) * 8;
    while (size >= 64) {
        transform(h, bytes);
        bytes += 64;
        size -= 64;
    }
    // The tail, the 0x80 end marker and the big-endian bit count; an extra block when the
    // marker lands at byte 56 or later.
    std::uint8_t last[128] = {};
    std::memcpy(last, bytes, size);
    last[size] = 0x80;
    // Example: a 55-byte tail puts the marker at byte 55 and the length in bytes 56 to 63, one
    // block; a 56-byte tail needs 128 bytes.
    const std::size_t total = size < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i)
        last[total - 1 - i] = static_cast<std::uint8_t>(bitCount >> (8 * i));
    transform(h, last);
    if (total == 128)
        transform(h, last + 64);
    return {h[0], h[1], h[2], h[3], h[4]};
}

std::string Sha1HexDigest(std::string_view Text)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint32_t word : Sha1Words(Text)) {
        bool started = false;
        // Example: word 0x0000ABCD prints as "abcd"; word 0 prints as a single "0" because shift 0
        // always emits.
        for (int shift = 28; shift >= 0; shift -= 4) {
            const unsigned nibble = (word >> shift) & 0xF;
            if (nibble != 0 || started || shift == 0) {
                text += digits[nibble];
                started = true;
            }
        }
    }
    return text;
}

} // namespace core
