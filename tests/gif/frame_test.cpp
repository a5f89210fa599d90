// Frames: geometry, rendering with mask, drawing, taking pictures, cropping and merging.

#include <gtest/gtest.h>

#include <QPainter>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif/reduce/color_lookup.h"
#include "gif/reduce/reduce_color_depth.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// A graphic control extension on the frame that makes the colour index transparent.
void makeTransparent(TGIFSubImage* frame, int index)
{
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(index);
}

// A frame with a local table (red, green, blue, white) and the given rows of pixels.
TGIFSubImage* addFrame(TestImage& image, int left, int top, const std::vector<std::string>& rows,
                       int transparent = -1)
{
    auto* frame = appendFrame(image, left, top, int(rows[0].size()), int(rows.size()));
    for (TColor c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0xFFFFFFu})
        frame->ColorMap().Add(c);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < int(rows[0].size()); ++x)
            frame->SetPixel(x, y, std::uint8_t(rows[std::size_t(y)][std::size_t(x)] - '0'));
    if (transparent >= 0)
        makeTransparent(frame, transparent);
    return frame;
}

std::vector<std::string> rowsOf(TGIFSubImage* frame)
{
    std::vector<std::string> rows;
    for (int y = 0; y < frame->Height(); ++y) {
        std::string row;
        for (int x = 0; x < frame->Width(); ++x)
            row += char('0' + frame->Pixels(x, y));
        rows.push_back(row);
    }
    return rows;
}

QImage canvasImage(int width, int height, QRgb fill)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

} // namespace

// Starting from a screen of size 0, the first 10-wide frame grows the screen to 10 without a
// warning.
TEST(SubImage, BoundsGrowTheLogicalScreenWithWarnings)
{
    TestImage image;
    auto* frame = appendFrame(image, 0, 0, 10, 5);
    EXPECT_EQ(image.Width(), 10);
    EXPECT_TRUE(image.warnings.empty()) << "a screen of size 0 grows silently";
    // Moving the frame to left 5 with width 10 needs 5 + 10 = 15 columns. The screen grows again,
    // and this time both warnings are recorded in that order.
    frame->SetBounds(5, 0, 10, 5);
    EXPECT_EQ(image.Width(), 15);
    EXPECT_EQ(image.warnings, (std::vector<std::string>{"Image width too small for contained frames",
                                                         "Image exceeds Logical Screen size"}));
    // DataSize is width times height, 10 * 5 = 50; only the position changed.
    EXPECT_EQ(frame->DataSize(), 50);
}

TEST(SubImage, LogicalScreenIsClampedTo65535)
{
    TestImage image;
    // 65000 + 1000 = 66000 passes the 16-bit screen limit, so the width is clamped to 65535 and
    // the warning is recorded once.
    auto* frame = appendFrame(image, 65000, 0, 1000, 1);
    EXPECT_EQ(image.Width(), 65535);
    EXPECT_EQ(image.count("Image exceeds Logical Screen size"), 1);
    // Each side of 60000 fits in 16 bits, yet SetBounds raises here instead of clamping or
    // warning.
    EXPECT_EQ(errorOf([&] { frame->SetBounds(0, 0, 60000, 60000); }), "Invalid image dimensions");
}

TEST(SubImage, PixelAccessChecksCoordinates)
{
    TestImage image;
    TGIFSubImage* frame = addFrame(image, 0, 0, {"01", "23"});
    EXPECT_EQ(frame->Pixels(1, 1), 3);
    // Coordinates are checked against the frame's own size: x = 2 on a 2-wide frame and row -1
    // both raise.
    EXPECT_EQ(errorOf([&] { frame->Pixels(2, 0); }), "Invalid pixel coordinates");
    EXPECT_EQ(errorOf([&] { frame->Scanline(-1); }), "Invalid pixel coordinates");
    // A frame built with only its owner has no pixels. NeedImage raises, while GetBitmap returns a
    // null QImage instead of raising.
    TGIFSubImage empty(&image);
    EXPECT_EQ(errorOf([&] { empty.NeedImage(); }), "Image is empty");
    EXPECT_TRUE(empty.GetBitmap().isNull());
}

