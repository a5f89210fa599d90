/*
 * Implements the extension base, the two registries and the reader for a frame's run of
 * extensions. The list reader sees "!", asks ExtensionClassForLabel for a class, steps back over
 * "!" and lets the new object's LoadFromStream reread "!" and the label through the base method.
 * ExtensionClassForLabel looks the label up in TExtensionList::Default, then follows each class's
 * ApplicationExtensionClass until one answers itself, restoring the stream position afterwards. An
 * extension keeps its frame pointer and unlinks itself from the frame's list when destroyed.
 */
#include "gif/file/extension.h"

#include <cstring>
#include <memory>

#include "gif/core/gif_helpers.h"
#include "gif/file/application_extension.h"
#include "gif/file/comment_extension.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/file/text_extension.h"

namespace gif {

TGIFExtension::TGIFExtension(TGIFSubImage* subImage)
    : TGIFItem(subImage ? subImage->Image() : nullptr), m_subImage(subImage)
{
}

TGIFExtension::~TGIFExtension()
{
    // Unlinking without freeing keeps the frame's list free of a dangling pointer when an
    // extension is deleted directly. Under TGIFList::Delete the pointer is already erased, so
    // Remove finds nothing.
    if (m_subImage)
        m_subImage->Extensions().Remove(this);
}

void TGIFExtension::SaveToStream(TStream& stream)
{
    WriteByte(stream, bsExtensionIntroducer);
    WriteByte(stream, GetExtensionType());
}

void TGIFExtension::LoadFromStream(TStream& stream)
{
    std::uint8_t bytes[2];
    ReadCheck(stream, bytes, 2);
    if (bytes[0] != bsExtensionIntroducer)
        Error("Invalid extension introducer");
    // Reached when the object created for a label is asked to read a block with a different label.
    if (bytes[1] != GetExtensionType())
        Error("Internal error: Extension Instance does not match Extension Label");
}

TGIFExtensionClass TGIFExtension::ExtensionClassForLabel(TStream& stream)
{
    const std::int64_t position = stream.Position();
    const int label = ReadByte(stream);
    // End of stream gives null, the same answer as an unknown label.
    if (label < 0)
        return nullptr;
    TGIFExtensionClass result = TExtensionList::Default().FindExtension(std::uint8_t(label));
    while (result) {
        // Refinement functions may read past the label, hence the rewind below. A function that
        // answers null ends the walk with null, so the label counts as unknown.
        const TGIFExtensionClass next = result->ApplicationExtensionClass(stream);
        if (next == result)
            break;
        result = next;
    }
    // Back to just after "!", so the label is still unread for the caller.
    stream.SetPosition(position);
    return result;
}

void TExtensionList::Add(TGIFExtensionClass extensionClass, std::uint8_t label)
{
    m_records.push_back(Record{extensionClass, label});
}

TGIFExtensionClass TExtensionList::FindExtension(std::uint8_t label) const
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->Label == label)
            return it->ExtensionClass;
    return nullptr;
}

const TExtensionList& TExtensionList::Default()
{
    static const TExtensionList registry = [] {
        TExtensionList list;
        list.Add(TGIFTextExtension::ClassInfo(), 0x01);
        list.Add(TGIFGraphicControlExtension::ClassInfo(), 0xF9);
        list.Add(TGIFCommentExtension::ClassInfo(), 0xFE);
        list.Add(TGIFApplicationExtension::ClassInfo(), 0xFF);
        return list;
    }();
    return registry;
}

TGIFApplicationRec MakeApplicationRec(const char* elevenBytes)
{
    TGIFApplicationRec rec{};
    // Exactly 11 bytes are copied, so for "NETSCAPE2.0" (11 characters) the string terminator is
    // left out.
    std::memcpy(rec.data(), elevenBytes, 11);
    return rec;
}

void TAppExtensionList::Add(TGIFExtensionClass extensionClass, const TGIFApplicationRec& ident)
{
    m_records.push_back(Record{extensionClass, ident});
}

TGIFExtensionClass TAppExtensionList::FindExtension(const TGIFApplicationRec& ident) const
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (it->Ident == ident)
            return it->ExtensionClass;
    return nullptr;
}

const TAppExtensionList& TAppExtensionList::Default()
{
    static const TAppExtensionList registry = [] {
        TAppExtensionList list;
        list.Add(TGIFAppExtNSLoop::ClassInfo(), MakeApplicationRec("NETSCAPE2.0"));
        list.Add(TGIFAppExtNSLoop::ClassInfo(), MakeApplicationRec("ANIMEXTS1.0"));
        return list;
    }();
    return registry;
}

TGIFExtension* TGIFExtensionList::Items(int index) const
{
    return static_cast<TGIFExtension*>(TGIFList::Items(index));
}

void TGIFExtensionList::LoadFromStream(TStream& stream, TGIFSubImage* parent)
{
    int b = ReadByte(stream);
    // An empty stream adds nothing.
    if (b < 0)
        return;
    while (b != bsImageSeparator && b != bsTrailer) {
        if (b != bsExtensionIntroducer) {
            // Any other byte stops reading. The byte is stepped back over below, so the caller
            // sees it.
            Warning(1, "Invalid extension introducer");
            break;
        }
        const TGIFExtensionClass extensionClass = TGIFExtension::ExtensionClassForLabel(stream);
        if (!extensionClass)
            Error("Unknown extension type");
        // Steps back over "!" because the extension's own LoadFromStream reads and checks "!" and
        // the label.
        stream.Seek(-1, TSeekOrigin::soCurrent);
        // The unique_ptr frees the extension if LoadFromStream throws, before the list owns it.
        std::unique_ptr<TGIFExtension> extension(extensionClass->Create(parent));
        extension->LoadFromStream(stream);
        Add(extension.release());
        b = ReadByte(stream);
        if (b < 0)
            return;
    }
    // Leaves the "," or ";" (or the unexpected byte) unread for the caller.
    stream.Seek(-1, TSeekOrigin::soCurrent);
}

} // namespace gif
