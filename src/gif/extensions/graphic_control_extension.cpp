/*
 * Reads and writes the graphic control extension (label 0xF9): packed fields, a 16-bit delay and a
 * transparent colour index. The extension registers itself as its frame's GraphicControlExtension
 * when the frame has none, and keeps the frame's Transparent flag in step with its transparency
 * bit on load, on change and on destruction. Its class record pairs a factory with a resolver that
 * always answers this class.
 */
#include "gif/extensions/graphic_control_extension.h"

#include <algorithm>

#include "gif/core/gif_helpers.h"
#include "gif/frame/sub_image.h"

namespace gif {

namespace {
TGIFExtension* create(TGIFSubImage* subImage)
{
    return new TGIFGraphicControlExtension(subImage);
}
TGIFExtensionClass answerSelf(TStream&)
{
    return TGIFGraphicControlExtension::ClassInfo();
}
} // namespace

TGIFExtensionClass TGIFGraphicControlExtension::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFGraphicControlExtension", 0xF9, &create, &answerSelf};
    return &info;
}

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* subImage) : TGIFExtension(subImage)
{
    // A frame that already has a control extension keeps it; a second one stays unlinked but still
    // holds its own data.
    if (m_subImage && !m_subImage->GraphicControlExtension)
        m_subImage->GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    if (!m_subImage)
        return;
    // Only a transparent extension clears the frame's flag, and the link is cleared only if it
    // points to this object.
    if (Transparent())
        m_subImage->Transparent = false;
    if (m_subImage->GraphicControlExtension == this)
        m_subImage->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream)
{
    TGIFExtension::SaveToStream(stream);
    // The block is size 4, packed fields, the delay low byte first, the index and a 0 terminator;
    // a delay of 300 (0x012C) is written as 0x2C, 0x01.
    const std::uint8_t bytes[6] = {4,
                                   m_data.PackedFields,
                                   std::uint8_t(m_data.DelayTime & 0xFF),
                                   std::uint8_t(m_data.DelayTime >> 8),
                                   m_data.TransparentColorIndex,
                                   0};
    stream.Write(bytes, 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream)
{
    TGIFExtension::LoadFromStream(stream);
    const int size = ReadByte(stream);
    if (size < 0) {
        Warning(1, "Premature end of data");
        return;
    }
    // A size byte is at most 255, so the buffer holds any block; bytes a short read did not fill
    // stay 0.
    std::uint8_t fields[255] = {};
    const std::int64_t got = stream.Read(fields, size);
    m_data.BlockSize = 4;
    m_data.PackedFields = fields[0];
    // The delay is stored low byte first, as it is written.
    m_data.DelayTime = std::uint16_t(fields[1] | (fields[2] << 8));
    m_data.TransparentColorIndex = fields[3];
    m_data.Terminator = 0;
    if (got < size) {
        // Only the bytes that arrived count; the others stay 0.
        Warning(1, "Premature end of data");
    } else if (size == 4) {
        // The standard block: its terminator byte follows.
        ReadByte(stream);
    } else {
        // Other sizes: the bytes read may be fewer or more than the 4 used, and any further
        // sub-blocks up to the 0 length byte are skipped.
        SkipBlocks(stream);
    }
    // The frame is marked transparent only after the fields are in, and never cleared here.
    if (Transparent() && m_subImage)
        m_subImage->Transparent = true;
}

void TGIFGraphicControlExtension::SetDisposal(int value)
{
    // Disposal is bits 2 to 4: the mask 0x1C clears them and value&7 is shifted in; value 2 on
    // packed fields 0x01 gives 0x09.
    m_data.PackedFields = std::uint8_t((m_data.PackedFields & ~0x1C) | ((value & 7) << 2));
}

void TGIFGraphicControlExtension::SetTransparent(bool value)
{
    if (value)
        m_data.PackedFields |= 0x01;
    else
        m_data.PackedFields &= std::uint8_t(~0x01);
    if (m_subImage)
        m_subImage->Transparent = value;
}

void TGIFGraphicControlExtension::SetTransparentColorIndex(int value)
{
    if (m_subImage) {
        const TGIFColorMap& map = m_subImage->ActiveColorMap();
        // The index is checked only against a frame's non-empty active map; out of range it warns
        // and becomes 0. Otherwise the value is just cut to 8 bits.
        if (map.Count() > 0 && (value < 0 || value >= map.Count())) {
            Warning(1, "Invalid color index");
            value = 0;
        }
    }
    m_data.TransparentColorIndex = std::uint8_t(value);
}

} // namespace gif