TEST(SubImage, RendersEightBitBitmapAndMask)
{
    TestImage image;
    // With index 3 (white) transparent, the rows "0123" and "3210" put transparent pixels at (3,0)
    // and (0,1), the spots the mask checks expect to be 1.
    TGIFSubImage* frame = addFrame(image, 0, 0, {"0123", "3210"}, 3);
    std::vector<int> stages;
    // The handler is set before GetBitmap. Every report must come from this frame with
    // "Rendering...", and only the first and last stages are checked.
    image.OnProgress = [&](const void* sender, TProgressStage stage, int, bool, const std::string& message) {
        EXPECT_EQ(sender, frame);
        EXPECT_EQ(message, "Rendering...");
        stages.push_back(int(stage));
    };
    const QImage bitmap = frame->GetBitmap();
    ASSERT_EQ(bitmap.format(), QImage::Format_Indexed8);
    // The indexed bitmap keeps the frame's indices, so (2,0) holds 2. pixel() goes through the
    // colour table: index 0 reads as red, and (1,1), which holds index 2, reads as blue.
    EXPECT_EQ(bitmap.pixelIndex(2, 0), 2);
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(0, 0, 255));
    EXPECT_EQ(stages.front(), int(TProgressStage::psStarting));
    EXPECT_EQ(stages.back(), int(TProgressStage::psEnding));
    ASSERT_TRUE(frame->HasMask());
    const QImage& mask = frame->Mask();
    // In the one-bit mask, 1 marks a transparent pixel and 0 an opaque one.
    EXPECT_EQ(mask.format(), QImage::Format_Mono);
    EXPECT_EQ(mask.pixelIndex(3, 0), 1);
    EXPECT_EQ(mask.pixelIndex(0, 1), 1);
    EXPECT_EQ(mask.pixelIndex(1, 0), 0);
    // The bitmap is kept until something changes.
    EXPECT_EQ(frame->GetBitmap().cacheKey(), bitmap.cacheKey());
}

TEST(SubImage, NoColourTableAnywhereRaises)
{
    TestImage image;
    auto* frame = appendFrame(image, 0, 0, 2, 2);
    // With neither a local nor a global table there is nothing to map indices to, so rendering
    // raises.
    EXPECT_EQ(errorOf([&] { frame->GetBitmap(); }), "No global or local color table defined");
    // With a global table the frame renders through it.
    image.Header().ColorMap().Add(0x00FFFF);
    image.Header().ColorMap().Add(0);
    // Pixel (0,0) renders through global entry 0, 0x00FFFF. With red in the low byte, that is
    // yellow, qRgb(255,255,0).
    EXPECT_EQ(frame->GetBitmap().pixel(0, 0), qRgb(255, 255, 0));
}

TEST(SubImage, WebPaletteRenderingFillsTransparentPixelsWithTheColoursOwnEntry)
{
    TestImage image;
    image.PalettedDisplay = true; // the web palette is used on paletted displays
    // ASSERT rather than EXPECT: the web-palette checks below mean nothing unless this mode is
    // active.
    ASSERT_TRUE(image.UsesWebPalette());
    // Transparent colour white: its web entry is 215 (never 216, which does not exist).
    TGIFSubImage* frame = addFrame(image, 0, 0, {"0033", "1233"}, 3);
    const QImage bitmap = frame->GetBitmap();
    // Transparent pixels carry the transparent colour's own web entry, not a fixed index. Opaque
    // (1,1), index 2, still reads back as true blue.
    EXPECT_EQ(bitmap.pixelIndex(2, 0), 215);
    EXPECT_EQ(bitmap.pixelIndex(3, 1), 215);
    EXPECT_EQ(bitmap.pixelIndex(0, 0), 180) << "red";
    EXPECT_EQ(bitmap.pixelIndex(0, 1), 30) << "green";
    EXPECT_EQ(bitmap.pixel(1, 1), qRgb(0, 0, 255));
    ASSERT_TRUE(frame->HasMask());
    EXPECT_EQ(frame->Mask().pixelIndex(2, 1), 1);
    // A transparent colour that is not on the cube: the nearest cube entry.
    TestImage other;
    other.PalettedDisplay = true;
    // Index 1 is recoloured to grey only after the frame is built, so the transparent colour is
    // off the cube.
    TGIFSubImage* grey = addFrame(other, 0, 0, {"01"}, 1);
    grey->ColorMap().SetColor(1, 0x808080);
    TNetscapeColorLookup lookup;
    std::uint8_t r, g, b;
    // The expected index comes from TNetscapeColorLookup for 128,128,128. r, g and b only receive
    // the cube colour and are not checked.
    EXPECT_EQ(grey->GetBitmap().pixelIndex(1, 0), lookup.Lookup(128, 128, 128, r, g, b));
}

