#pragma once
// Helpers of the painter and image tests: animations built frame by frame with the library's own
// objects, a record of what the painter events saw, and the colours on a canvas.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gif/core/canvas.h"
#include "gif/image/gif_image.h"

namespace giftest {

// The global colour table of every built animation.
enum PaletteIndex : std::uint8_t { Black = 0, Red = 1, Green = 2, Blue = 3 };
QRgb rgbOf(PaletteIndex index);

struct FramePlan {
    int left = 0, top = 0, width = 4, height = 4;
    PaletteIndex fill = Red;
    std::optional<int> delay;       // a graphic control extension when delay or disposal is set
    std::optional<int> disposal;
    std::optional<int> transparent; // an index; the pixels keep their fill
    std::optional<int> loops;       // a loop extension on this frame
};

// A frame of the given bounds and colour.
FramePlan at(int left, int top, int width, int height, PaletteIndex fill);

// Replaces the image's contents by a screen of the given size and the frames.
void buildAnimation(gif::TGIFImage& image, int width, int height, const std::vector<FramePlan>& frames);

// What the five painter events saw, in order: "start", "paint N", "painted N", "repeat", "end",
// with the clock's time at "paint".
struct EventLog {
    std::vector<std::string> events;
    std::vector<int> painted;             // ActiveImage at every "paint"
    std::vector<std::uint64_t> paintTime; // the clock at every "paint"
    void attach(gif::TGIFImage& image, const gif::PainterClock* clock);
    int count(const std::string& event) const;
};

QRgb pixel(const gif::TCanvas& canvas, int x, int y);

} // namespace giftest
