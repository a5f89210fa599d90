/*
 * Holds the frames as items of the base list and drives their reading and writing. Loading peeks
 * at each block's first byte to decide whether another frame starts. Saving writes the frames in
 * order and reports percent progress to the owning image.
 */
#include "gif/file/image_list.h"

#include <memory>

#include "gif/core/gif_helpers.h"
#include "gif/file/image_core.h"
#include "gif/file/sub_image.h"

namespace gif {

TGIFSubImage* TGIFImageList::Items(int index) const
{
    return static_cast<TGIFSubImage*>(TGIFList::Items(index));
}

void TGIFImageList::LoadFromStream(TStream& stream, GIFImageCore* parent)
{
    const std::int64_t size = stream.Size();
    for (;;) {
        int b;
        // Zero bytes between blocks are skipped.
        do {
            b = ReadByte(stream);
        } while (b == 0);
        if (b < 0)
            return;
        // The byte is pushed back so the frame, or the caller for the trailer, reads it itself.
        stream.Seek(-1, TSeekOrigin::soCurrent);
        if (b == 0x3B)
            return;
        // In the GIF format 0x21 opens an extension and 0x2C an image descriptor; a frame consumes
        // its extensions and then its image.
        if (b != 0x21 && b != 0x2C) {
            Warning(1, "Unknown GIF block type");
            stream.Seek(-1, TSeekOrigin::soCurrent);
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(parent);
        frame->LoadFromStream(stream);
        Add(frame.release());
        if (parent) {
            // Example: at position 500 of a 2000-byte stream this reports 25; a stream of size 0
            // reports 100, which avoids a division by zero.
            const int percent = size > 0 ? int(stream.Position() * 100 / size) : 100;
            parent->Progress(this, TProgressStage::psRunning, percent, false, "Loading...");
        }
    }
}

void TGIFImageList::SaveToStream(TStream& stream)
{
    for (int i = 0; i < Count(); ++i) {
        Items(i)->SaveToStream(stream);
        if (m_image)
            m_image->Progress(this, TProgressStage::psRunning, (i + 1) * 100 / Count(), false, "Saving...");
    }
}

} // namespace gif