TEST(SubImage, TransparentDrawLeavesTheDestinationUnderTransparentPixels)
{
    TestImage image;
    TGIFSubImage* frame = addFrame(image, 0, 0, {"03", "30"}, 3);
    // Scale 1 draws the 2x2 frame at its size; scale 2 stretches it to 4x4, so each frame pixel
    // covers scale by scale target pixels.
    for (int scale : {1, 2}) {
        QImage target = canvasImage(4, 4, qRgb(10, 20, 30));
        {
            QPainter painter(&target);
            // With the third argument true, transparent pixels keep the canvas colour. The painter
            // lives in its own block so painting ends before the pixels are read.
            frame->Draw(painter, Rect(0, 0, 2 * scale, 2 * scale), true, false);
        }
        for (int y = 0; y < 2 * scale; ++y)
            for (int x = 0; x < 2 * scale; ++x) {
                // Frame pixel (x/scale, y/scale) is white, the transparent index, where its
                // coordinates sum to an odd number. For example, at scale 2 the target pixel (2,0)
                // maps to frame (1,0), which is transparent.
                const bool transparent = (x / scale + y / scale) % 2 == 1;
                EXPECT_EQ(target.pixel(x, y), transparent ? qRgb(10, 20, 30) : qRgb(255, 0, 0))
                    << "scale " << scale << " at " << x << "," << y;
            }
        // Opaque drawing paints the transparent colour too.
        QImage opaque = canvasImage(2, 2, qRgb(10, 20, 30));
        {
            QPainter painter(&opaque);
            frame->Draw(painter, Rect(0, 0, 2, 2), false, false);
        }
        // Frame pixel (1,0) holds index 3, and the opaque draw paints it white like any other
        // colour.
        EXPECT_EQ(opaque.pixel(1, 0), qRgb(255, 255, 255));
    }
}

TEST(SubImage, DrawScalesTheFrameRectangleAndTiles)
{
    TestImage image;
    image.Header().SetWidth(4);
    image.Header().SetHeight(2);
    // The screen is 4x2 and the 1x2 frame sits at left 2, top 0.
    TGIFSubImage* frame = addFrame(image, 2, 0, {"1", "2"});
    // ScaleRect multiplies by destination over screen size: 8/4 = 2 across and 4/2 = 2 down. Left
    // 2 and width 1 become 4 to 6, and height 2 becomes 0 to 4.
    EXPECT_EQ(frame->ScaleRect(Rect(0, 0, 8, 4)), Rect(4, 0, 6, 4));
    QImage target = canvasImage(8, 4, qRgb(0, 0, 0));
    {
        QPainter painter(&target);
        frame->Draw(painter, Rect(0, 0, 8, 4), false, false);
    }
    // Each frame pixel covers 2x2 target pixels. (5,1) is the top index 1 (green), (4,3) the
    // bottom index 2 (blue), and (3,0) lies left of the frame so keeps the black fill.
    EXPECT_EQ(target.pixel(5, 1), qRgb(0, 255, 0));
    EXPECT_EQ(target.pixel(4, 3), qRgb(0, 0, 255));
    EXPECT_EQ(target.pixel(3, 0), qRgb(0, 0, 0));
    // Tiled: copies at the frame's offset, every image width and height.
    QImage tiled = canvasImage(9, 5, qRgb(0, 0, 0));
    {
        QPainter painter(&tiled);
        // With tiling, unscaled copies repeat every 4 columns and 2 rows from the frame's offset.
        // So columns 2 and 6 at rows 0, 2 and 4 show the green top pixel, while column 3 stays
        // black.
        frame->Draw(painter, Rect(0, 0, 9, 5), false, true);
    }
    for (int x : {2, 6})
        for (int y : {0, 2, 4})
            EXPECT_EQ(tiled.pixel(x, y), qRgb(0, 255, 0)) << x << "," << y;
    EXPECT_EQ(tiled.pixel(3, 0), qRgb(0, 0, 0));
}

