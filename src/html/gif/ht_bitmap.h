#pragma once
// ThtBitmap: a bitmap with an attached transparency mask.

#include <QImage>
#include <QRect>

class QPainter;

namespace html {

class ThtBitmap {
public:
    ThtBitmap() = default;
    ThtBitmap(QImage bitmap, QImage mask);

    QImage Bitmap;
    QImage Mask;              // Format_Mono, white = transparent; null when none
    bool Transparent = false; // true when there is a mask

    void SetMask(QImage mask);
    int Width() const { return Bitmap.width(); }
    int Height() const { return Bitmap.height(); }

    // The whole bitmap stretched into Rect.
    void Draw(QPainter& Canvas, const QRect& Rect) const;
    // SourceRect of the bitmap stretched into DestRect (no smoothing), through the mask when
    // there is one.
    void StretchDrawPart(QPainter& Canvas, const QRect& DestRect, const QRect& SourceRect) const;
};

} // namespace html
