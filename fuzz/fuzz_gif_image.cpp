// Reads arbitrary bytes as a GIF through the image class, plays the animation once through a
// painter on a small canvas (disposal, transparency and tiling as the last byte chooses),
// optimises the image and writes it back. Errors are exceptions of the library, never crashes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif/core/canvas.h"
#include "gif/core/stream.h"
#include "gif/file/image_list.h"
#include "gif/frame/sub_image.h"
#include "gif/image/gif_image.h"
#include "gif/painter/painter_clock.h"
#include "platform/exception.h"

#include "fuzz_gif_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || fuzzgif::announcesLargeFrame(data, size))
        return 0;
    gif::TGIFImage image;
    image.SetClock(std::make_shared<gif::ManualPainterClock>(0, true));
    gif::TMemoryStream stream(data, std::int64_t(size));
    try {
        image.LoadFromStream(stream);
    } catch (const platform::Exception&) {
    }
    // Only small pictures are played, optimised and written: 2^18 frame pixels in all.
    std::int64_t pixels = std::int64_t(image.Width()) * image.Height();
    for (int i = 0; i < image.Frames().Count(); ++i)
        pixels += std::int64_t(image.Frames().Items(i)->Width()) * image.Frames().Items(i)->Height();
    if (pixels > (std::int64_t(1) << 18) || image.Frames().Count() > 64)
        return 0;

    const std::uint8_t choice = data[size - 1];
    const std::uint16_t flags = std::uint16_t(gif::gdAnimate | (choice & (gif::gdTransparent | gif::gdClearOnLoop)) |
                                              ((choice & 1) ? gif::gdTile : 0) | ((choice & 4) ? gif::gdCheckCanvas : 0));
    gif::TCanvas canvas(24, 20);
    try {
        gif::TGIFPainter* painter = nullptr;
        image.Paint(painter, canvas, flags, gif::TRect{2, 1, 2 + (choice >> 4) + 3, 18});
        image.DrawFlags = std::uint16_t(flags & ~gif::gdAnimate);
        image.ShownFrame = choice % 5 - 1;
        image.Draw(canvas, gif::TRect{0, 0, 24, 20});
    } catch (const platform::Exception&) {
    }
    try {
        image.Optimize(gif::ooCrop | gif::ooMerge | gif::ooCleanup | gif::ooColorMap, 0, 0, 8);
        gif::TMemoryStream out;
        image.SaveToStream(out);
    } catch (const platform::Exception&) {
    }
    return 0;
}