TEST(SubImage, LoadAndSaveInterlacedFrameWithLocalTableWritesItNonInterlaced)
{
    TestImage image;
    std::vector<std::string> rows;
    for (int y = 0; y < 11; ++y)
        rows.push_back(std::string(1, char('0' + y % 4)) + "123");
    TGIFSubImage* frame = addFrame(image, 0, 0, rows);
    // The frame is marked interlaced, but with a local table the save writes it non-interlaced, as
    // giflib reports.
    frame->SetInterlaced(true);
    Bytes bytes = saveGif(image);
    // Written non-interlaced (local table): the packed field has 0x80 and size bits only.
    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok);
    EXPECT_FALSE(oracle.frames[0].interlaced);
    TestImage again;
    loadGif(again, bytes);
    // Loading must give the rows back in display order.
    EXPECT_EQ(rowsOf(again.Frames().Items(0)), rows);
}

TEST(SubImage, ReadsInterlacedFramesLikeGiflib)
{
    // Global table, no local table: the interlace flag stays when written.
    TestImage image;
    for (TColor c : {0u, 0xFFu, 0xFF00u, 0xFF0000u})
        image.Header().ColorMap().Add(c);
    auto* frame = appendFrame(image, 0, 0, 3, 13);
    // Row y has index 1 + y mod 3 at column y mod 3. The 13 rows reach all four interlace passes.
    for (int y = 0; y < 13; ++y)
        frame->SetPixel(y % 3, y, std::uint8_t(1 + y % 3));
    frame->SetInterlaced(true);
    const Bytes bytes = saveGif(image);
    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok);
    EXPECT_TRUE(oracle.frames[0].interlaced);
    // The frame's Data buffer must match giflib's decoded pixels byte for byte.
    EXPECT_EQ(oracle.frames[0].pixels, std::vector<std::uint8_t>(frame->Data(), frame->Data() + frame->DataSize()));
    TestImage again;
    loadGif(again, bytes);
    EXPECT_EQ(rowsOf(again.Frames().Items(0)), rowsOf(frame));
}

