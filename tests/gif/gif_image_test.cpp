// The GIF image class: reading and writing whole files, the image as one bitmap, drawing still
// and animated images, the palette, the screen size and copying from another image.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/sub_image.h"
#include "gif/image/painter_clock.h"
#include "support/needs.h"
#include "animation_support.h"
#include "gif/core/stream.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/image/gif_image.h"
#include "gif_test_support.h"
#include "support/wait.h"

using namespace gif;
using namespace giftest;

namespace {

// An image whose warnings and progress reports are kept.
struct RecordingImage : TGIFImage {
    // The handlers are set in the constructor, so every load, save or copy done on this object is
    // recorded from the start.
    RecordingImage()
    {
        OnWarning = [this](const void*, std::uint8_t, const std::string& message) { warnings.push_back(message); };
        // Only start and end reports are kept, formatted as message, stage and percent (for
        // example "Loading... start 0"). The list therefore does not depend on how many running
        // reports a load makes.
        OnProgress = [this](const void*, TProgressStage stage, int percent, bool, const std::string& message) {
            if (stage != TProgressStage::psRunning)
                progress.push_back(message + (stage == TProgressStage::psStarting ? " start " : " end ") +
                                   std::to_string(percent));
        };
    }
    std::vector<std::string> warnings;
    std::vector<std::string> progress;
};

// Writes the whole image into memory, so tests can compare round trips byte for byte.
Bytes save(TGIFImage& image)
{
    TMemoryStream stream;
    image.SaveToStream(stream);
    return stream.Bytes();
}

// Loads from a memory stream that starts at position 0.
void load(TGIFImage& image, const Bytes& bytes)
{
    TMemoryStream stream(bytes);
    image.LoadFromStream(stream);
}

// A 2x2 frame (pixels 1, 2, 3, 0) of the global table at the given place.
GifBuilder& frame2x2(GifBuilder& b, int left = 0, int top = 0)
{
    // With a minimum code size of 2, code 4 is the LZW clear code and 5 is the end code. The
    // pixels 1, 2 and 3 go out in 3 bits. Once the code table reaches 8 entries the width grows to
    // 4 bits, so pixel 0 and the end code go out in 4 bits.
    return b.descriptor(left, top, 2, 2).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
}

} // namespace

// Checks a two-frame animation three ways: the raw signature and the 0x3B trailer, giflib's
// reading of the bytes, and a reload that must save back to identical bytes.
TEST(GIFImage, ReadsAndWritesAnimationsGiflibAgrees)
{
    RecordingImage image;
    FramePlan first = at(0, 0, 4, 4, Red);
    first.loops = 5;
    first.delay = 7;
    first.disposal = dmBackground;
    FramePlan second = at(1, 2, 2, 2, Blue);
    second.delay = 30;
    second.transparent = Black;
    buildAnimation(image, 4, 4, {first, second});
    const Bytes bytes = save(image);
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    EXPECT_EQ(bytes.back(), 0x3B);

    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    EXPECT_EQ(oracle.width, 4);
    EXPECT_EQ(oracle.height, 4);
    ASSERT_EQ(oracle.frames.size(), 2u);
    EXPECT_EQ(oracle.loops, 5);
    EXPECT_EQ(oracle.frames[0].delay, 7);
    // giflib reports disposal as a number, and dmBackground is written as 2.
    EXPECT_EQ(oracle.frames[0].disposal, 2);
    EXPECT_EQ(oracle.frames[1].left, 1);
    EXPECT_EQ(oracle.frames[1].top, 2);
    EXPECT_EQ(oracle.frames[1].delay, 30);
    // The test expects the frame's transparent colour Black to be written as index 0.
    EXPECT_EQ(oracle.frames[1].transparent, 0);
    EXPECT_EQ(oracle.frames[1].pixels, Bytes(4, Blue));

    RecordingImage copy;
    load(copy, bytes);
    // A load reports exactly one start at 0 and one end at 100, with no warnings.
    EXPECT_EQ(copy.progress, (std::vector<std::string>{"Loading... start 0", "Loading... end 100"}));
    EXPECT_TRUE(copy.warnings.empty());
    ASSERT_EQ(copy.Frames().Count(), 2);
    EXPECT_EQ(copy.Frames().Items(1)->Pixels(1, 1), Blue);
    EXPECT_EQ(copy.Frames().Items(1)->GraphicControlExtension->Delay(), 30);
    EXPECT_EQ(save(copy), bytes);
}

