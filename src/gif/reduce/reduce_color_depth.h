#pragma once
// Colour reduction of a picture to an 8-bit paletted bitmap.

#include <cstdint>

#include "gif/core/graphics.h"

namespace gif {

// Reduction methods.
enum : std::uint8_t {
    rmNone = 0,          // a 24-bit copy
    rmWindows20 = 1,     // the 20 static system colours
    rmWindows256 = 2,    // the halftone palette
    rmWindowsGray = 3,   // four greys
    rmMonochrome = 4,    // black and white
    rmGrayScale = 5,     // 256 greys
    rmNetscape = 6,      // the 216-colour cube
    rmQuantize = 7,      // an octree palette of 2^ReductionBits colours
    rmQuantizeWindows = 8, // an octree palette of 236 colours and the 20 static colours
    rmPalette = 9,       // a copy of the given palette
};

// Dither modes.
enum : std::uint8_t {
    dmNearest = 0,
    dmFloydSteinberg = 1,
    dmStucki = 2,
    dmSierra = 3,
    dmJaJuNI = 4,
    dmSteveArche = 5,
    dmBurkes = 6,
};

// Returns a new bitmap: an RGB888 copy for reduction 0, else an Indexed8 bitmap whose colour
// table is the chosen palette. A palette with no colours (rmPalette without one) gives a null
// image. An unknown method or dither mode, or for rmQuantize a ReductionBits outside 1..8, raises
// GIFException "Invalid reduction method" before anything is reduced.
QImage ReduceColorDepth(const QImage& bitmap, std::uint8_t reduction, std::uint8_t ditherMode,
                        const HPALETTE& palette, int reductionBits);

} // namespace gif