TEST(SubImage, TakesPicturesOfOneEightAndTwentyFourBits)
{
    // 1 bit.
    QImage mono(10, 2, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    // Every pixel is 0 except (9,1), whose bit lies past the first byte of its 10-pixel row.
    mono.fill(0);
    mono.setPixel(9, 1, 1);
    TestImage image;
    TGIFSubImage* frame = addFrame(image, 0, 0, {"0"});
    // Assign replaces the one-pixel frame's size, pixels and table with those of the picture. An
    // opaque picture leaves the frame with no extensions.
    frame->Assign(mono);
    EXPECT_EQ(frame->Width(), 10);
    EXPECT_EQ(frame->Pixels(9, 1), 1);
    EXPECT_EQ(frame->ColorMap().Count(), 2);
    EXPECT_EQ(frame->Extensions().Count(), 0);
    // 8 bits with a colour table.
    QImage indexed(3, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9)});
    indexed.setPixel(0, 0, 2);
    indexed.setPixel(1, 0, 0);
    indexed.setPixel(2, 0, 1);
    frame->Assign(indexed);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"201"}));
    // Entry 2, qRgb(7,8,9), is stored with red in the low byte as 0x090807.
    EXPECT_EQ(frame->ColorMap().Colors(2), 0x090807u);
    // 24 bits reduced by the image's settings (reduction 0: the colours themselves).
    image.ReductionMethod = rmNone;
    QImage rgb(16, 16, QImage::Format_RGB888);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            rgb.setPixel(x, y, qRgb(x * 16, y * 16, 7));
    frame->Assign(rgb);
    EXPECT_EQ(frame->ColorMap().Count(), 256);
    EXPECT_EQ(frame->GetBitmap().convertToFormat(QImage::Format_RGB888), rgb);
    // A 257th colour overflows.
    QImage many(300, 1, QImage::Format_RGB888);
    for (int x = 0; x < 300; ++x)
        many.setPixel(x, 0, qRgb(x & 0xFF, x >> 8, 0));
    EXPECT_EQ(errorOf([&] { frame->Assign(many); }), "Color table overflow");
    // The default reduction (the colour cube) takes any picture.
    image.ReductionMethod = rmNetscape;
    // rmNetscape maps each colour onto the cube, so the same picture now fits.
    frame->Assign(many);
    EXPECT_EQ(frame->Width(), 300);
}

TEST(SubImage, AlphaBecomesTheTransparentColour)
{
    QImage argb(4, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(255, 0, 0, 255));
    // Only pixel 1 has zero alpha; the opaque pixels use just red and blue.
    argb.setPixel(1, 0, qRgba(0, 0, 0, 0));
    argb.setPixel(2, 0, qRgba(255, 0, 0, 255));
    argb.setPixel(3, 0, qRgba(0, 0, 255, 255));
    TestImage image;
    image.ReductionMethod = rmNone;
    TGIFSubImage frame(&image);
    frame.Assign(argb);
    // Zero alpha makes the frame transparent and gives it a graphic control extension whose index
    // marks that pixel.
    ASSERT_TRUE(frame.Transparent);
    ASSERT_NE(frame.GraphicControlExtension, nullptr);
    const int index = frame.GraphicControlExtension->TransparentColorIndex();
    EXPECT_EQ(frame.Pixels(1, 0), index);
    EXPECT_NE(frame.Pixels(0, 0), index);
    // Red reads back as 0x0000FF, with red in the low byte.
    EXPECT_EQ(frame.ColorMap().Colors(frame.Pixels(0, 0)), 0x0000FFu);
    // An opaque picture gets no transparency.
    TGIFSubImage opaque(&image);
    // With the only transparent pixel replaced by opaque green, no alpha remains, so no extension
    // is added.
    argb.setPixel(1, 0, qRgba(0, 255, 0, 255));
    opaque.Assign(argb);
    EXPECT_FALSE(opaque.Transparent);
    EXPECT_EQ(opaque.Extensions().Count(), 0);
}

TEST(SubImage, AssignCopiesAFrameWithNewExtensions)
{
    TestImage image;
    TGIFSubImage* source = addFrame(image, 1, 2, {"012", "321"}, 3);
    // The delay set on the source shows that the copy's new extension carries over the source's
    // values.
    source->GraphicControlExtension->SetDelay(42);
    TGIFSubImage copy(&image);
    copy.Assign(source);
    EXPECT_EQ(rowsOf(&copy), rowsOf(source));
    EXPECT_EQ(copy.Left(), 1);
    EXPECT_EQ(copy.Top(), 2);
    ASSERT_NE(copy.GraphicControlExtension, nullptr);
    // The copy owns a separate extension object rather than sharing the source's pointer.
    EXPECT_NE(copy.GraphicControlExtension, source->GraphicControlExtension);
    EXPECT_EQ(copy.GraphicControlExtension->Delay(), 42);
    EXPECT_TRUE(copy.Transparent);
    EXPECT_EQ(copy.ColorMap().Count(), 4);
    // Assigning a null frame empties the copy; the cast selects the frame overload of Assign.
    copy.Assign(static_cast<const TGIFSubImage*>(nullptr));
    EXPECT_TRUE(copy.Empty());
}