TEST(GIFImage, ReadsFilesOfOtherTools)
{
    QUORVALE_NEEDS(haveTool("gifsicle"), "gifsicle");
    QTemporaryDir dir;
    const QString out = dir.filePath("made.gif");
    // gifsicle applies the loop count, delay and disposal to every frame of the sample, so each
    // loaded frame must show delay 9 and dmPrevious.
    ASSERT_TRUE(run("gifsicle", {"--loopcount=3", "--delay", "9", "--disposal", "previous",
                                 dataFile("animated.gif"), "-o", out}));
    TGIFImage image;
    image.LoadFromFile(out);
    const OracleGif oracle = giflibDecode(readFile(out));
    ASSERT_TRUE(oracle.ok);
    ASSERT_EQ(image.Frames().Count(), int(oracle.frames.size()));
    EXPECT_EQ(image.Width(), oracle.width);
    for (int i = 0; i < image.Frames().Count(); ++i) {
        TGIFSubImage* frame = image.Frames().Items(i);
        ASSERT_NE(frame->GraphicControlExtension, nullptr);
        EXPECT_EQ(frame->GraphicControlExtension->Delay(), 9);
        EXPECT_EQ(frame->GraphicControlExtension->Disposal(), dmPrevious);
        // The frame's colour indices, taken straight from its data buffer, must match giflib's
        // decoded pixels.
        EXPECT_EQ(Bytes(frame->Data(), frame->Data() + frame->DataSize()), oracle.frames[std::size_t(i)].pixels);
    }
    // Written back, giflib reads the same frames.
    const OracleGif again = giflibDecode(save(image));
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.loops, oracle.loops);
    ASSERT_EQ(again.frames.size(), oracle.frames.size());
    for (std::size_t i = 0; i < again.frames.size(); ++i)
        EXPECT_EQ(again.frames[i].pixels, oracle.frames[i].pixels);
}

TEST(GIFImage, ReadingCases)
{
    struct Case {
        const char* name;
        Bytes bytes;
        int frames, width, height;
        std::vector<std::string> warnings;
    } cases[] = {
        {"frame beyond the screen widens it", frame2x2(GifBuilder().header(2, 2, 2), 1, 3).trailer().bytes, 1, 3, 5,
         {}},
        {"four byte prefix", frame2x2(GifBuilder().raw({0, 0, 0, 0}).header(2, 2, 2)).trailer().bytes, 1, 2, 2, {}},
        {"unknown block byte", frame2x2(GifBuilder().header(2, 2, 2)).raw({0x99, 1, 2, 3}).bytes, 1, 2, 2,
         {"Unknown GIF block type", "Invalid Image trailer"}},
    };
    for (const Case& c : cases) {
        RecordingImage image;
        load(image, c.bytes);
        EXPECT_EQ(image.Frames().Count(), c.frames) << c.name;
        EXPECT_EQ(image.Width(), c.width) << c.name;
        EXPECT_EQ(image.Height(), c.height) << c.name;
        EXPECT_EQ(image.warnings, c.warnings) << c.name;
    }
}

// A read that fails must put the stream back where it started and keep the frames already read.
// The progress report then ends at 0.
TEST(GIFImage, ReadErrorRestoresPositionAndKeepsFrames)
{
    GifBuilder b;
    b.raw({'x', 'y'});
    frame2x2(b.header(2, 2, 2));
    // 0x2C is the image separator, and only five of the descriptor's nine bytes follow it.
    b.raw({0x2C, 0, 0, 0, 0, 2}); // a cut image descriptor
    TMemoryStream stream(b.bytes);
    // The load starts after the two junk bytes, so the restored position must be 2 and not 0.
    stream.SetPosition(2);
    RecordingImage image;
    EXPECT_EQ(errorOf([&] { image.LoadFromStream(stream); }), "Premature end of data");
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(image.progress.back(), "Loading... end 0");
}

TEST(GIFImage, LoadFromFileThatCannotBeOpenedKeepsTheImage)
{
    TGIFImage image;
    buildAnimation(image, 4, 4, {FramePlan{}});
    // A file that cannot be opened raises the platform exception rather than a GIFException,
    // before the image is touched.
    EXPECT_THROW(image.LoadFromFile("/nonexistent/none.gif"), platform::Exception);
    EXPECT_EQ(image.Frames().Count(), 1);
}

