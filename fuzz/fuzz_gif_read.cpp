// Reads arbitrary bytes as a GIF file (header, frames with their extensions, trailer), renders
// the frames and writes the image back. Errors are exceptions of the library, never crashes.

#include <cstddef>
#include <cstdint>

#include "gif/core/stream.h"
#include "gif/file/header.h"
#include "gif/file/image_core.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "platform/exception.h"

#include "fuzz_gif_limits.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (fuzzgif::announcesLargeFrame(data, size))
        return 0;
    gif::GIFImageCore image;
    gif::TMemoryStream stream(data, std::int64_t(size));
    try {
        image.Header().LoadFromStream(stream);
        image.Frames().LoadFromStream(stream, &image);
        gif::TGIFTrailer trailer(&image);
        trailer.LoadFromStream(stream);
    } catch (const platform::Exception&) {
    }
    // Frames are rendered and the image written back while they hold 2^18 pixels in all.
    std::int64_t rendered = 0;
    bool small = true;
    for (int i = 0; i < image.Frames().Count(); ++i) {
        gif::TGIFSubImage* frame = image.Frames().Items(i);
        const std::int64_t pixels = std::int64_t(frame->Width()) * frame->Height();
        if (rendered + pixels > (std::int64_t(1) << 18)) {
            small = false;
            break;
        }
        rendered += pixels;
        try {
            frame->GetBitmap();
            frame->HasMask();
        } catch (const platform::Exception&) {
        }
    }
    if (small) {
        try {
            gif::TMemoryStream out;
            image.Header().SaveToStream(out);
            image.Frames().SaveToStream(out);
        } catch (const platform::Exception&) {
        }
    }
    return 0;
}
