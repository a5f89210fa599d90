// The GIF image on the clipboard, and optimising an image.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "animation_support.h"
#include "gif/core/stream.h"
#include "gif/file/comment_extension.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/image/gif_clipboard.h"
#include "gif/image/gif_image.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// Saves the whole image to a memory stream so tests can compare images byte for byte.
Bytes save(TGIFImage& image)
{
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

// Lists each extension's class name in order, showing which extensions survive optimising.
std::vector<std::string> extensionClasses(const TGIFSubImage& frame)
{
    std::vector<std::string> names;
    for (int e = 0; e < frame.Extensions().Count(); ++e)
        names.push_back(frame.Extensions().Items(e)->ClassType()->ClassName);
    return names;
}

} // namespace

TEST(GIFClipboard, CopyAndPasteThroughTheSystemClipboard)
{
    TGIFImage image;
    FramePlan first = at(0, 0, 4, 4, Red);
    first.loops = 0;
    // The first frame's loops field is set to 0 before building; the second frame is a 2x2 blue
    // patch at (1,1).
    buildAnimation(image, 4, 4, {first, at(1, 1, 2, 2, Blue)});
    // The clipboard then holds the saved GIF bytes under "GIF Image" and a bitmap of the 4x4
    // screen.
    CopyToClipboard(image);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("GIF Image"));
    const QByteArray gif = data->data("GIF Image");
    EXPECT_EQ(Bytes(gif.begin(), gif.end()), save(image));
    ASSERT_TRUE(data->hasImage());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(4, 4));

    TGIFImage pasted;
    PasteFromClipboard(pasted);
    // Pasting reads the GIF data back, and the result must save to identical bytes.
    EXPECT_EQ(save(pasted), save(image));

    // The bitmap alone makes a one-frame image.
    TGIFImage fromBitmap;
    // With CF_BITMAP and null data, the load takes the bitmap that CopyToClipboard placed, giving
    // one frame of width 4.
    fromBitmap.LoadFromClipboardFormat(CF_BITMAP, nullptr, nullptr);
    EXPECT_EQ(fromBitmap.Frames().Count(), 1);
    EXPECT_EQ(fromBitmap.Width(), 4);
}

TEST(GIFClipboard, Errors)
{
    QMimeData text;
    text.setText("not a picture");
    TGIFImage image;
    // Plain text holds neither GIF data nor an image, and 7 is not a handled format, so each call
    // raises the same error.
    EXPECT_EQ(errorOf([&] { image.LoadFromClipboardFormat(CF_GIF, &text, nullptr); }), "Unsupported clipboard format");
    EXPECT_EQ(errorOf([&] { image.LoadFromClipboardFormat(CF_BITMAP, &text, nullptr); }),
              "Unsupported clipboard format");
    EXPECT_EQ(errorOf([&] { image.LoadFromClipboardFormat(7, &text, nullptr); }), "Unsupported clipboard format");

    buildAnimation(image, 2, 2, {at(0, 0, 2, 2, Red)});
    std::uint16_t format = 0;
    QImage bitmap;
    HPALETTE palette;
    // Saving a non-empty image with format 0 and no target data raises.
    EXPECT_EQ(errorOf([&] { image.SaveToClipboardFormat(format, bitmap, palette, nullptr); }),
              "Failed to store GIF on clipboard");

    // Nothing for an empty image.
    TGIFImage empty;
    QMimeData target;
    format = 0;
    // An empty image writes nothing: the format stays 0 and the target gets no formats.
    empty.SaveToClipboardFormat(format, bitmap, palette, &target);
    EXPECT_EQ(format, 0);
    EXPECT_TRUE(target.formats().isEmpty());
}

TEST(GIFOptimize, ReductionMethodNineIsRefused)
{
    TGIFImage image;
    buildAnimation(image, 2, 2, {at(0, 0, 2, 2, Red)});
    // Method 9 is refused while 6 is accepted, and reducing colours keeps the single frame.
    EXPECT_EQ(errorOf([&] { image.Optimize(ooReduceColors, 9, 0, 8); }), "Invalid reduction method");
    image.Optimize(ooReduceColors, 6, 0, 8);
    EXPECT_EQ(image.Frames().Count(), 1);
}

