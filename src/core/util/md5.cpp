/*
 * Computes MD5 incrementally: update() fills a 64-byte buffer and hands each full block to
 * transform(), which mixes it into four state words, while a running bit count records how much
 * input has passed. finish() pads through update() itself, appends the captured length, writes the
 * state out little-endian and wipes the context. Md5OfString and Md5OfFile each drive one context,
 * and Md5ToHex renders the 16 digest bytes. wipe() zeroes the state instead of restoring the
 * starting words, which is why reset() must follow finish() before reuse.
 */
#include "core/util/md5.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QFile>

namespace core {

namespace {

// n is only ever a kShift value (4 to 23), so neither shift reaches 32, which would be undefined
// for a 32-bit operand.
constexpr std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// T[i] = floor(abs(sin(i + 1)) * 2^32), as tabulated in RFC 1321.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Per-round shift amounts.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Md5OfFile reads in chunks of this size, so memory use stays fixed whatever the file length.
constexpr std::size_t kReadBlock = 64 * 1024;

} // namespace

Md5Context::Md5Context()
{
    reset();
}

Md5Context::~Md5Context()
{
    wipe();
}

void Md5Context::reset()
{
    m_state[0] = 0x67452301;
    m_state[1] = 0xefcdab89;
    m_state[2] = 0x98badcfe;
    m_state[3] = 0x10325476;
    m_bitCount = 0;
    std::memset(m_buffer, 0, sizeof m_buffer);
}

void Md5Context::wipe()
{
    // volatile keeps the compiler from dropping the stores of a context about to die.
    volatile std::uint8_t* bytes = m_buffer;
    for (std::size_t i = 0; i < sizeof m_buffer; ++i)
        bytes[i] = 0;
    volatile std::uint32_t* state = m_state;
    for (int i = 0; i < 4; ++i)
        state[i] = 0;
    m_bitCount = 0;
}

void Md5Context::transform(const std::uint8_t* block)
{
    // Input words are read little-endian, byte 0 lowest, whatever the host's byte order.
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t* p = block + 4 * i;
        x[i] = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[3]) << 24);
    }
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    // One step: a = b + ((a + f + x[k] + T[i]) <<< s), then the words rotate one place.
    auto step = [&](std::uint32_t f, int i, int k) {
        const std::uint32_t next = b + rotl(a + f + x[k] + kT[i], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    };
    for (int i = 0; i < 16; ++i)
        step((b & c) | (~b & d), i, i);
    // Round 2 message index example: i = 17 gives (85 + 1) % 16 = 6.
    for (int i = 16; i < 32; ++i)
        step((b & d) | (c & ~d), i, (5 * i + 1) % 16);
    for (int i = 32; i < 48; ++i)
        step(b ^ c ^ d, i, (3 * i + 5) % 16);
    for (int i = 48; i < 64; ++i)
        step(c ^ (b | ~d), i, (7 * i) % 16);
    // The additions wrap modulo 2^32.
    m_state[0] += a;
    m_state[1] += b;
    m_state[2] += c;
    m_state[3] += d;
}

void Md5Context::update(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Bytes already waiting in the buffer are the byte count mod 64, read from the bit count
    // before this input is added.
    std::size_t used = static_cast<std::size_t>((m_bitCount >> 3) & 63);
    // The count grows before the data is consumed, so finish() can read the total length; it wraps
    // past 2^64 bits.
    m_bitCount += static_cast<std::uint64_t>(size) << 3;
    if (used != 0) {
        // Example: 60 bytes waiting and 10 arriving take 4 to complete the block, leaving 6 for
        // the tail.
        const std::size_t take = std::min(size, 64 - used);
        std::memcpy(m_buffer + used, bytes, take);
        bytes += take;
        size -= take;
        used += take;
        if (used < 64)
            return;
        transform(m_buffer);
    }
    // Whole blocks are transformed straight from the caller's memory without copying.
    while (size >= 64) {
        transform(bytes);
        bytes += 64;
        size -= 64;
    }
    // The tail always starts at buffer offset 0, because any earlier partial block was completed
    // above.
    if (size != 0)
        std::memcpy(m_buffer, bytes, size);
}

TMd5Digest Md5Context::finish()
{
    // The length is captured before padding because the update() calls below also advance
    // m_bitCount.
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<std::uint8_t>(m_bitCount >> (8 * i));
    // Pad with 0x80 and zeros to 56 bytes mod 64, then the 64-bit little-endian bit count.
    static const std::uint8_t padding[64] = {0x80};
    const std::size_t used = static_cast<std::size_t>((m_bitCount >> 3) & 63);
    // Example: 10 bytes used gives 46 padding bytes to reach 56; 60 used gives 60 bytes, reaching
    // 56 in the next block.
    update(padding, used < 56 ? 56 - used : 120 - used);
    update(length, 8);

    TMd5Digest digest;
    // Each state word goes out low byte first, so m_state[0] gives digest bytes 0 to 3.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            digest[static_cast<std::size_t>(4 * i + j)] = static_cast<std::uint8_t>(m_state[i] >> (8 * j));
    wipe();
    return digest;
}

TMd5Digest Md5OfString(std::string_view Text)
{
    Md5Context context;
    context.update(Text);
    return context.finish();
}

TMd5Digest Md5OfFile(const QString& Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return Md5OfString({});
    Md5Context context;
    // A heap buffer keeps the 64 KiB chunk off the stack.
    std::vector<char> block(kReadBlock);
    for (;;) {
        const qint64 got = file.read(block.data(), static_cast<qint64>(block.size()));
        if (got < 0)
            return Md5OfString({});
        if (got == 0)
            break;
        context.update(block.data(), static_cast<std::size_t>(got));
    }
    return context.finish();
}

std::string Md5ToHex(const TMd5Digest& Digest)
{
    // Indexed by nibble: byte 0xA7 gives 'a' then '7'.
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(32);
    for (const std::uint8_t byte : Digest) {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

} // namespace core
