/*
 * Reads and writes application extensions (label 0xFF), and picks a class for each from its block
 * size and identifier. Identifiers in TAppExtensionList get their registered class, while others
 * get TGIFUnknownAppExtension, which keeps every data sub-block byte for byte. The plain class
 * skips the data on load and writes only the terminator, and SaveData and LoadData are the hooks
 * subclasses override for the data part.
 */
#include "gif/file/application_extension.h"

#include "gif/core/gif_helpers.h"

namespace gif {

namespace {
TGIFExtension* createApplication(TGIFSubImage* subImage)
{
    return new TGIFApplicationExtension(subImage);
}
TGIFExtension* createUnknown(TGIFSubImage* subImage)
{
    return new TGIFUnknownAppExtension(subImage);
}
TGIFExtensionClass unknownAnswersSelf(TStream&)
{
    return TGIFUnknownAppExtension::ClassInfo();
}
} // namespace

TGIFExtensionClass TGIFApplicationExtension::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFApplicationExtension", 0xFF, &createApplication,
                                             &TGIFApplicationExtension::ApplicationExtensionClass};
    return &info;
}

TGIFExtensionClass TGIFUnknownAppExtension::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFUnknownAppExtension", 0xFF, &createUnknown, &unknownAnswersSelf};
    return &info;
}

TGIFExtensionClass TGIFApplicationExtension::ApplicationExtensionClass(TStream& stream)
{
    // The position is kept so that the stream can be rewound when no identifier is read.
    const std::int64_t position = stream.Position();
    const int size = ReadByte(stream);
    if (size >= 11) {
        // Blocks longer than 11 bytes are keyed by their first 11 bytes.
        TGIFApplicationRec ident{};
        // Only the first 11 bytes are looked up, so a longer block with a registered identifier
        // still gets that class.
        if (stream.Read(ident.data(), 11) == 11) {
            const TGIFExtensionClass registered = TAppExtensionList::Default().FindExtension(ident);
            return registered ? registered : TGIFUnknownAppExtension::ClassInfo();
        }
    } else if (size == 10) {
        std::uint8_t ident[10];
        if (stream.Read(ident, 10) == 10)
            return TGIFUnknownAppExtension::ClassInfo();
        return nullptr;
    }
    // Reached for sizes below 10, end of data, or an 11-byte identifier cut short; the stream is
    // rewound and the plain class answered.
    stream.SetPosition(position);
    return ClassInfo();
}

void TGIFApplicationExtension::SaveToStream(TStream& stream)
{
    TGIFExtension::SaveToStream(stream);
    // The size is always written as 11 with 11 identifier bytes, whatever size was read.
    WriteByte(stream, 11);
    stream.Write(ApplicationRec.data(), 11);
    SaveData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream)
{
    TGIFExtension::LoadFromStream(stream);
    std::uint8_t size = 0;
    ReadCheck(stream, &size, 1);
    // For size 10 the record starts zeroed, and 11 bytes are read before the seek below.
    if (size == 10)
        ApplicationRec.fill(0);
    else if (size < 10)
        Error("Unsupported Application Extension block size");
    ReadCheck(stream, ApplicationRec.data(), 11);
    // Adjusts for the block length: size 10 reads 11 bytes and seeks back 1, leaving the stream
    // just after the block; size 14 seeks forward 3, skipping the extra bytes.
    stream.Seek(std::int64_t(size) - 11, TSeekOrigin::soCurrent);
    LoadData(stream);
}

void TGIFApplicationExtension::SaveData(TStream& stream)
{
    WriteByte(stream, 0);
}

void TGIFApplicationExtension::LoadData(TStream& stream)
{
    SkipBlocks(stream);
}

void TGIFUnknownAppExtension::SaveData(TStream& stream)
{
    // Each block is written as its size byte followed by that many data bytes, then one 0
    // terminator ends the chain.
    for (const TGIFBlock& block : Blocks) {
        WriteByte(stream, block.Size);
        stream.Write(block.Data.data(), block.Size);
    }
    WriteByte(stream, 0);
}

void TGIFUnknownAppExtension::LoadData(TStream& stream)
{
    Blocks.clear();
    int size = ReadByte(stream);
    // The loop stops at the 0 length byte or at end of stream (-1); a short block raises
    // "Premature end of data".
    while (size > 0) {
        TGIFBlock block;
        block.Size = std::uint8_t(size);
        block.Data.assign(std::size_t(size), 0);
        ReadCheck(stream, block.Data.data(), size);
        Blocks.push_back(std::move(block));
        size = ReadByte(stream);
    }
}

} // namespace gif
