#pragma once
// Picture helpers of the messaging core.

#include <QImage>

namespace core {

// A new 24-bit picture of the given size with picture stretched smoothly over its whole area
// (transparent parts over white). A width or height below 1 gives a null image.
QImage ResizeBitmap(const QImage& picture, int width, int height);

} // namespace core
