/*
 * Checks the viewer's palette, built-in pictures and cursors for a given screen depth.
 * ColorBitsForDepth turns a screen depth into a colour-bit count, and the palette is filled only
 * when that count is 8. Shared hands out one instance, so holders also share its object cache.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "html/images/viewer_resources.h"
#include "html/utils/transparency.h"

using namespace html;

// Depths 1 and 4 give 4 bits, and 16 and 32 both give 24. A 24-bit instance has an empty palette
// and an 8-bit one has all 256 entries.
TEST(ViewerResources, ColorBitsFromTheScreenDepth)
{
    EXPECT_EQ(ViewerResources::ColorBitsForDepth(1), 4);
    EXPECT_EQ(ViewerResources::ColorBitsForDepth(4), 4);
    EXPECT_EQ(ViewerResources::ColorBitsForDepth(8), 8);
    EXPECT_EQ(ViewerResources::ColorBitsForDepth(16), 24);
    EXPECT_EQ(ViewerResources::ColorBitsForDepth(32), 24);
    ViewerResources deep(24);
    EXPECT_TRUE(deep.Palette().isEmpty());
    ViewerResources eight(8);
    EXPECT_EQ(eight.Palette().size(), 256);
}

// Spot checks on the layout. The colour cube ends at index 224 without pure white, the greys run
// from 225 to 245, and white sits at 255. The loop makes sure no grey uses a red level of 165, 205
// or 235.
TEST(ViewerResources, SharedPaletteLayout)
{
    const auto pal = ViewerResources::BuildSharedPalette();
    ASSERT_EQ(pal.size(), 256);
    EXPECT_EQ(pal[0], qRgb(0, 0, 0));
    EXPECT_EQ(pal[10], qRgb(55, 55, 55));
    EXPECT_EQ(pal[11], qRgb(55, 55, 115));
    EXPECT_EQ(pal[224], qRgb(255, 255, 235)); // the cube's last entry; white is left out
    EXPECT_EQ(pal[225], qRgb(135, 135, 135)); // first grey
    EXPECT_EQ(pal[245], qRgb(250, 250, 250)); // last grey (i = 24)
    EXPECT_EQ(pal[255], qRgb(255, 255, 255));
    for (int i = 225; i < 246; ++i)
        for (int skipped : {165, 205, 235})
            EXPECT_NE(qRed(pal[i]), skipped) << i;
}

TEST(ViewerResources, PicturesAndCursors)
{
    ViewerResources r(24);
    EXPECT_EQ(r.DefaultBitmap().size(), QSize(16, 16));
    EXPECT_EQ(r.ErrorBitmap().size(), QSize(16, 16));
    EXPECT_EQ(r.ErrorBitmapMask().format(), QImage::Format_Mono);
    // The mask's corner pixel reads as transparent and its centre, at 8,8, does not.
    EXPECT_TRUE(MaskIsTransparent(r.ErrorBitmapMask(), 0, 0));
    EXPECT_FALSE(MaskIsTransparent(r.ErrorBitmapMask(), 8, 8));
    EXPECT_NE(r.DefaultBitmap(), r.ErrorBitmap());
    // Each cursor from 1 to 5 must be 32 by 32 and keep its hot spot inside the image. It must
    // have more than 20 pixels with nonzero alpha and give a QCursor with that same hot spot.
    for (int i = 1; i <= 5; ++i) {
        const QImage img = ViewerResources::CursorImage(i);
        ASSERT_EQ(img.size(), QSize(32, 32));
        const QPoint hot = ViewerResources::CursorHotSpot(i);
        EXPECT_TRUE(img.rect().contains(hot));
        int ink = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                ink += qAlpha(img.pixel(x, y)) > 0;
        EXPECT_GT(ink, 20) << "cursor " << i;
        EXPECT_EQ(r.Cursor(i).hotSpot(), hot);
    }
    EXPECT_NE(ViewerResources::CursorImage(4), ViewerResources::CursorImage(5));
    EXPECT_EQ(r.Cursor(9).shape(), Qt::ArrowCursor);
    // Enlarged PNGs are written only when QUORVALE_ART_DIR is set. The cursors are painted over an
    // opaque fill first, so their transparent parts show.
    if (qEnvironmentVariableIsSet("QUORVALE_ART_DIR")) {
        const QString dir = qEnvironmentVariable("QUORVALE_ART_DIR");
        r.DefaultBitmap().scaled(64, 64).save(dir + "/default.png");
        r.ErrorBitmap().scaled(64, 64).save(dir + "/error.png");
        r.ErrorBitmapMask().scaled(64, 64).save(dir + "/error_mask.png");
        for (int i = 1; i <= 5; ++i) {
            QImage on(32, 32, QImage::Format_RGB32);
            on.fill(qRgb(200, 220, 255));
            QPainter p(&on);
            p.drawImage(0, 0, ViewerResources::CursorImage(i));
            p.end();
            on.scaled(96, 96).save(dir + QString("/cursor%1.png").arg(i));
        }
    }
}

TEST(ViewerResources, SharedWhileUsed)
{
    auto a = ViewerResources::Shared();
    auto b = ViewerResources::Shared();
    // Two calls made while the first result is still held return one object, so an item added
    // through a shows up in b's count.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->ColorBits(), 24);
    a->Cache().AddObject("X", std::make_unique<TBitmapItem>());
    EXPECT_EQ(b->Cache().Count(), 1);
}
