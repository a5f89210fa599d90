/*
 * Builds GIF animations in memory for the painter tests and records what the painter callbacks
 * report. buildAnimation clears the image, installs a four-colour global map, sets the screen
 * size, then adds one sub-image per FramePlan filled with its palette index. It adds loop and
 * graphic control extensions only when the plan asks for them. EventLog::attach hooks five image
 * callbacks that append to the log.
 */
#include "animation_support.h"

#include <algorithm>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/image/painter_clock.h"

namespace giftest {

QRgb rgbOf(PaletteIndex index)
{
    // The order must follow PaletteIndex because the index is used directly as the array position.
    static const QRgb colors[] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    return colors[index];
}

FramePlan at(int left, int top, int width, int height, PaletteIndex fill)
{
    FramePlan plan;
    plan.left = left;
    plan.top = top;
    plan.width = width;
    plan.height = height;
    plan.fill = fill;
    return plan;
}

void buildAnimation(gif::TGIFImage& image, int width, int height, const std::vector<FramePlan>& frames)
{
    image.Clear();
    // The colours are added in enum order, so a pixel value equals its PaletteIndex in the global
    // map.
    for (PaletteIndex i : {Black, Red, Green, Blue})
        image.Header().ColorMap().Add(platform::QColorToColor(QColor(rgbOf(i))));
    image.Header().SetWidth(width);
    image.Header().SetHeight(height);
    for (const FramePlan& plan : frames) {
        auto* frame = new gif::TGIFSubImage(&image);
        image.Add(frame);
        frame->SetBounds(plan.left, plan.top, plan.width, plan.height);
        for (int y = 0; y < plan.height; ++y)
            std::fill_n(frame->Scanline(y), plan.width, std::uint8_t(plan.fill));
        if (plan.loops) {
            auto* loop = new gif::TGIFAppExtNSLoop(frame);
            loop->Loops = std::uint16_t(*plan.loops);
            frame->Extensions().Add(loop);
        }
        // A single graphic control extension is made if any of delay, disposal or transparent is
        // set, and an unset delay or disposal is written as 0.
        if (plan.delay || plan.disposal || plan.transparent) {
            auto* gce = new gif::TGIFGraphicControlExtension(frame);
            frame->Extensions().Add(gce);
            gce->SetDelay(plan.delay.value_or(0));
            gce->SetDisposal(plan.disposal.value_or(0));
            if (plan.transparent) {
                gce->SetTransparentColorIndex(*plan.transparent);
                gce->SetTransparent(true);
            }
        }
    }
}

void EventLog::attach(gif::TGIFImage& image, const gif::PainterClock* clock)
{
    // Every lambda captures this, so the EventLog must outlive any painting of the image.
    image.OnPassStart = [this](gif::TGIFPainter*) { events.push_back("start"); };
    image.OnFramePaint = [this, clock](gif::TGIFPainter* painter) {
        events.push_back("paint " + std::to_string(painter->ActiveImage.load()));
        painted.push_back(painter->ActiveImage.load());
        // Without a clock, 0 is recorded, so paintTime stays one entry per painted frame.
        paintTime.push_back(clock ? clock->nowMs() : 0);
    };
    image.OnFramePainted = [this](gif::TGIFPainter* painter) {
        events.push_back("painted " + std::to_string(painter->ActiveImage.load()));
    };
    image.OnPassRepeat = [this](gif::TGIFPainter*) { events.push_back("repeat"); };
    image.OnPaintEnd = [this](gif::TGIFPainter*) { events.push_back("end"); };
}

int EventLog::count(const std::string& event) const
{
    return int(std::count(events.begin(), events.end(), event));
}

QRgb pixel(const gif::TCanvas& canvas, int x, int y)
{
    // Forcing the alpha byte to 0xFF makes the result comparable with the opaque values from qRgb,
    // whatever alpha the surface holds.
    return canvas.Surface().pixel(x, y) | 0xFF000000u;
}

} // namespace giftest