// An image with no frames has no version and cannot be saved. A file loaded without any extension
// blocks is written as GIF87a.
TEST(GIFImage, SavingVersions)
{
    TGIFImage empty;
    EXPECT_EQ(errorOf([&] { save(empty); }), "Unsupported GIF version");

    TGIFImage plain;
    load(plain, frame2x2(GifBuilder().header(2, 2, 2)).trailer().bytes);
    const Bytes bytes = save(plain);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    EXPECT_TRUE(giflibDecode(bytes).ok);
}

TEST(GIFImage, SaveToFileReplacesOnlyOnSuccess)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.gif");
    writeFile(path, Bytes{'o', 'l', 'd'});
    TGIFImage empty;
    // The failed save must not create or truncate the target: the old contents stay.
    EXPECT_THROW(empty.SaveToFile(path), GIFException);
    EXPECT_EQ(readFile(path), (Bytes{'o', 'l', 'd'}));
    TGIFImage image;
    buildAnimation(image, 4, 4, {FramePlan{}, FramePlan{}});
    image.SaveToFile(path);
    EXPECT_EQ(readFile(path), save(image));
}

// GetBitmap gives a null image when there are no frames. Otherwise it keeps one bitmap until the
// frames change.
TEST(GIFImage, GetBitmap)
{
    TGIFImage empty;
    EXPECT_TRUE(empty.GetBitmap().isNull());

    TGIFImage full;
    buildAnimation(full, 4, 4, {at(0, 0, 4, 4, Green)});
    const QImage bitmap = full.GetBitmap();
    EXPECT_EQ(bitmap, full.Frames().Items(0)->GetBitmap());
    EXPECT_EQ(full.GetBitmap().cacheKey(), bitmap.cacheKey()); // the same bitmap again
    // ORing in 0xFF000000 makes the pixel opaque, so the comparison ignores the alpha byte.
    EXPECT_EQ(bitmap.pixel(2, 2) | 0xFF000000u, rgbOf(Green));

    // A smaller first frame is drawn stretched over the image's size.
    TGIFImage part;
    // The only frame covers just (2,2) to (3,3) of the 4x4 screen, yet the bitmap is 4x4 with that
    // frame's colour in the corner.
    buildAnimation(part, 4, 4, {at(2, 2, 2, 2, Blue)});
    const QImage stretched = part.GetBitmap();
    EXPECT_EQ(stretched.size(), QSize(4, 4));
    EXPECT_EQ(stretched.pixel(3, 3) | 0xFF000000u, rgbOf(Blue));

    // A change of the frames makes a new one.
    part.Add(new TGIFSubImage(&part));
    // Adding a frame drops the kept bitmap, so a fresh one with a new cache key is made.
    EXPECT_NE(part.GetBitmap().cacheKey(), stretched.cacheKey());
}

TEST(GIFImage, StillDrawing)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
        int shownFrame;
        TRect rect;
        QPoint probe;
        QRgb expected;
    } cases[] = {
        {"first frame stretched", GIFDefaultDrawOptions & ~gdAnimate, -1, TRect{0, 0, 8, 8}, {7, 7}, rgbOf(Red)},
        {"shown frame", GIFDefaultDrawOptions & ~gdAnimate, 1, TRect{0, 0, 8, 8}, {7, 7}, rgbOf(Blue)},
        {"shown frame out of range: the first", GIFDefaultDrawOptions & ~gdAnimate, 5, TRect{0, 0, 8, 8}, {1, 1},
         rgbOf(Red)},
        {"tiled at natural size", gdTile, -1, TRect{0, 0, 8, 8}, {5, 5}, rgbOf(Red)},
        {"transparent pixels keep the canvas", gdTransparent, 2, TRect{0, 0, 8, 8}, {1, 1}, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases) {
        TGIFImage image;
        FramePlan clear = at(0, 0, 4, 4, Green);
        clear.transparent = Green;
        buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Red), at(0, 0, 4, 4, Blue), clear});
        image.DrawFlags = std::uint16_t(c.flags);
        image.ShownFrame = c.shownFrame;
        TCanvas canvas(8, 8);
        image.Draw(canvas, c.rect);
        EXPECT_EQ(pixel(canvas, c.probe.x(), c.probe.y()), c.expected) << c.name;
        // With gdAnimate cleared, drawing is done at once and leaves no painter behind.
        EXPECT_EQ(image.Painters().Count(), 0) << c.name;
        EXPECT_EQ(image.CurrentPainter, nullptr) << c.name;
    }
}

