/*
 * Reads and writes the GIF header: the "GIF" signature with its version, the seven-byte logical
 * screen descriptor and the optional global colour table. Saving takes the version from the whole
 * image when there is one, so the header says "89a" when any item needs it. Before writing,
 * Prepare recomputes the packed fields from the table and the image. Loading keeps the packed
 * fields as stored and sizes the table from them. The trailer writes and checks the closing ";".
 */
#include "gif/file/header.h"

#include <algorithm>
#include <cstring>

#include "gif/core/gif_helpers.h"
#include "gif/file/image_core.h"

namespace gif {

TGIFHeader::TGIFHeader(GIFImageCore* image) : TGIFItem(image), m_colorMap(this) {}

void TGIFHeader::Clear()
{
    m_colorMap.Clear();
    LogicalScreenDescriptor = TLogicalScreenDescriptor{};
}

void TGIFHeader::Assign(const TGIFHeader& source)
{
    if (&source == this)
        return;
    m_colorMap.Assign(source.m_colorMap);
    LogicalScreenDescriptor = source.LogicalScreenDescriptor;
}

void TGIFHeader::Assign(const TGIFColorMap& source)
{
    // Clear resets the screen descriptor to its defaults, so only the colour table comes from
    // source.
    Clear();
    m_colorMap.Assign(source);
}

int TGIFHeader::GetVersion() const
{
    // The sort flag and the aspect ratio are 89a fields.
    if (m_colorMap.Optimized || LogicalScreenDescriptor.AspectRatio != 0)
        return 2;
    return 1;
}

void TGIFHeader::Prepare()
{
    // Bits: 0x80 table present, 0x70 colour resolution, 0x08 sorted, 0x07 table bits minus 1.
    // Example: a 16-colour unsorted table with BitsPerPixel 4 and resolution 7 gives
    // 0x80|0x70|0x03 = 0xF3.
    std::uint8_t packed = 0;
    if (m_colorMap.Count() > 0) {
        packed |= 0x80;
        if (m_colorMap.Optimized)
            packed |= 0x08;
    }
    const int resolution = m_image ? m_image->ColorResolution() : 0;
    packed |= std::uint8_t((resolution << 4) & 0x70);
    int bits = m_colorMap.Count() > 0 ? m_colorMap.BitsPerPixel() : (m_image ? m_image->BitsPerPixel() : 0);
    // max keeps the field at 0 when bits is 0 instead of letting it go negative.
    packed |= std::uint8_t((std::max(bits, 1) - 1) & 0x07);
    LogicalScreenDescriptor.PackedFields = packed;
}

TColor TGIFHeader::BackgroundColor()
{
    // An index outside the table warns and reads 0 through Colors.
    return m_colorMap.Colors(LogicalScreenDescriptor.BackgroundColorIndex);
}

void TGIFHeader::SaveToStream(TStream& stream)
{
    const int version = m_image ? m_image->GetVersion() : GetVersion();
    // Nothing is written when the version is 0 or below.
    if (version <= 0)
        Error("Unsupported GIF version");
    stream.Write("GIF", 3);
    stream.Write(version >= 2 ? "89a" : "87a", 3);
    Prepare();
    const TLogicalScreenDescriptor& d = LogicalScreenDescriptor;
    const std::uint8_t bytes[7] = {std::uint8_t(d.ScreenWidth & 0xFF), std::uint8_t(d.ScreenWidth >> 8),
                                   std::uint8_t(d.ScreenHeight & 0xFF), std::uint8_t(d.ScreenHeight >> 8),
                                   d.PackedFields, d.BackgroundColorIndex, d.AspectRatio};
    stream.Write(bytes, 7);
    // After Prepare, the flag is set exactly when the table has entries.
    if (d.PackedFields & 0x80)
        m_colorMap.SaveToStream(stream);
}

void TGIFHeader::LoadFromStream(TStream& stream)
{
    const std::int64_t position = stream.Position();
    char signature[6];
    ReadCheck(stream, signature, 6);
    auto isGif = [&] {
        return (signature[0] == 'G' || signature[0] == 'g') && (signature[1] == 'I' || signature[1] == 'i') &&
               (signature[2] == 'F' || signature[2] == 'f');
    };
    if (!isGif()) {
        // When the first six bytes don't start with "GIF" (any case), the signature is looked for
        // four bytes further on. The three version bytes are never checked.
        stream.SetPosition(position + 4);
        ReadCheck(stream, signature, 6);
        if (!isGif())
            Error("Invalid GIF signature");
    }
    std::uint8_t bytes[7];
    ReadCheck(stream, bytes, 7);
    TLogicalScreenDescriptor& d = LogicalScreenDescriptor;
    d.ScreenWidth = std::uint16_t(bytes[0] | (bytes[1] << 8));
    d.ScreenHeight = std::uint16_t(bytes[2] | (bytes[3] << 8));
    d.PackedFields = bytes[4];
    d.BackgroundColorIndex = bytes[5];
    d.AspectRatio = bytes[6];
    if (d.PackedFields & 0x80) {
        // The size field gives 2 << n entries: 0 gives 2, 3 gives 16, 7 gives 256.
        const int count = 2 << (d.PackedFields & 7);
        if (count < 2 || count > 256)
            Error("Invalid number of colors specified in Screen Descriptor");
        m_colorMap.LoadFromStream(stream, count);
    } else {
        // A file without a global table drops any table left from earlier.
        m_colorMap.Clear();
    }
}

void TGIFTrailer::SaveToStream(TStream& stream)
{
    WriteByte(stream, 0x3B);
}

void TGIFTrailer::LoadFromStream(TStream& stream)
{
    const int b = ReadByte(stream);
    // End of stream passes silently; any other byte is consumed with a warning.
    if (b >= 0 && b != 0x3B)
        Warning(1, "Invalid Image trailer");
}

} // namespace gif
