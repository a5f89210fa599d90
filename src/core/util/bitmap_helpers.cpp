/*
 * Scales a picture onto a new white 24-bit canvas of exactly the requested size, ignoring aspect
 * ratio.
 */
#include "core/util/bitmap_helpers.h"

#include <QPainter>

namespace core {

QImage ResizeBitmap(const QImage& picture, int width, int height)
{
    if (width < 1 || height < 1)
        return QImage();
    QImage result(width, height, QImage::Format_RGB888);
    // The white fill shows through transparent pixels and is what a null source returns.
    result.fill(Qt::white);
    if (picture.isNull())
        return result;
    const QImage scaled =
        picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&result);
    painter.drawImage(0, 0, scaled);
    return result;
}

} // namespace core