// A single frame is drawn synchronously even with the default options, which include animation, so
// no painter events are logged.
TEST(GIFImage, OneFrameImageNeverMakesAPainter)
{
    TGIFImage image;
    EventLog log;
    log.attach(image, nullptr);
    buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Green)});
    TCanvas canvas(4, 4);
    image.Draw(canvas, TRect{0, 0, 4, 4});
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(pixel(canvas, 0, 0), rgbOf(Green));
    TGIFPainter* ref = nullptr;
    // Paint of a one-frame image runs synchronously, once.
    EXPECT_EQ(image.Paint(ref, canvas, GIFDefaultDrawOptions, TRect{0, 0, 4, 4}), nullptr);
    EXPECT_EQ(log.painted, std::vector<int>{0});
    // A rectangle of width 0 is not painted: the painted count stays at one.
    EXPECT_EQ(image.Paint(ref, canvas, GIFDefaultDrawOptions, TRect{0, 0, 0, 4}), nullptr);
    EXPECT_EQ(log.painted.size(), 1u);
}

// Each case draws an animated image twice at the same place, then at a new rectangle, then stops
// all drawing.
TEST(GIFImage, AnimatedDrawStartsOnePainterPerCanvasAndRectangle)
{
    struct Case {
        const char* name;
        std::uint16_t flags;
    } cases[] = {
        {"buffered", GIFDefaultDrawOptions},
        {"direct", GIFDefaultDrawOptions | gdDirect},
    };
    for (const Case& c : cases) {
        auto clock = std::make_shared<ManualPainterClock>();
        TGIFImage image;
        image.SetClock(clock);
        EventLog log;
        log.attach(image, clock.get());
        buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Red), at(0, 0, 4, 4, Blue)});
        image.DrawFlags = c.flags;
        TCanvas canvas(8, 8);
        image.Draw(canvas, TRect{0, 0, 8, 8});
        // The painter runs on its own thread, so the test polls. It waits until the painter has
        // drawn the first frame and is blocked on the manual clock for the frame delay.
        ASSERT_TRUE(testsupport::waitUntil([&] { return log.painted.size() == 1u; })) << c.name;
        ASSERT_TRUE(testsupport::waitUntil([&] { return clock->Waiting() == 1; })) << c.name;
        EXPECT_EQ(pixel(canvas, 7, 7), rgbOf(Red)) << c.name;
        // Drawing again on the same canvas and rectangle must reuse the running painter, not start
        // another.
        image.Draw(canvas, TRect{0, 0, 8, 8});
        EXPECT_EQ(log.count("start"), 1) << c.name;
        EXPECT_EQ(image.Painters().Count(), 1) << c.name;

        // A new rectangle replaces the painter.
        image.Draw(canvas, TRect{0, 0, 4, 4});
        // In direct mode a new rectangle starts a second painter. In buffered mode the existing
        // painter keeps filling the buffer, so the start count stays at one.
        const int starts = (c.flags & gdDirect) ? 2 : 1;
        EXPECT_TRUE(testsupport::waitUntil([&] { return log.painted.size() == std::size_t(starts); })) << c.name;
        EXPECT_EQ(log.count("start"), starts) << c.name;
        // StopDraw ends every painter and also drops the cached bitmap.
        image.StopDraw();
        EXPECT_EQ(image.Painters().Count(), 0) << c.name;
        EXPECT_EQ(image.CurrentPainter, nullptr) << c.name;
        EXPECT_EQ(image.CachedBitmap(), nullptr) << c.name;
    }
}

