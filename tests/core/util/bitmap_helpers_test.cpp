/*
 * Checks core::ResizeBitmap. It stretches any image to exactly the requested width and height,
 * changing the aspect ratio, and returns RGB888. Transparent pixels land on white, a zero or
 * negative size gives a null image, and a null source still gives an image of the requested size.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "core/util/bitmap_helpers.h"

using core::ResizeBitmap;

TEST(ResizeBitmap, StretchesOverTheWholeAreaIn24Bits)
{
    // Left half red, right half blue.
    QImage source(4, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            source.setPixelColor(x, y, x < 2 ? Qt::red : Qt::blue);

    // 4×2 becomes 40×30, ten times wider and fifteen times taller; the corners sit far from the
    // red/blue seam, so they stay pure.
    const QImage big = ResizeBitmap(source, 40, 30);
    ASSERT_EQ(big.size(), QSize(40, 30));
    EXPECT_EQ(big.format(), QImage::Format_RGB888);
    EXPECT_EQ(big.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(big.pixelColor(0, 29), QColor(Qt::red));
    EXPECT_EQ(big.pixelColor(39, 0), QColor(Qt::blue));
    EXPECT_EQ(big.pixelColor(39, 29), QColor(Qt::blue));

    // Shrinking changes the aspect ratio too.
    const QImage small = ResizeBitmap(big, 2, 1);
    ASSERT_EQ(small.size(), QSize(2, 1));
    // Shrinking to 2×1 blends pixels, so only "mostly red" on the left and "mostly blue" on the
    // right are checked, each channel above 200.
    EXPECT_GT(small.pixelColor(0, 0).red(), 200);
    EXPECT_GT(small.pixelColor(1, 0).blue(), 200);
}

TEST(ResizeBitmap, TransparencyLandsOnWhiteAndBadSizesGiveNull)
{
    QImage clear(2, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    const QImage out = ResizeBitmap(clear, 3, 3);
    EXPECT_EQ(out.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_TRUE(ResizeBitmap(clear, 0, 5).isNull());
    EXPECT_TRUE(ResizeBitmap(clear, 5, -1).isNull());
    EXPECT_EQ(ResizeBitmap(QImage(), 2, 2).size(), QSize(2, 2));
}
