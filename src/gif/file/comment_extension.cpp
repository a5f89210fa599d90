/*
 * Registers the comment extension class (label 0xFE) and saves or loads it as the base "!" and
 * label, followed by the text lines written or read as sub-blocks through WriteStrings and
 * ReadStrings.
 */
#include "gif/file/comment_extension.h"

#include "gif/core/gif_helpers.h"

namespace gif {

namespace {
TGIFExtension* create(TGIFSubImage* subImage)
{
    return new TGIFCommentExtension(subImage);
}
// There is no more specific comment kind, so ExtensionClassForLabel's refinement loop stops here
// at once.
TGIFExtensionClass answerSelf(TStream&)
{
    return TGIFCommentExtension::ClassInfo();
}
} // namespace

TGIFExtensionClass TGIFCommentExtension::ClassInfo()
{
    static const TGIFExtensionClassInfo info{"TGIFCommentExtension", 0xFE, &create, &answerSelf};
    return &info;
}

void TGIFCommentExtension::SaveToStream(TStream& stream)
{
    TGIFExtension::SaveToStream(stream);
    WriteStrings(stream, Text);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream)
{
    TGIFExtension::LoadFromStream(stream);
    ReadStrings(stream, Text);
}

} // namespace gif
