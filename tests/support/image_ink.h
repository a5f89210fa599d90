#pragma once
// What a picture of drawn text holds: pixels of clear colour (what the colour emoji font
// draws, never grey text), and how wide the ink is.

#include <algorithm>

#include <QImage>

namespace testsupport {

// Pixels far from grey.
inline int colourfulPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            const int hi = std::max({qRed(c), qGreen(c), qBlue(c)});
            const int lo = std::min({qRed(c), qGreen(c), qBlue(c)});
            n += hi - lo > 60 ? 1 : 0;
        }
    return n;
}

// Pixels of a warm colour (red well above blue): skin tones, hearts, faces; never the greys,
// blues and greens of text.
inline int warmPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qRed(img.pixel(x, y)) - qBlue(img.pixel(x, y)) > 60 ? 1 : 0;
    return n;
}

// The columns from the first to the last that hold ink (pixels not near white).
inline int inkWidth(const QImage& img)
{
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            if (qRed(c) + qGreen(c) + qBlue(c) < 3 * 255 - 120) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    return last < first ? 0 : last - first + 1;
}

} // namespace testsupport