TEST(SubImage, CropCutsTransparentEdgesAndKeepsScreenPosition)
{
    TestImage image;
    // A 4x4 frame at (3,4) whose border is all index 3, the transparent colour. Its opaque content
    // lies in the 2x2 block at (1,1).
    TGIFSubImage* frame = addFrame(image, 3, 4, {"3333", "3103", "3323", "3333"}, 3);
    frame->Crop();
    // The origin moves by the cut edges, 3 + 1 = 4 and 4 + 1 = 5, so the remaining pixels stay
    // where they were on screen.
    EXPECT_EQ(frame->Left(), 4);
    EXPECT_EQ(frame->Top(), 5);
    // The inner transparent 3 in the second row is kept; only whole transparent edge rows and
    // columns are cut.
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"10", "32"}));
    TGIFSubImage* all = addFrame(image, 0, 0, {"33", "33"}, 3);
    all->Crop();
    // A frame that is transparent everywhere crops down to nothing.
    EXPECT_TRUE(all->Empty());
    // Opaque frames are left alone.
    TGIFSubImage* opaque = addFrame(image, 0, 0, {"00", "01"});
    opaque->Crop();
    // Without a transparent index there is nothing to cut, so the width stays 2.
    EXPECT_EQ(opaque->Width(), 2);
}

TEST(SubImage, MergeMakesRepeatedPixelsTransparent)
{
    TestImage image;
    TGIFSubImage* first = addFrame(image, 0, 0, {"0120", "0120"});
    // The second frame starts at screen column 2, so its columns 0 and 1 lie over the first
    // frame's 2 (blue) and 0 (red).
    TGIFSubImage* second = addFrame(image, 2, 0, {"2201", "2201"});
    // Column 0 shows blue over blue and becomes transparent. Column 1 shows blue over red and is
    // kept. Columns 2 and 3 lie past the first frame.
    second->Merge(first);
    ASSERT_TRUE(second->Transparent);
    const int t = second->GraphicControlExtension->TransparentColorIndex();
    // The four-entry table has no free index, so black is appended as entry 4 and used as the
    // transparent colour.
    EXPECT_EQ(t, 4) << "black appended to the local table";
    EXPECT_EQ(second->ColorMap().Colors(t), 0u);
    EXPECT_EQ(rowsOf(second), (std::vector<std::string>{"4201", "4201"}));
    // Against a frame that is disposed to the background: nothing.
    TestImage other;
    TGIFSubImage* disposed = addFrame(other, 0, 0, {"00"}, 3);
    // With the previous frame disposed to the background, Merge is expected to change nothing even
    // though the pixels are equal.
    disposed->GraphicControlExtension->SetDisposal(dmBackground);
    TGIFSubImage* next = addFrame(other, 0, 0, {"00"});
    next->Merge(disposed);
    EXPECT_FALSE(next->Transparent);
    EXPECT_EQ(rowsOf(next), (std::vector<std::string>{"00"}));
}

