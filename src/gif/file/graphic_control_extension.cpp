#include "gif/file/graphic_control_extension.h"

#include <algorithm>

#include "gif/core/gif_helpers.h"
#include "gif/file/sub_image.h"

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
    if (m_subImage && !m_subImage->GraphicControlExtension)
        m_subImage->GraphicControlExtension = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    if (!m_subImage)
        return;
    if (Transparent())
        m_subImage->Transparent = false;
    if (m_subImage->GraphicControlExtension == this)
        m_subImage->GraphicControlExtension = nullptr;
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream)
{
    TGIFExtension::SaveToStream(stream);
    const std::uint8_t bytes[6] = {4,
                                   m_data.PackedFields,
                                   std::uint8_t(m_data.DelayTime & 0xFF),
                                   std::uint8_t(m_data.DelayTime >> 8),
                                   m_data.TransparentColorIndex,
                                   0};
    stream.Write(bytes, 6);
}

namespace {

bool startsBlock(int b)
{
    return b == bsExtensionIntroducer || b == bsImageSeparator || b == bsTrailer;
}

// The position after the sub-blocks that start at the stream's position, up to and with their
// zero length byte; -1 when the stream ends first.
std::int64_t endOfSubBlocks(TStream& stream, std::int64_t size)
{
    std::int64_t at = stream.Position();
    for (;;) {
        stream.SetPosition(at);
        const int length = ReadByte(stream);
        if (length < 0)
            return -1;
        at += 1 + length;
        if (length == 0)
            return at;
        if (at > size)
            return -1;
    }
}

int peekByte(TStream& stream, std::int64_t at)
{
    stream.SetPosition(at);
    return ReadByte(stream);
}

} // namespace

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream)
{
    TGIFExtension::LoadFromStream(stream);
    const int size = ReadByte(stream);
    if (size < 0) {
        Warning(1, "Premature end of data");
        return;
    }
    const std::int64_t data = stream.Position();
    const std::int64_t streamSize = stream.Size();
    // Enough for the declared data and for the standard four bytes with their terminator.
    std::uint8_t bytes[256] = {};
    const std::int64_t got = stream.Read(bytes, std::max(size, 5));

    // Two readings of the block. The standard one: four data bytes and a zero terminator,
    // whatever the size byte says. The declared one: as many data bytes as the size byte says,
    // then sub-blocks up to a zero length. Where both fit and end at different places, the one
    // that a block follows is taken (the standard one when neither or both are).
    const std::int64_t standardEnd = got >= 5 && bytes[4] == 0 ? data + 5 : -1;
    std::int64_t declaredEnd = -1;
    if (got >= size) {
        stream.SetPosition(data + size);
        declaredEnd = endOfSubBlocks(stream, streamSize);
    }
    bool standard = standardEnd >= 0;
    if (standardEnd >= 0 && declaredEnd >= 0 && standardEnd != declaredEnd)
        standard = startsBlock(peekByte(stream, standardEnd)) || !startsBlock(peekByte(stream, declaredEnd));
    // A short declared block holds fewer than four fields: the others are 0 (so are the bytes
    // of a block cut short that never arrived).
    if (!standard && size < 4)
        std::fill(bytes + size, bytes + 4, 0);
    m_data.BlockSize = 4;
    m_data.PackedFields = bytes[0];
    m_data.DelayTime = std::uint16_t(bytes[1] | (bytes[2] << 8));
    m_data.TransparentColorIndex = bytes[3];
    m_data.Terminator = 0;
    if (standard) {
        stream.SetPosition(standardEnd);
    } else if (declaredEnd >= 0) {
        stream.SetPosition(declaredEnd);
    } else {
        stream.SetPosition(streamSize);
        Warning(1, "Premature end of data");
    }
    if (Transparent() && m_subImage)
        m_subImage->Transparent = true;
}

void TGIFGraphicControlExtension::SetDisposal(int value)
{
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
        if (map.Count() > 0 && (value < 0 || value >= map.Count())) {
            Warning(1, "Invalid color index");
            value = 0;
        }
    }
    m_data.TransparentColorIndex = std::uint8_t(value);
}

} // namespace gif
