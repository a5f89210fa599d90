// Speed of the GIF image class on an emoticon-sized animation: reading a file and making its
// bitmap (what the emoticon panel does per icon), and playing every frame with disposal and
// transparency through a painter on a jumping clock (composition cost only, no waits).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

#include "gif/core/stream.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/image/gif_image.h"
#include "gif/image/painter_clock.h"

namespace {

// 19x19, 12 frames of noise in 32 colours, each frame restoring the background and keyed on index 0.
std::vector<std::uint8_t> makeAnimation()
{
    gif::TGIFImage image;
    for (int i = 0; i < 32; ++i)
        image.Header().ColorMap().Add(platform::TColor(i * 0x070503));
    image.Header().SetWidth(19);
    image.Header().SetHeight(19);
    std::mt19937 random(7);
    for (int f = 0; f < 12; ++f) {
        auto* frame = new gif::TGIFSubImage(&image);
        image.Add(frame);
        frame->SetBounds(f % 3, f % 4, 16, 15);
        for (int y = 0; y < frame->Height(); ++y)
            std::generate_n(frame->Scanline(y), frame->Width(), [&] { return std::uint8_t(random() % 32); });
        auto* gce = new gif::TGIFGraphicControlExtension(frame);
        frame->Extensions().Add(gce);
        gce->SetDelay(10);
        gce->SetDisposal(gif::dmBackground);
        gce->SetTransparentColorIndex(0);
        gce->SetTransparent(true);
    }
    gif::TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

void BM_LoadAndBitmap(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = makeAnimation();
    for (auto _ : state) {
        gif::TGIFImage image;
        gif::TMemoryStream stream(bytes);
        image.LoadFromStream(stream);
        benchmark::DoNotOptimize(image.GetBitmap());
    }
}
BENCHMARK(BM_LoadAndBitmap);

void BM_PlayComposedFrames(benchmark::State& state)
{
    const std::vector<std::uint8_t> bytes = makeAnimation();
    gif::TGIFImage image;
    gif::TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
    image.SetClock(std::make_shared<gif::ManualPainterClock>(0, true));
    gif::TCanvas canvas(19, 19);
    for (auto _ : state) {
        gif::TGIFPainter* painter = nullptr;
        image.Paint(painter, canvas, gif::gdAnimate | gif::gdTransparent | gif::gdClearOnLoop, gif::TRect{0, 0, 19, 19});
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * image.Frames().Count());
}
BENCHMARK(BM_PlayComposedFrames);

} // namespace