TEST(GIFImage, BufferedAnimationFillsTheCachedBitmap)
{
    auto clock = std::make_shared<ManualPainterClock>();
    TGIFImage image;
    image.SetClock(clock);
    int changes = 0;
    image.OnChange = [&](const void*) { ++changes; };
    buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Red), at(0, 0, 4, 4, Blue)});
    TCanvas canvas(4, 4);
    image.Draw(canvas, TRect{0, 0, 4, 4});
    // In buffered mode Draw leaves the first frame, red, in the cached bitmap.
    ASSERT_NE(image.CachedBitmap(), nullptr);
    EXPECT_EQ(pixel(*image.CachedBitmap(), 0, 0), rgbOf(Red));
    ASSERT_TRUE(testsupport::waitUntil([&] { return clock->Waiting() == 1; }));
    const int before = changes;
    // Moving the manual clock on releases the painter waiting on the first frame's delay.
    clock->Advance(120);
    // The second frame reaches the buffer; the image tells its owner, who draws again.
    ASSERT_TRUE(testsupport::waitUntil([&] { return pixel(*image.CachedBitmap(), 0, 0) == rgbOf(Blue); }));
    EXPECT_GT(changes, before);
    image.Draw(canvas, TRect{0, 0, 4, 4});
    EXPECT_EQ(pixel(canvas, 0, 0), rgbOf(Blue));
}

// Destroying the image must end both a painter started by Draw and one created by Paint, and clear
// the caller's painter reference.
TEST(GIFImage, DestroyingTheImageEndsItsPainters)
{
    auto clock = std::make_shared<ManualPainterClock>();
    TCanvas canvas(4, 4);
    auto image = std::make_unique<TGIFImage>();
    image->SetClock(clock);
    buildAnimation(*image, 4, 4, {FramePlan{}, FramePlan{}});
    image->DrawFlags |= gdDirect;
    image->Draw(canvas, TRect{0, 0, 4, 4});
    TGIFPainter* other = nullptr;
    image->Paint(other, canvas, GIFDefaultDrawOptions, TRect{0, 0, 2, 2}); // never started
    EXPECT_EQ(image->Painters().Count(), 2);
    image.reset();
    // The reference given to Paint is reset to null when the image goes away.
    EXPECT_EQ(other, nullptr);
}

// The only frame spans (1,1) to (4,3), so the screen must stay at least 4 wide and 3 high. 70000
// is refused as a size the image will not take. Refused sizes change nothing and fire no OnChange.
TEST(GIFImage, ScreenSize)
{
    TGIFImage image;
    buildAnimation(image, 4, 4, {at(1, 1, 3, 2, Red)});
    int changes = 0;
    image.OnChange = [&](const void*) { ++changes; };
    EXPECT_EQ(errorOf([&] { image.SetWidth(3); }), "Image width too small for contained frames");
    EXPECT_EQ(errorOf([&] { image.SetHeight(2); }), "Image height too small for contained frames");
    EXPECT_EQ(errorOf([&] { image.SetWidth(70000); }), "Invalid image dimensions");
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 4);
    EXPECT_EQ(changes, 0);
    image.GetBitmap();
    // Setting the current width is not a change: no notification, and the cached bitmap survives.
    image.SetWidth(4);
    EXPECT_EQ(changes, 0);
    EXPECT_NE(image.CachedBitmap(), nullptr);
    image.SetWidth(9);
    image.SetHeight(3);
    EXPECT_EQ(image.Width(), 9);
    EXPECT_EQ(image.Height(), 3);
    // Each real resize notifies once and drops the cached bitmap.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(image.CachedBitmap(), nullptr);
}

// A 1x1 frame of colour index 1 at the given place.
GifBuilder& frame1x1(GifBuilder& b, int left, int top)
{
    // A single pixel 1 between clear code 4 and end code 5, all in 3 bits, since the code table
    // never reaches 8 entries.
    return b.descriptor(left, top, 1, 1).data(2, packCodes({{4, 3}, {1, 3}, {5, 3}}));
}