TEST(SubImage, MergeNeverBorrowsATransparentIndexThisFrameShows)
{
    // Global table of three colours; the first frame is transparent at index 2 and has no local
    // table. The third frame shows colour 2 itself, so it must take a new index (black appended
    // to the global table) instead of borrowing 2.
    TestImage image;
    for (TColor c : {0x0000FFu, 0x00FF00u, 0xFF0000u})
        image.Header().ColorMap().Add(c);
    auto addGlobal = [&](const std::string& row, int transparent) {
        auto* frame = appendFrame(image, 0, 0, int(row.size()), 1);
        for (int x = 0; x < int(row.size()); ++x)
            frame->SetPixel(x, 0, std::uint8_t(row[std::size_t(x)] - '0'));
        if (transparent >= 0)
            makeTransparent(frame, transparent);
        return frame;
    };
    addGlobal("2222", 2);
    TGIFSubImage* previous = addGlobal("0101", -1);
    TGIFSubImage* frame = addGlobal("0121", -1);
    // Comparing "0121" with "0101": columns 0, 1 and 3 match and turn transparent, while column 2
    // (2 over 0) differs and keeps index 2.
    frame->Merge(previous);
    ASSERT_TRUE(frame->Transparent);
    // Because index 2 is on show, the next global slot, 3, is appended as black.
    EXPECT_EQ(frame->TransparentIndex(), 3);
    EXPECT_EQ(image.Header().ColorMap().Count(), 4);
    EXPECT_EQ(image.Header().ColorMap().Colors(3), 0u);
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"3323"})) << "the red pixel stays red";
    // A frame that does not show 2 borrows it and leaves the table alone.
    TGIFSubImage* again = addGlobal("0100", -1);
    // Comparing "0100" with "0101": columns 0 to 2 match and column 3 keeps 0. No pixel shows 2,
    // so 2 becomes transparent and the table stays at four entries.
    again->Merge(previous);
    EXPECT_EQ(again->TransparentIndex(), 2);
    EXPECT_EQ(image.Header().ColorMap().Count(), 4);
    EXPECT_EQ(rowsOf(again), (std::vector<std::string>{"2220"}));
}

TEST(SubImage, MergeComparesColoursOfPixelsPastTheTableWithoutReadingPastIt)
{
    // The previous frame has a two-colour local table and pixels 5 and 7 that lie past it.
    TestImage image;
    auto* previous = appendFrame(image, 0, 0, 3, 1);
    previous->ColorMap().Add(0x0000FFu);
    previous->ColorMap().Add(0x000000u);
    previous->SetPixel(0, 0, 5);
    previous->SetPixel(1, 0, 7);
    // Indices 5 and 7 lie past the two-entry table; index 1 is black.
    previous->SetPixel(2, 0, 1);
    TGIFSubImage* frame = addFrame(image, 0, 0, {"012"});
    // This frame's 0, 1 and 2 are red, green and blue. Previous reads black at all three, since 5
    // and 7 read as black, so nothing matches and the frame stays opaque.
    frame->Merge(previous);
    // Pixels past a table read as black; colour 0 of this frame is red, 1 green, 2 blue.
    EXPECT_EQ(rowsOf(frame), (std::vector<std::string>{"012"}));
    EXPECT_FALSE(frame->Transparent);
}

TEST(SubImage, TakingThirtyTwoOrSixteenBitPicturesLeavesThemAsTheyWere)
{
    // Two 32-bit and two 16-bit formats, each to be taken without altering the caller's picture.
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB16,
                                      QImage::Format_RGB444};
    for (QImage::Format format : formats) {
        QImage source(6, 2, format);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 6; ++x)
                source.setPixel(x, y, qRgb(x * 51, y * 255, 0));
        const QImage before = source.copy();
        const uchar* bits = source.constBits();
        TestImage image;
        image.ReductionMethod = rmNetscape;
        TGIFSubImage frame(&image);
        frame.Assign(source);
        EXPECT_EQ(frame.Width(), 6);
        EXPECT_EQ(frame.ColorMap().Colors(frame.Pixels(5, 1)), 0x00FFFFu) << format;
        EXPECT_EQ(source.format(), format);
        // The bits pointer and the content are unchanged, so Assign neither converted the source
        // in place nor detached it.
        EXPECT_EQ(source.constBits(), bits);
        EXPECT_EQ(source, before);
    }
}

TEST(SubImage, LocalTableMakesVersionAndPreparePackedField)
{
    TestImage image;
    TGIFSubImage* frame = addFrame(image, 0, 0, {"0123"});
    EXPECT_EQ(frame->GetVersion(), 1);
    frame->Prepare();
    // In the packed field, 0x80 is the local-table flag and 1 is the size code for 2^(1+1) = 4
    // entries.
    EXPECT_EQ(frame->ImageDescriptor.PackedFields, 0x81);
    frame->ColorMap().Optimized = true;
    frame->Prepare();
    // Optimized adds the sort flag 0x20, giving 0xA1, and raises GetVersion from 1 to 2.
    EXPECT_EQ(frame->ImageDescriptor.PackedFields, 0xA1);
    EXPECT_EQ(frame->GetVersion(), 2);
}

