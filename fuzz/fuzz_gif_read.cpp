// Reads arbitrary bytes as a GIF file (header, frames with their extensions, trailer), renders
// the frames and writes the image back. Errors are exceptions of the library, never crashes.

#include <cstddef>
#include <cstdint>

#include "gif/core/stream.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"
#include "gif/frame/sub_image.h"
#include "platform/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    gif::GIFImageCore image;
    gif::TMemoryStream stream(data, std::int64_t(size));
    try {
        image.Header().LoadFromStream(stream);
        image.Frames().LoadFromStream(stream, &image);
        gif::TGIFTrailer trailer(&image);
        trailer.LoadFromStream(stream);
    } catch (const platform::Exception&) {
    }
    std::int64_t rendered = 0;
    for (int i = 0; i < image.Frames().Count() && rendered < (std::int64_t(1) << 18); ++i) {
        gif::TGIFSubImage* frame = image.Frames().Items(i);
        rendered += std::int64_t(frame->Width()) * frame->Height();
        try {
            frame->GetBitmap();
            frame->HasMask();
        } catch (const platform::Exception&) {
        }
    }
    if (rendered < (std::int64_t(1) << 18)) {
        try {
            gif::TMemoryStream out;
            image.Header().SaveToStream(out);
            image.Frames().SaveToStream(out);
        } catch (const platform::Exception&) {
        }
    }
    return 0;
}