// A logical screen far larger than its frames is cut to the frames' extent, with a warning. A 1x1
// frame at (0,0) gives 1x1; a 2x2 frame at (10,20) gives 12x22; 4096x4096 is within the bound and
// kept. Frames at (0,0) and (39999,39999) would need 40000x40000, so the load fails and keeps no
// frames. After a read error the frame at (3,4) still bounds the screen to 4x5.
TEST(GIFImage, LogicalScreenFarLargerThanItsFramesIsBounded)
{
    const std::string cut = "Logical Screen cut to its frames";
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
        int frames, width, height;
        std::vector<std::string> warnings;
    } cases[] = {
        {"huge screen, one pixel at the origin", frame1x1(GifBuilder().header(30000, 30000, 2), 0, 0).trailer().bytes,
         "", 1, 1, 1, {cut}},
        {"huge screen, a frame inside it", frame2x2(GifBuilder().header(30000, 30000, 2), 10, 20).trailer().bytes, "",
         1, 12, 22, {cut}},
        {"large screen within the bound is kept", frame1x1(GifBuilder().header(4096, 4096, 2), 0, 0).trailer().bytes,
         "", 1, 4096, 4096, {}},
        {"frames too far apart for any bounded screen",
         frame1x1(frame1x1(GifBuilder().header(40000, 40000, 2), 0, 0), 39999, 39999).trailer().bytes,
         "Invalid image dimensions", 0, 0, 0, {}},
        {"read error: the frames kept have a bounded screen",
         frame1x1(GifBuilder().header(30000, 30000, 2), 3, 4).raw({0x2C, 0, 0}).bytes, "Premature end of data", 1, 4,
         5, {cut}},
    };
    for (const Case& c : cases) {
        RecordingImage image;
        TMemoryStream stream(c.bytes);
        EXPECT_EQ(errorOf([&] { image.LoadFromStream(stream); }), c.error) << c.name;
        ASSERT_EQ(image.Width(), c.width) << c.name;
        ASSERT_EQ(image.Height(), c.height) << c.name;
        EXPECT_EQ(image.Frames().Count(), c.frames) << c.name;
        EXPECT_EQ(image.warnings, c.warnings) << c.name;
        // Bitmaps are built only for small screens, so the 4096x4096 case is checked for size
        // alone.
        if (c.frames > 0 && c.width * c.height <= 64 * 64) {
            // The image as one bitmap is the bounded screen, with the frame on it.
            const QImage bitmap = image.GetBitmap();
            EXPECT_EQ(bitmap.size(), QSize(c.width, c.height)) << c.name;
            const TGIFSubImage* frame = image.Frames().Items(0);
            // Colour index 1 of GifBuilder::colors is (1*40, 255-40, 1*10) = (40, 215, 10).
            EXPECT_EQ(bitmap.pixel(frame->Left(), frame->Top()) | 0xFF000000u, qRgb(40, 215, 10)) << c.name;
        }
    }
}

TEST(GIFImage, BufferedAnimationOfAHugeScreenHasABoundedBuffer)
{
    GifBuilder b;
    b.header(30000, 30000, 2);
    frame2x2(b, 1, 1);
    frame2x2(b, 0, 0);
    b.trailer();
    TGIFImage image;
    image.SetClock(std::make_shared<ManualPainterClock>());
    load(image, b.bytes);
    TCanvas canvas(8, 8);
    image.Draw(canvas, TRect{0, 0, 8, 8});
    ASSERT_NE(image.CachedBitmap(), nullptr);
    // The frames at (1,1) and (0,0), each 2x2, bound the 30000x30000 screen to 3x3. The buffer
    // takes that size, not the header's.
    EXPECT_EQ(image.CachedBitmap()->Surface().size(), QSize(3, 3));
    // The first frame, stretched from the 3x3 screen over the 8x8 rectangle: its last pixel
    // (colour 0) in the corner.
    EXPECT_EQ(pixel(canvas, 7, 7), qRgb(0, 255, 0));
    image.StopDraw();
}

TEST(GIFImage, ScreenCannotGrowPastItsBound)
{
    TGIFImage image;
    buildAnimation(image, 4, 4, {at(0, 0, 4, 4, Red)});
    // 1000 is within the bound, so growing the height succeeds.
    EXPECT_EQ(errorOf([&] { image.SetHeight(1000); }), "");
    EXPECT_EQ(errorOf([&] { image.SetWidth(40000); }), "Invalid image dimensions");
    EXPECT_EQ(image.Width(), 4);
    TGIFSubImage* frame = image.Frames().Items(0);
    // A frame moved past the bound is refused, and neither the frame nor the screen changes.
    EXPECT_EQ(errorOf([&] { frame->SetBounds(40000, 0, 4, 4); }), "Invalid image dimensions");
    EXPECT_EQ(frame->Left(), 0);
    EXPECT_EQ(image.Width(), 4);
    // A header changed by hand past the bound is refused rather than allocated.
    image.Header().SetWidth(30000);
    image.Header().SetHeight(30000);
    EXPECT_EQ(errorOf([&] { image.GetBitmap(); }), "Invalid image dimensions");
}

