/*
 * Reads and writes the loop application extension and registers it with a class record that holds
 * a factory and a matcher. Its data is a run of sub-blocks, each starting with a length byte and
 * an identifier. The identifier's low three bits select the loop count (1) or the buffer size (2),
 * and both values are stored little-endian.
 */
#include "gif/file/loop_extension.h"

#include "gif/core/gif_helpers.h"

namespace gif {

namespace {
TGIFExtension* create(TGIFSubImage* subImage)
{
    return new TGIFAppExtNSLoop(subImage);
}
// The matcher ignores the stream and always answers this class.
TGIFExtensionClass answerSelf(TStream&)
{
    return TGIFAppExtNSLoop::ClassInfo();
}
} // namespace

TGIFExtensionClass TGIFAppExtNSLoop::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFAppExtNSLoop", 0xFF, &create, &answerSelf};
    return &info;
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* subImage) : TGIFApplicationExtension(subImage)
{
    ApplicationRec = MakeApplicationRec("NETSCAPE2.0");
}

void TGIFAppExtNSLoop::SaveData(TStream& stream)
{
    // Example: Loops = 300 writes 3, 1, 0x2C, 0x01 (length 3, identifier 1, low byte, high byte).
    const std::uint8_t loops[4] = {3, 1, std::uint8_t(Loops & 0xFF), std::uint8_t(Loops >> 8)};
    stream.Write(loops, 4);
    // The buffer sub-block is omitted when BufferSize is 0, so on reloading it reads back as 0.
    if (BufferSize != 0) {
        const std::uint8_t buffer[6] = {5, 2, std::uint8_t(BufferSize & 0xFF), std::uint8_t((BufferSize >> 8) & 0xFF),
                                        std::uint8_t((BufferSize >> 16) & 0xFF), std::uint8_t(BufferSize >> 24)};
        stream.Write(buffer, 6);
    }
    // A zero length byte ends the sub-block chain.
    WriteByte(stream, 0);
}

void TGIFAppExtNSLoop::LoadData(TStream& stream)
{
    int length = ReadByte(stream);
    while (length > 0) {
        std::uint8_t ident = 0;
        ReadCheck(stream, &ident, 1);
        int left = length - 1;
        // Only the low three bits select the meaning, so other bits in the identifier are ignored.
        if ((ident & 7) == 1) {
            if (length < 3)
                Error("Invalid GIF data");
            std::uint8_t bytes[2];
            ReadCheck(stream, bytes, 2);
            Loops = std::uint16_t(bytes[0] | (bytes[1] << 8));
            // Any extra bytes are skipped; for example, length 5 with identifier 1 leaves 2 bytes
            // to seek past.
            left = length - 3;
        } else if ((ident & 7) == 2) {
            if (length < 5)
                Error("Invalid GIF data");
            std::uint8_t bytes[4];
            ReadCheck(stream, bytes, 4);
            BufferSize = std::uint32_t(bytes[0]) | (std::uint32_t(bytes[1]) << 8) | (std::uint32_t(bytes[2]) << 16) |
                         (std::uint32_t(bytes[3]) << 24);
            left = length - 5;
        }
        if (left > 0)
            stream.Seek(left, TSeekOrigin::soCurrent);
        length = ReadByte(stream);
        // End of stream counts as the terminator.
        if (length < 0)
            length = 0;
    }
}

} // namespace gif