TEST(GIFOptimize, CleanupKeepsOnlyUsefulExtensions)
{
    TGIFImage image;
    FramePlan first = at(0, 0, 4, 4, Red);
    first.loops = 2;
    first.delay = 0; // does nothing: dropped
    FramePlan second = at(0, 0, 4, 4, Blue);
    second.loops = 3; // only the first frame's loop counts
    second.delay = 20;
    FramePlan third = at(0, 0, 4, 4, Green);
    third.transparent = Black; // unused transparent index: loses its transparency, then its extension
    buildAnimation(image, 4, 4, {first, second, third});
    // The comment extension on the first frame is expected to be removed by the cleanup.
    image.Frames().Items(0)->Extensions().Add(new TGIFCommentExtension(image.Frames().Items(0)));
    image.Optimize(ooCleanup, 0, 0, 8);
    ASSERT_EQ(image.Frames().Count(), 3);
    // Frame 0 keeps only its loop extension, since a zero delay makes its control extension
    // removable. Frame 1 keeps only its control extension for the delay of 20, and frame 2 keeps
    // nothing.
    EXPECT_EQ(extensionClasses(*image.Frames().Items(0)), std::vector<std::string>{"TGIFAppExtNSLoop"});
    EXPECT_EQ(extensionClasses(*image.Frames().Items(1)), std::vector<std::string>{"TGIFGraphicControlExtension"});
    EXPECT_TRUE(extensionClasses(*image.Frames().Items(2)).empty());
    EXPECT_FALSE(image.Frames().Items(2)->Transparent);
    // giflib reads the result.
    const OracleGif oracle = giflibDecode(save(image));
    ASSERT_TRUE(oracle.ok) << oracle.error;
    // giflib still sees the loop count of 2 and frame 1's delay of 20.
    EXPECT_EQ(oracle.loops, 2);
    EXPECT_EQ(oracle.frames[1].delay, 20);
}

TEST(GIFOptimize, CroppingDropsInvisibleFramesAndKeepsTheirTime)
{
    TGIFImage image;
    FramePlan shown = at(0, 0, 4, 4, Red);
    shown.transparent = Black;
    shown.delay = 10;
    FramePlan invisible = at(0, 0, 4, 4, Black);
    invisible.transparent = Black;
    invisible.delay = 15;
    buildAnimation(image, 4, 4, {shown, invisible});
    // The shown frame is transparent around a 2x2 red square.
    TGIFSubImage* frame = image.Frames().Items(0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            frame->SetPixel(x, y, (x >= 1 && x <= 2 && y >= 2) ? Red : Black);
    // Cropping shrinks frame 0 to {1,2,3,4} and drops the all-transparent second frame, adding its
    // delay: 10 + 15 = 25.
    image.Optimize(ooCrop, 0, 0, 8);
    ASSERT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(frame->BoundsRect(), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(frame->GraphicControlExtension->Delay(), 25);
}

TEST(GIFOptimize, MergingMakesRepeatedPixelsTransparent)
{
    TGIFImage image;
    buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Red), at(0, 0, 4, 4, Red)});
    TGIFSubImage* second = image.Frames().Items(1);
    second->SetPixel(3, 3, Blue);
    // The second frame is red everywhere except blue at (3,3). Merging turns the 15 repeated reds
    // transparent, and cropping leaves a 1x1 frame at (3,3).
    image.Optimize(ooMerge | ooCrop, 0, 0, 8);
    ASSERT_EQ(image.Frames().Count(), 2);
    EXPECT_TRUE(second->Transparent);
    EXPECT_EQ(second->BoundsRect(), (TRect{3, 3, 4, 4}));
    EXPECT_EQ(second->Pixels(0, 0), Blue);
    // Played back, the picture is what it was.
    TCanvas canvas(4, 4);
    // Drawing frame 0 and then frame 1 on one canvas with transparency must rebuild the second
    // picture: red from frame 0 and blue at (3,3).
    image.DrawFlags = gdTransparent;
    image.ShownFrame = 0;
    image.Draw(canvas, TRect{0, 0, 4, 4});
    image.ShownFrame = 1;
    image.Draw(canvas, TRect{0, 0, 4, 4});
    EXPECT_EQ(pixel(canvas, 0, 0), rgbOf(Red));
    EXPECT_EQ(pixel(canvas, 3, 3), rgbOf(Blue));
}

TEST(GIFOptimize, DisposalNotNeededWhenTheNextFrameCoversIt)
{
    struct Case {
        const char* name;
        FramePlan next;
        int disposal;
    } cases[] = {
        {"next frame inside: disposal dropped", at(1, 1, 2, 2, Blue), dmNone},
        {"next frame outside: kept", at(0, 0, 4, 4, Blue), dmBackground},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        FramePlan first = at(1, 1, 3, 3, Red);
        first.disposal = dmBackground;
        first.delay = 5;
        buildAnimation(image, 4, 4, {first, c.next});
        image.Optimize(ooCleanup, 0, 0, 8);
        // Cleanup may drop frame 0's background disposal only when the next frame covers it, so
        // the cases expect dmNone and dmBackground.
        EXPECT_EQ(image.Frames().Items(0)->GraphicControlExtension->Disposal(), c.disposal) << c.name;
    }
}

TEST(GIFOptimize, ColorTablesDropUnusedColors)
{
    TGIFImage image;
    buildAnimation(image, 2, 2, {at(0, 0, 2, 2, Blue)});
    // Only blue is used, so the global table shrinks to one entry and every pixel becomes index 0.
    image.Optimize(ooColorMap, 0, 0, 8);
    EXPECT_EQ(image.Header().ColorMap().Count(), 1);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(1, 1), 0);
    const OracleGif oracle = giflibDecode(save(image));
    ASSERT_TRUE(oracle.ok);
    // globalColors[2] is the blue byte of entry 0 in red, green, blue order.
    EXPECT_EQ(oracle.globalColors[2], 255); // blue first
}
