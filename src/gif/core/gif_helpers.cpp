/*
 * Byte-level helpers for the GIF reader and writer: scan-line sizes, bit depth for a colour count,
 * single-byte input and output, and the chains of length-prefixed data sub-blocks that a zero
 * length byte ends. Errors go out as GIFException through Error.
 */
#include "gif/core/gif_helpers.h"

#include <algorithm>

namespace gif {

void Error(const char* message)
{
    throw GIFException(message);
}

std::int64_t BytesPerScanline(std::int64_t pixels, std::int64_t bitsPerPixel, std::int64_t alignment)
{
    // Rounds the bit count up to the alignment, then converts to bytes; e.g. 10 pixels at 8 bits
    // with alignment 32: 80+31=111, masked to 96, giving 12 bytes. The mask needs a power-of-two
    // alignment.
    return ((pixels * bitsPerPixel + alignment - 1) & ~(alignment - 1)) / 8;
}

int ColorsToBitsPerPixel(int colors)
{
    if (colors <= 0)
        return 0;
    if (colors <= 2)
        return 1;
    int bits = 1;
    // For 5 colours: 2<5, 4<5, 8>=5, so 3 bits.
    while ((1 << bits) < colors)
        ++bits;
    return bits;
}

void WriteByte(TStream& stream, std::uint8_t b)
{
    stream.Write(&b, 1);
}

int ReadByte(TStream& stream)
{
    std::uint8_t b = 0;
    if (stream.Read(&b, 1) != 1)
        return -1;
    return b;
}

void ReadCheck(TStream& stream, void* buffer, std::int64_t size)
{
    if (stream.Read(buffer, size) != size)
        Error("Premature end of data");
}

void WriteStrings(TStream& stream, const std::vector<std::string>& strings)
{
    for (const std::string& s : strings) {
        std::size_t offset = 0;
        while (offset < s.size()) {
            // A 300-byte string goes out as blocks of 255 and 45 bytes; an empty string writes no
            // block.
            const std::size_t n = std::min<std::size_t>(255, s.size() - offset);
            WriteByte(stream, std::uint8_t(n));
            stream.Write(s.data() + offset, std::int64_t(n));
            offset += n;
        }
    }
    WriteByte(stream, 0);
}

void ReadStrings(TStream& stream, std::vector<std::string>& strings)
{
    strings.clear();
    // A -1 at the end of the stream stops the loop just like the zero terminator.
    int length = ReadByte(stream);
    while (length > 0) {
        std::string s(std::size_t(length), '\0');
        ReadCheck(stream, s.data(), length);
        strings.push_back(std::move(s));
        length = ReadByte(stream);
    }
}

void SkipBlocks(TStream& stream)
{
    int length = ReadByte(stream);
    while (length > 0) {
        // Each block is passed over by seeking its length, without reading it.
        stream.Seek(length, TSeekOrigin::soCurrent);
        length = ReadByte(stream);
    }
}

} // namespace gif
