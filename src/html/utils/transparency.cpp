/*
 * Makes and applies one-bit masks in Format_Mono, most significant bit first, where a set bit
 * marks a transparent pixel. GetImageMask sets the bits of pixels that match a key colour.
 * MaskedImage works out which colour-table index is white instead of assuming one, so it also
 * accepts masks with another table, or another format after a threshold conversion.
 * FinishTransparentBitmap draws the masked result scaled.
 */
#include "html/utils/transparency.h"

#include <QPaintDevice>
#include <QPainter>

namespace html {

QImage NewMask(int width, int height)
{
    QImage mask(width, height, QImage::Format_Mono);
    if (mask.isNull())
        return mask;
    // Index 0 is black (opaque) and index 1 is white (transparent); fill(0) makes every pixel
    // opaque.
    mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mask.fill(0);
    return mask;
}

bool MaskIsTransparent(const QImage& mask, int x, int y)
{
    // Points outside the mask are opaque.
    if (!mask.valid(x, y))
        return false;
    if (mask.format() == QImage::Format_Mono)
        return mask.color(mask.pixelIndex(x, y)) == qRgb(255, 255, 255);
    return qGray(mask.pixel(x, y)) > 127;
}

QImage GetImageMask(const QImage& image, bool colorGiven, platform::TColor color)
{
    if (image.isNull())
        return {};
    // Alpha is forced opaque in the key and in each pixel, so only the RGB value has to match.
    QRgb key;
    if (colorGiven)
        key = platform::ColorToQColor(color).rgb();
    else
        key = image.pixel(0, image.height() - 1) | 0xFF000000u;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage mask = NewMask(image.width(), image.height());
    if (mask.isNull())
        return mask;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        uchar* out = mask.scanLine(y);
        // Pixel x is bit 7 - (x & 7) of byte x >> 3: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] | 0xFF000000u) == key)
                out[x >> 3] |= uchar(0x80 >> (x & 7));
    }
    return mask;
}

QImage MaskedImage(const QImage& image, const QImage& mask, const QRect& part)
{
    const QRect r = part.intersected(image.rect());
    QImage out = image.copy(r).convertToFormat(QImage::Format_ARGB32);
    // A mask that does not cover the whole clipped part is not used at all.
    if (mask.isNull() || !mask.rect().contains(r) || out.isNull())
        return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage mono = mask.format() == QImage::Format_Mono
        ? mask
        : mask.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // Which of the two indices is white (transparent).
    bool clearIndex[2] = {false, false};
    for (int i = 0; i < 2 && i < mono.colorCount(); ++i)
        clearIndex[i] = qGray(mono.color(i)) > 127;
    for (int y = 0; y < r.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        const uchar* bits = mono.constScanLine(r.y() + y);
        for (int x = 0; x < r.width(); ++x) {
            const int mx = r.x() + x;
            // Zero is transparent black, which stays zero when premultiplied.
            if (clearIndex[(bits[mx >> 3] >> (7 - (mx & 7))) & 1])
                line[x] = 0;
        }
    }
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

void FinishTransparentBitmap(QPainter& painter, const QImage& image, const QImage& mask, int X, int Y, int W, int H)
{
    const QPaintDevice* device = painter.device();
    // A depth below 2 means a monochrome device, where nothing is drawn.
    if (!device || device->depth() < 2 || image.isNull())
        return;
    painter.drawImage(QRect(X, Y, W, H), MaskedImage(image, mask, image.rect()));
}

} // namespace html
