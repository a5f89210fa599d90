// Feeds hostile streams to the viewer's GIF decoder, then uses what it made: first frame,
// mask, drawing every frame and animating with a manual clock. The transparency probe of the
// image loader reads the same bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <QImage>
#include <QPainter>

#include "html/gif/viewer_gif_image.h"
#include "html/images/image_loading.h"
#include "platform/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::TColor colour = 0;
    html::TransparentGIF(std::string_view(reinterpret_cast<const char*>(data), size), colour);
    platform::ManualClock clock;
    bool single = false;
    auto img = html::LoadGifFromStream(single, std::string_view(reinterpret_cast<const char*>(data), size), clock);
    if (!img)
        return 0;
    const QImage& first = img->GetBitmap();
    if (first.width() != img->Width() || first.height() != img->Height())
        __builtin_trap();
    img->GetMaskImage();
    QImage canvas(16, 16, QImage::Format_RGB32);
    canvas.fill(0);
    QPainter painter(&canvas);
    const int frames = img->FrameCount() < 8 ? img->FrameCount() : 8;
    img->EnableAnimation(true);
    for (int i = 0; i < frames + 2; ++i) {
        img->Draw(painter, 0, 0, 16, 16);
        clock.advance(1000);
        img->AdvanceFrameIfDue(nullptr);
    }
    img->SelectFrame(0);
    html::TViewerGIFImage copy(*img);
    copy.Draw(painter, 1, 1, 5, 5);
    return 0;
}
