/*
 * Holds a picture with an optional one-bit mask and draws all or part of it scaled without
 * smoothing. SetMask keeps Transparent equal to whether a mask exists, and drawing goes through
 * MaskedImage only when it does.
 */
#include "html/gif/ht_bitmap.h"

#include <QPainter>

#include "html/utils/transparency.h"

namespace html {

ThtBitmap::ThtBitmap(QImage bitmap, QImage mask) : Bitmap(std::move(bitmap))
{
    SetMask(std::move(mask));
}

void ThtBitmap::SetMask(QImage mask)
{
    Mask = std::move(mask);
    Transparent = !Mask.isNull();
}

void ThtBitmap::Draw(QPainter& Canvas, const QRect& Rect) const
{
    StretchDrawPart(Canvas, Rect, Bitmap.rect());
}

void ThtBitmap::StretchDrawPart(QPainter& Canvas, const QRect& DestRect, const QRect& SourceRect) const
{
    if (Bitmap.isNull() || DestRect.isEmpty())
        return;
    // The source is clipped to the bitmap, so a rectangle past its edges draws only the overlap,
    // and no overlap draws nothing.
    const QRect source = SourceRect.intersected(Bitmap.rect());
    if (source.isEmpty())
        return;
    // Saved and restored so the changed render hint stays out of the caller's painter.
    Canvas.save();
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (Transparent) {
        // Compose the picture with its mask at the smaller of the two sizes.
        const QRect dest = DestRect.normalized();
        // Areas are compared in 64 bits. Shrinking a 400x400 part to 100x100 scales both images
        // first, so MaskedImage handles 10,000 pixels instead of 160,000.
        if (qint64(dest.width()) * dest.height() < qint64(source.width()) * source.height()) {
            const QImage part = Bitmap.copy(source).scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            const QImage mask = Mask.copy(source).scaled(dest.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            Canvas.drawImage(DestRect, MaskedImage(part, mask, part.rect()));
        } else {
            Canvas.drawImage(DestRect, MaskedImage(Bitmap, Mask, source));
        }
    } else
        Canvas.drawImage(DestRect, Bitmap, source);
    Canvas.restore();
}

} // namespace html
