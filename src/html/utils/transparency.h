#pragma once
// Transparency masks: monochrome images (QImage::Format_Mono) whose white pixels are
// transparent and black pixels opaque, drawn with their picture as one masked image.

#include <QImage>
#include <QRect>

#include "platform/canvas.h"

class QPainter;

namespace html {

// A blank mask of the given size (all opaque).
QImage NewMask(int width, int height);
// True when the mask pixel is white (transparent).
bool MaskIsTransparent(const QImage& mask, int x, int y);

// The mask of an image: pixels of the colour (or, without one, of the lower-left pixel's
// colour) become white, all others black.
QImage GetImageMask(const QImage& image, bool colorGiven, platform::TColor color);

// The part of an image with the mask's transparent pixels made fully transparent
// (ARGB32 premultiplied). A null or mismatched mask leaves the image opaque.
QImage MaskedImage(const QImage& image, const QImage& mask, const QRect& part);

// Draws the image stretched into (X, Y, W, H) through its mask. Nothing is drawn on a
// monochrome destination.
void FinishTransparentBitmap(QPainter& painter, const QImage& image, const QImage& mask, int X, int Y, int W, int H);

} // namespace html