// A frame with no global or local colour table gives no palette. A frame with one gives a 4-entry
// palette, built once and returned again.
TEST(GIFImage, Palette)
{
    // Without any colour table the palette cannot be had.
    TGIFImage bare;
    bare.DrawFlags = 0;
    bare.Add(new TGIFSubImage(&bare));
    EXPECT_EQ(errorOf([&] { bare.GetPalette(); }), "No global or local color table defined");

    TGIFImage image;
    image.DrawFlags = 0;
    buildAnimation(image, 4, 4, {at(0, 0, 2, 2, Red)});
    const HPALETTE palette = image.GetPalette();
    ASSERT_TRUE(palette);
    ASSERT_EQ(palette->size(), 4u);
    EXPECT_EQ((*palette)[1].peRed, 255);
    EXPECT_EQ(image.GetPalette(), palette); // kept

    // A full-size first frame's bitmap lends its palette; setting another one drops the bitmap.
    TGIFImage full;
    full.DrawFlags = 0;
    buildAnimation(full, 2, 2, {at(0, 0, 2, 2, Red)});
    full.GetBitmap();
    int changes = 0;
    full.OnChange = [&](const void*) { ++changes; };
    // Setting a palette drops the cached bitmap, marks the palette modified and notifies once.
    full.SetPalette(MakePaletteHandle(TPalette{{1, 2, 3, 0}}));
    EXPECT_EQ(full.CachedBitmap(), nullptr);
    EXPECT_TRUE(full.PaletteModified);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ((*full.GetPalette())[0].peBlue, 3);
}

// Assign copies the frames, draw flags, shown frame, back colour and OnPaintEnd. SpeedPercent is
// not copied, so the copy keeps 100 although the source has 300. The copy's own warning and
// progress handlers are cleared.
TEST(GIFImage, AssignFromAnotherImage)
{
    RecordingImage source;
    buildAnimation(source, 6, 5, {at(0, 0, 6, 5, Red), at(2, 1, 2, 2, Blue)});
    source.DrawFlags = gdTile;
    source.ShownFrame = 1;
    source.BackColor = 0x010203;
    source.SpeedPercent = 300;
    source.OnPaintEnd = [](TGIFPainter*) {};

    TGIFImage copy;
    copy.OnWarning = [](const void*, std::uint8_t, const std::string&) {};
    copy.OnProgress = [](const void*, TProgressStage, int, bool, const std::string&) {};
    copy.Assign(&source);
    // The source's progress handler heard the copy.
    EXPECT_EQ(source.progress, (std::vector<std::string>{"Copying... start 0", "Copying... end 100"}));
    EXPECT_EQ(save(copy), save(source));
    EXPECT_EQ(copy.DrawFlags, gdTile);
    EXPECT_EQ(copy.ShownFrame, 1);
    EXPECT_EQ(copy.BackColor, 0x010203u);
    EXPECT_EQ(copy.SpeedPercent, 100);
    EXPECT_TRUE(bool(copy.OnPaintEnd));
    EXPECT_FALSE(bool(copy.OnWarning));
    EXPECT_FALSE(bool(copy.OnProgress));

    // Assigning from a null image empties the copy and zeroes its size.
    copy.Assign(static_cast<const TGIFImage*>(nullptr));
    EXPECT_TRUE(copy.Empty());
    EXPECT_EQ(copy.Width(), 0);
}

TEST(GIFImage, AssignAndAddPictures)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    TGIFImage image;
    // A QImage becomes a one-frame image of its own size.
    image.Assign(picture);
    ASSERT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.GetBitmap().pixel(2, 1) | 0xFF000000u, qRgb(0, 0, 255));
    // Add of a picture returns the new frame's index, here 1.
    EXPECT_EQ(image.Add(picture), 1);
    EXPECT_EQ(errorOf([&] { image.Add(static_cast<TGIFSubImage*>(nullptr)); }),
              "Object type not supported for operation");
    QImage out;
    image.AssignTo(out);
    EXPECT_EQ(out.size(), QSize(3, 2));
    // Equals is true for the image itself and false for an empty image.
    EXPECT_TRUE(image.Equals(&image));
    TGIFImage other;
    EXPECT_FALSE(image.Equals(&other));
}
