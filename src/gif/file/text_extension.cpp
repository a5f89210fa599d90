/*
 * Reads and writes the GIF plain text extension. The base class handles its own part of the
 * stream, and the header block and text sub-blocks follow. ClassInfo ties label 0x01 to a factory
 * that makes this class and to a resolver that answers with this class.
 */
#include "gif/file/text_extension.h"

#include <cstring>

#include "gif/core/gif_helpers.h"

namespace gif {

namespace {
TGIFExtension* create(TGIFSubImage* subImage)
{
    return new TGIFTextExtension(subImage);
}
TGIFExtensionClass answerSelf(TStream&)
{
    return TGIFTextExtension::ClassInfo();
}
// Little-endian: bytes 0x34 then 0x12 give 0x1234.
std::uint16_t word(const std::uint8_t* p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}
void putWord(std::uint8_t* p, std::uint16_t value)
{
    p[0] = std::uint8_t(value & 0xFF);
    p[1] = std::uint8_t(value >> 8);
}
} // namespace

TGIFExtensionClass TGIFTextExtension::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFTextExtension", 0x01, &create, &answerSelf};
    return &info;
}

void TGIFTextExtension::SaveToStream(TStream& stream)
{
    TGIFExtension::SaveToStream(stream);
    const TGIFPlainTextExt& h = PlainTextExtension;
    std::uint8_t bytes[13];
    // The size byte is 12, followed by four little-endian words and four single bytes.
    bytes[0] = 12;
    putWord(bytes + 1, h.Left);
    putWord(bytes + 3, h.Top);
    putWord(bytes + 5, h.Width);
    putWord(bytes + 7, h.Height);
    bytes[9] = h.CellWidth;
    bytes[10] = h.CellHeight;
    bytes[11] = h.TextFGColorIndex;
    bytes[12] = h.TextBGColorIndex;
    stream.Write(bytes, 13);
    WriteStrings(stream, Text);
}

void TGIFTextExtension::LoadFromStream(TStream& stream)
{
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t size = 0;
    ReadCheck(stream, &size, 1);
    // A size byte of up to 255 fits the buffer. Fields past the first 12 bytes are ignored, and a
    // shorter block leaves the missing fields zero.
    std::uint8_t fields[255] = {};
    ReadCheck(stream, fields, size);
    TGIFPlainTextExt& h = PlainTextExtension;
    // BlockSize is set to 12 whatever size was read.
    h.BlockSize = 12;
    h.Left = word(fields);
    h.Top = word(fields + 2);
    h.Width = word(fields + 4);
    h.Height = word(fields + 6);
    h.CellWidth = fields[8];
    h.CellHeight = fields[9];
    h.TextFGColorIndex = fields[10];
    h.TextBGColorIndex = fields[11];
    ReadStrings(stream, Text);
}

} // namespace gif
