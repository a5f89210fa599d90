// Reads arbitrary bytes as a GIF through the image class, plays the animation once through a
// painter on a small canvas (disposal, transparency and tiling as the last byte chooses), draws it
// still and buffered, takes the image as one bitmap, optimises the image and writes it back.
// Errors are exceptions of the library, never crashes.
//
// Checked: however large the logical screen a file announces, the image keeps one within the
// library's bound that holds its frames, and the bitmap of the whole image has the screen's size.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "fuzz_check.h"
#include "fuzz_options.h"
#include "gif/core/canvas.h"
#include "gif/core/stream.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/image/gif_image.h"
#include "gif/image/painter_clock.h"
#include "platform/exception.h"

#include "fuzz_gif_limits.h"

namespace {

using fuzzing::check;

// The screen is within the bound and holds every frame (as far as a screen can reach).
void checkScreen(const gif::TGIFImage& image)
{
    check(gif::ScreenWithinBounds(image.Width(), image.Height()));
    for (int i = 0; i < image.Frames().Count(); ++i) {
        const gif::TGIFSubImage* frame = image.Frames().Items(i);
        check(std::min(frame->Left() + frame->Width(), gif::MaxScreenSize) <= image.Width());
        check(std::min(frame->Top() + frame->Height(), gif::MaxScreenSize) <= image.Height());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::PlainScheduleUnlessAsked(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 64 * 1024 || fuzzgif::announcesLargeFrame(data, size))
        return 0;
    gif::TGIFImage image;
    image.SetClock(std::make_shared<gif::ManualPainterClock>(0, true));
    gif::TMemoryStream stream(data, std::int64_t(size));
    try {
        image.LoadFromStream(stream);
    } catch (const platform::Exception&) {
    }
    checkScreen(image);

    // Only small pictures are played, optimised and written: 2^16 frame pixels in all (every
    // pixel is painted, counted and compressed several times over, instrumented). What is made
    // at the screen's size (the buffered animation, the bitmap of the whole image) is made for
    // screens of up to 2^16 pixels.
    constexpr std::int64_t kBudget = std::int64_t(1) << 16;
    std::int64_t pixels = 0;
    for (int i = 0; i < image.Frames().Count(); ++i)
        pixels += std::int64_t(image.Frames().Items(i)->Width()) * image.Frames().Items(i)->Height();
    if (pixels > kBudget || image.Frames().Count() > 64)
        return 0;
    const bool smallScreen = std::int64_t(image.Width()) * image.Height() <= kBudget;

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
        if (smallScreen) {
            // Buffered: a synchronous painter plays into a bitmap of the screen's size.
            image.DrawFlags = flags;
            image.Draw(canvas, gif::TRect{1, 2, 21, 19});
            image.FreeCachedBitmap();
            const QImage bitmap = image.GetBitmap();
            // Null for an empty image (and when the first frame is empty and the screen's size).
            check(!image.Empty() || bitmap.isNull());
            check(bitmap.isNull() || bitmap.size() == QSize(image.Width(), image.Height()));
        }
    } catch (const platform::Exception&) {
    }
    try {
        image.Optimize(gif::ooCrop | gif::ooMerge | gif::ooCleanup | gif::ooColorMap, 0, 0, 8);
        gif::TMemoryStream out;
        image.SaveToStream(out);
    } catch (const platform::Exception&) {
    }
    checkScreen(image);
    return 0;
}