TEST(SubImage, RleEncodedFramesReadBackTheSame)
{
    TestImage image;
    image.Encoding = geRLE;
    std::vector<std::string> rows;
    for (int y = 0; y < 20; ++y)
        rows.push_back(std::string(std::size_t(y + 1), char('0' + y % 4)) + std::string(std::size_t(30 - y), '3'));
    addFrame(image, 0, 0, rows);
    const Bytes bytes = saveGif(image);
    TestImage again;
    loadGif(again, bytes);
    EXPECT_EQ(rowsOf(again.Frames().Items(0)), rows);
    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok);
    std::string flat;
    for (const auto& r : rows)
        flat += r;
    for (std::size_t i = 0; i < flat.size(); ++i)
        ASSERT_EQ(oracle.frames[0].pixels[i], flat[i] - '0') << i;
}

TEST(SubImage, IndexedPictureWithATransparentEntryBecomesTransparent)
{
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(0, 0, 0, 0), qRgb(200, 10, 10), qRgb(10, 200, 10)});
    // Entry 0 has zero alpha. fill(1) sets every index to 1 before (0,0) becomes 0 and (2,1)
    // becomes 2.
    indexed.fill(1);
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(2, 1, 2);
    TestImage image;
    TGIFSubImage frame(&image);
    frame.Assign(indexed);
    // A colour-table entry with zero alpha makes the frame transparent even though the format has
    // no alpha channel.
    ASSERT_TRUE(frame.Transparent);
    const int t = frame.TransparentIndex();
    EXPECT_EQ(frame.Pixels(0, 0), t);
    EXPECT_NE(frame.Pixels(1, 0), t);
    // Green qRgb(10,200,10) reads back with red in the low byte as 0x0AC80A.
    EXPECT_EQ(frame.ColorMap().Colors(frame.Pixels(2, 1)), 0x0AC80Au);
    // Drawn with transparency over white, the transparent pixel stays white.
    QImage target = canvasImage(3, 2, qRgb(255, 255, 255));
    {
        QPainter painter(&target);
        frame.Draw(painter, Rect(0, 0, 3, 2), true, false);
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(1, 0), qRgb(200, 10, 10));
}

TEST(SubImage, PaletteFollowsTheTablesAndChangesDropTheBitmap)
{
    TestImage image;
    int changes = 0;
    // OnChange counts notifications; at least one is required.
    image.OnChange = [&](const void*) { ++changes; };
    TGIFSubImage* frame = addFrame(image, 0, 0, {"01"});
    const HPALETTE palette = frame->GetPalette();
    ASSERT_TRUE(palette);
    // The palette has one entry per local colour. Entry 2, stored as 0xFF0000, reads 0,0,255 in
    // red, green, blue order, with PC_NOCOLLAPSE.
    EXPECT_EQ(palette->size(), 4u);
    EXPECT_EQ((*palette)[2], (TPaletteEntry{0, 0, 255, PC_NOCOLLAPSE}));
    frame->GetBitmap();
    ASSERT_TRUE(frame->HasBitmap());
    // A change of the local table drops the cached palette and, with it, the bitmap.
    frame->ColorMap().SetColor(0, 0x00FFFF);
    // Changing a table entry drops the cached bitmap and marks the image's palette modified.
    EXPECT_FALSE(frame->HasBitmap());
    EXPECT_TRUE(image.PaletteModified);
    EXPECT_GE(changes, 1);
    // The next GetBitmap rebuilds from the new entry, so 0x00FFFF renders yellow.
    EXPECT_EQ(frame->GetBitmap().pixel(0, 0), qRgb(255, 255, 0));
}
