/*
 * Tests the GIF decoder TGif and the image TViewerGIFImage built on it. Valid files come from
 * testgif::Encode; malformed or unusual ones, which an encoder would not write, are assembled by
 * hand from handMade, imageBlock and packCodes. decodeError turns a thrown
 * EInvalidGraphicOperation into the decoder's LastErrorCode, so error cases compare numbers and
 * texts. The image keeps all frames composed side by side in one strip bitmap with an optional
 * mask, which stripPixel and stripMaskTransparent read cell by cell. Animation is stepped with a
 * manual clock, so frame timing is exact.
 */
#include <gtest/gtest.h>

#include <QPainter>

#include "gif_test_files.h"
#include "html/gif/viewer_gif_decoder.h"
#include "html/gif/viewer_gif_image.h"
#include "html/utils/transparency.h"

using namespace html;

namespace {

// Most tests index this table: 0 red, 1 green, 2 blue, 3 white, which is what the expected strip
// and canvas colours rely on.
const std::vector<std::uint32_t> kFourColors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

// A frame at left,top whose w * h pixels all hold one palette index; delay, disposal and
// transparency keep the testgif::Frame defaults unless a test sets them.
testgif::Frame solid(int left, int top, int w, int h, std::uint8_t index)
{
    testgif::Frame f;
    f.left = left;
    f.top = top;
    f.width = w;
    f.height = h;
    f.pixels.assign(std::size_t(w * h), index);
    return f;
}

// Packs LZW codes least significant bit first, growing the code size as a decoder does.
std::string packCodes(const std::vector<int>& codes, int minSize = 2)
{
    // With the default minSize 2, the clear code is 4, the end code 5 and the first free table
    // entry 6; codes start 3 bits wide.
    const int clear = 1 << minSize;
    int size = minSize + 1;
    int next = clear + 2;
    bool first = true;
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (int c : codes) {
        // Each code goes in above the bits still pending, so codes are laid out least significant
        // bit first; fewer than 8 bits remain after each flush, so a 12-bit code still fits in 32
        // bits.
        buffer |= std::uint32_t(c) << bits;
        bits += size;
        while (bits >= 8) {
            out += char(buffer & 0xFF);
            buffer >>= 8;
            bits -= 8;
        }
        // A clear resets the width and the free entry, and marks that the next code adds no entry,
        // as a decoder does.
        if (c == clear) {
            size = minSize + 1;
            next = clear + 2;
            first = true;
        } else if (c != clear + 1) {
            // From the second code after a clear, each code adds one entry; the width grows once
            // the next free entry reaches 1 << size, after that code is written. Example with
            // minSize 2: clear, then 1, 1, 1: the first 1 adds nothing, the second makes next 7,
            // the third makes it 8, so later codes are 4 bits wide.
            if (first)
                first = false;
            else if (next < 4096 && ++next >= (1 << size) && size < 12)
                ++size;
        }
    }
    // A last partial byte is written with its unused high bits zero.
    if (bits)
        out += char(buffer & 0xFF);
    return out;
}

// A hand-made GIF: header, 4x4 screen with a two-entry global table, then body.
std::string handMade(const std::string& body, const std::string& signature = "GIF89a", bool globalTable = true,
                     int w = 4, int h = 4)
{
    // Width and height are written as little-endian 16-bit values after the 6-byte signature.
    std::string s = signature;
    s += char(w & 0xFF);
    s += char(w >> 8);
    s += char(h & 0xFF);
    s += char(h >> 8);
    // Flag 0x80 marks a global table with size field 0, which under the GIF format means 2
    // entries; background index and aspect byte follow as zeros.
    s += char(globalTable ? 0x80 : 0x00); // global table of 2 entries
    s += std::string("\x00\x00", 2);
    if (globalTable)
        s += std::string("\x00\x00\x00\xFF\xFF\xFF", 6);
    return s + body;
}

// Image descriptor at 0,0 of w x h (no local table) followed by LZW data (min size 2).
std::string imageBlock(int w, int h, const std::string& lzw, int minSize = 2, int left = 0)
{
    // ',' starts an image descriptor. Only one byte of the left position is set, so left must stay
    // below 256; top is zero and the packed byte 0 means no local table and no interlace.
    std::string s = ",";
    s += char(left);
    s += std::string("\x00\x00\x00", 3);
    s += char(w & 0xFF);
    s += char(w >> 8);
    s += char(h & 0xFF);
    s += char(h >> 8);
    s += char(0);
    s += char(minSize);
    // The LZW bytes go out in sub-blocks of at most 255 bytes, each led by its length, and a
    // zero-length block ends the data.
    for (std::size_t i = 0; i < lzw.size(); i += 255) {
        const std::string part = lzw.substr(i, 255);
        s += char(part.size());
        s += part;
    }
    s += char(0);
    return s;
}

// Returns 0 when loading succeeds, otherwise the LastErrorCode the decoder set before throwing;
// message, when given, receives the exception text.
int decodeError(const std::string& bytes, std::string* message = nullptr)
{
    TGif gif;
    try {
        gif.LoadFromStream(bytes);
    } catch (const EInvalidGraphicOperation& e) {
        if (message)
            *message = e.what();
        return gif.LastErrorCode;
    }
    return 0;
}

QRgb stripPixel(const TViewerGIFImage& img, int frame, int x, int y)
{
    // Frame n (counted from 1) starts at column (n - 1) * Width of the strip: with Width 4, frame
    // 3, x 1 is column 9. The alpha byte is masked off.
    return img.Strip().Bitmap.pixel((frame - 1) * img.Width() + x, y) & 0xFFFFFF;
}

bool stripMaskTransparent(const TViewerGIFImage& img, int frame, int x, int y)
{
    return MaskIsTransparent(img.Strip().Mask, (frame - 1) * img.Width() + x, y);
}

} // namespace

// Each size, colour count and interlace setting is encoded, then decoded by both the oracle and
// TGif; the pixels must match the oracle and the original pattern.
TEST(ViewerGifDecoder, PixelsMatchGiflib)
{
    struct Case {
        int w, h, colors;
        bool interlace;
    };
    const Case cases[] = {{1, 1, 2, false}, {3, 200, 4, false}, {100, 100, 256, false}, {257, 61, 16, false},
                          {37, 1, 2, true},  {5, 2, 4, true},    {9, 9, 8, true},      {64, 123, 256, true}};
    int seed = 1;
    for (const Case& c : cases) {
        testgif::File file;
        file.width = c.w;
        file.height = c.h;
        for (int i = 0; i < c.colors; ++i)
            file.globalColors.push_back(std::uint32_t(i * 0x010203));
        // The seed changes per case, so each case decodes a different pattern.
        auto frame = testgif::Pattern(0, 0, c.w, c.h, c.colors, seed++);
        frame.interlace = c.interlace;
        file.frames.push_back(frame);
        const std::string bytes = testgif::Encode(file);
        testgif::Decoded oracle;
        ASSERT_TRUE(testgif::Decode(bytes, oracle));
        TGif gif;
        gif.LoadFromStream(bytes);
        ASSERT_EQ(gif.ImageCount(), 1);
        EXPECT_EQ(gif.Image(0).Pixels, oracle.frames[0].pixels) << c.w << "x" << c.h << " interlace " << c.interlace;
        EXPECT_EQ(gif.Image(0).Pixels, frame.pixels);
    }
}

// A zero delay reads back as 1, disposal defaults to 0 and a frame with no transparency reports
// index -1. An index past the last frame throws with code 15.
TEST(ViewerGifDecoder, FrameQueries)
{
    testgif::File file;
    file.width = 10;
    file.height = 8;
    file.globalColors = kFourColors;
    auto a = solid(0, 0, 10, 8, 0);
    a.delay = 0;
    a.disposal = 2;
    a.transparent = 3;
    auto b = solid(2, 3, 4, 2, 1);
    b.delay = 25;
    file.frames = {a, b, solid(1, 1, 1, 1, 2)};
    TGif gif;
    gif.LoadFromStream(testgif::Encode(file));
    ASSERT_EQ(gif.ImageCount(), 3);
    EXPECT_EQ(gif.ScreenWidth(), 10);
    EXPECT_EQ(gif.ScreenHeight(), 8);
    EXPECT_EQ(gif.ImageDelay(0), 1);
    EXPECT_EQ(gif.ImageDelay(1), 25);
    EXPECT_EQ(gif.ImageDelay(2), 1);
    EXPECT_EQ(gif.ImageDisposal(0), 2);
    EXPECT_EQ(gif.ImageDisposal(2), 0);
    EXPECT_EQ(gif.TransparentIndex(0), 3);
    EXPECT_EQ(gif.TransparentIndex(1), -1);
    EXPECT_TRUE(gif.IsTransparent());
    EXPECT_EQ(gif.ImageLeft(1), 2);
    EXPECT_EQ(gif.ImageTop(1), 3);
    EXPECT_EQ(gif.ImageWidth(1), 4);
    EXPECT_EQ(gif.ImageHeight(1), 2);
    EXPECT_EQ(gif.LoopCount(), -1);
    try {
        gif.ImageLeft(3);
        ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "TGif: Value Out Of Range");
        EXPECT_EQ(gif.LastErrorCode, 15);
    }
}

TEST(ViewerGifDecoder, LowerCaseSignatureAndMissingTrailerLoad)
{
    testgif::File file;
    file.width = 4;
    file.height = 4;
    file.globalColors = kFourColors;
    file.frames = {solid(0, 0, 4, 4, 1), solid(0, 0, 4, 4, 2)};
    std::string bytes = testgif::Encode(file);
    // The signature is the first 6 bytes; the trailer byte is dropped after checking it is the
    // last one.
    bytes.replace(0, 6, "gif89a");
    ASSERT_EQ(bytes.back(), ';');
    bytes.pop_back();
    TGif gif;
    gif.LoadFromStream(bytes);
    EXPECT_EQ(gif.ImageCount(), 2);
}

// The frame is 2 x 9 on a 4 x 4 screen, so its height is cut to 4 and 2 x 4 = 8 pixels remain; the
// eight codes of 1 after the clear are exactly those pixels.
TEST(ViewerGifDecoder, FrameTallerThanScreenIsCut)
{
    // Hand-made, as encoders refuse such frames: a 2 x 9 frame on a 4 x 4 screen.
    const std::string lzw = packCodes({4, 1, 1, 1, 1, 1, 1, 1, 1, 5});
    TGif gif;
    gif.LoadFromStream(handMade(imageBlock(2, 9, lzw)));
    EXPECT_EQ(gif.ImageHeight(0), 4);
    EXPECT_EQ(gif.Image(0).PixelCount, 8);
}

// A label, the bytes to load and the LastErrorCode they must raise.
struct ErrorCase {
    const char* name;
    std::string bytes;
    int code;
};

TEST(ViewerGifDecoder, ErrorCodes)
{
    const std::string pixel = packCodes({4, 1, 5});
    const std::string okImage = imageBlock(1, 1, pixel);
    // An empty stream fails at the signature (code 1). With minSize 2, "code above next free"
    // sends 7 right after the first pixel, while the next free entry is still 6; "end right after
    // clear" gives no pixel at all.
    const ErrorCase cases[] = {
        {"signature", handMade(okImage, "GIF90a"), 1},
        {"no colour table", handMade(okImage, "GIF89a", false), 2},
        {"operation code", handMade(okImage + "X"), 4},
        {"graphic control size", handMade(std::string("!\xF9\x05\x00\x00\x00\x00\x00\x00", 9) + okImage), 5},
        {"plain text size", handMade(std::string("!\x01\x05", 3) + okImage), 5},
        {"terminator", handMade(std::string("!\xF9\x04\x00\x00\x00\x00\x07", 8) + okImage), 7},
        {"short sub-block", handMade(std::string("!\xFE\x09" "abc", 6)), 24},
        {"short image data", handMade(std::string(",\0\0\0\0\1\0\1\0\0\2\x09" "ab", 14)), 24},
        {"no image", handMade(";"), 18},
        {"empty", std::string(), 1},
        {"zero width", handMade(imageBlock(0, 3, pixel)), 26},
        {"code size", handMade(imageBlock(1, 1, pixel, 12)), 12},
        {"end right after clear", handMade(imageBlock(1, 1, packCodes({4, 4, 5}))), 13},
        {"code above next free", handMade(imageBlock(2, 2, packCodes({4, 1, 7, 5}))), 13},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_EQ(decodeError(c.bytes, &message), c.code) << c.name;
        // The message must be "TGif: " plus GifErrorText of the same code, so the codes and the
        // text table stay in step.
        EXPECT_EQ(message, "TGif: " + std::string(GifErrorText(c.code))) << c.name;
    }
}

TEST(ViewerGifDecoder, UnknownExtensionMessage)
{
    std::string message;
    // An unknown extension label is reported with code 6 and the label in four hex digits.
    EXPECT_EQ(decodeError(handMade(std::string("!\x02\x00", 3)), &message), 6);
    EXPECT_EQ(message, "TGif: unknown extension: 0002");
}

TEST(ViewerGifDecoder, ErrorTexts)
{
    EXPECT_EQ(GifErrorText(0), "no error");
    EXPECT_EQ(GifErrorText(25), "Animated GIF too large");
    EXPECT_EQ(GifErrorText(27), "next message");
}

TEST(ViewerGifDecoder, OversizedFramesAreRefusedBeforeAllocating)
{
    const std::string pixel = imageBlock(1, 1, packCodes({4, 1, 5}));
    // The strip of a 65535 x 65535 screen is too large.
    EXPECT_EQ(decodeError(handMade(pixel, "GIF89a", true, 65535, 65535)), 25);
    // A frame of 65535 x 4000 pixels is refused before its buffer is made.
    EXPECT_EQ(decodeError(handMade(imageBlock(65535, 4000, packCodes({4, 1, 5})), "GIF89a", true, 4000, 4000)), 25);
    // Frames pile up: 17 frames of a 2000 x 2000 screen need a strip beyond the limit.
    std::string body;
    // Twenty copies of the same 1 x 1 image block, each a frame of its own on the 2000 x 2000
    // screen.
    for (int i = 0; i < 20; ++i)
        body += pixel;
    EXPECT_EQ(decodeError(handMade(body, "GIF89a", true, 2000, 2000)), 25);
}

TEST(ViewerGifDecoder, StripSizeLimitWithMask)
{
    // 4000 x 4000 with transparency: 48 MB per frame; three frames pass 100 MB.
    testgif::File file;
    file.width = 4000;
    file.height = 4000;
    file.globalColors = kFourColors;
    auto f = solid(0, 0, 1, 1, 1);
    f.transparent = 0;
    file.frames = {f, f, f};
    TGif gif;
    // Loading itself succeeds here; the limit is hit when the strip and its mask are built.
    gif.LoadFromStream(testgif::Encode(file));
    QImage mask;
    try {
        gif.BuildStripBitmap(mask);
        ADD_FAILURE();
    } catch (const EInvalidGraphicOperation& e) {
        EXPECT_STREQ(e.what(), "TGif: Animated GIF too large");
    }
}

// One opaque frame: single is set, no animation, one play, and no mask image.
TEST(ViewerGifImage, SingleFrame)
{
    testgif::File file;
    file.width = 3;
    file.height = 2;
    file.globalColors = kFourColors;
    file.frames = {solid(0, 0, 3, 2, 2)};
    bool single = false;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    EXPECT_TRUE(single);
    EXPECT_FALSE(img->Animated());
    EXPECT_EQ(img->PlayCount(), 1);
    EXPECT_EQ(img->FrameCount(), 1);
    EXPECT_FALSE(img->HasTransparency());
    EXPECT_EQ(img->GetMaskImage(), nullptr);
    const QImage& bmp = img->GetBitmap();
    EXPECT_EQ(bmp.size(), QSize(3, 2));
    // Index 2 fills the frame, so the bottom-right pixel is blue.
    EXPECT_EQ(bmp.pixel(2, 1) & 0xFFFFFF, 0x0000FFu);
}

TEST(ViewerGifImage, BadStreamGivesNothing)
{
    bool single = false;
    // A stream that is not a valid GIF gives no image and still sets single.
    EXPECT_EQ(LoadGifFromStream(single, "GIF89a garbage"), nullptr);
    EXPECT_TRUE(single);
    EXPECT_EQ(LoadGifFromFile("/nonexistent/x.gif", single), nullptr);
}

TEST(ViewerGifImage, PlayCountFromLoopCount)
{
    // PlayCount from the file's loop count: -1 gives 1, 0 gives 0, 2 gives 3.
    for (auto [loops, expected] : {std::pair{-1, 1}, {0, 0}, {2, 3}}) {
        testgif::File file;
        file.width = 2;
        file.height = 2;
        file.globalColors = kFourColors;
        file.loopCount = loops;
        file.frames = {solid(0, 0, 2, 2, 0), solid(0, 0, 2, 2, 1)};
        bool single = true;
        auto img = LoadGifFromStream(single, testgif::Encode(file));
        ASSERT_TRUE(img);
        EXPECT_FALSE(single);
        EXPECT_TRUE(img->Animated());
        EXPECT_EQ(img->PlayCount(), expected) << loops;
        EXPECT_EQ(img->DisposalState(), 2);
    }
}

// Frame delays come back in milliseconds with a floor of 30: delays 0 and 1 (0 and 10 ms) become
// 30, 5 becomes 50, and a delay of -1 in the test file also becomes 30.
TEST(ViewerGifImage, FrameDelaysHaveAFloor)
{
    testgif::File file;
    file.width = 2;
    file.height = 2;
    file.globalColors = kFourColors;
    for (int d : {0, 1, 5, -1}) {
        auto f = solid(0, 0, 2, 2, 0);
        f.delay = d;
        file.frames.push_back(f);
    }
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    ASSERT_EQ(img->Frames().size(), 4u);
    EXPECT_EQ(img->Frames()[0].frDelay, 30);
    EXPECT_EQ(img->Frames()[1].frDelay, 30);
    EXPECT_EQ(img->Frames()[2].frDelay, 50);
    EXPECT_EQ(img->Frames()[3].frDelay, 30);
}

TEST(ViewerGifImage, TransparencyAndDisposalInTheStrip)
{
    // Frame 1: left column transparent (index 3), rest red. Frame 2: a green pixel at (2,0),
    // transparent elsewhere; disposal 2. Frame 3: one blue pixel at (3,3).
    testgif::File file;
    file.width = 4;
    file.height = 4;
    file.globalColors = kFourColors;
    auto f1 = solid(0, 0, 4, 4, 0);
    for (int y = 0; y < 4; ++y)
        f1.pixels[std::size_t(y * 4)] = 3;
    f1.transparent = 3;
    // Frame 2 covers 2 x 2 at x 1; pixels[1] is its second column of row 0, so the green pixel
    // sits at screen (2, 0).
    auto f2 = solid(1, 0, 2, 2, 3);
    f2.pixels[1] = 1;
    f2.transparent = 3;
    f2.disposal = 2;
    auto f3 = solid(3, 3, 1, 1, 2);
    file.frames = {f1, f2, f3};
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    ASSERT_TRUE(img->HasTransparency());
    ASSERT_TRUE(img->Strip().Transparent);
    // First frame: transparent pixels black in the strip, white in the mask.
    EXPECT_EQ(stripPixel(*img, 1, 0, 0), 0x000000u);
    EXPECT_TRUE(stripMaskTransparent(*img, 1, 0, 2));
    EXPECT_EQ(stripPixel(*img, 1, 1, 1), 0xFF0000u);
    EXPECT_FALSE(stripMaskTransparent(*img, 1, 1, 1));
    // Second frame over the first: its transparent pixel shows the composed first frame.
    EXPECT_EQ(stripPixel(*img, 2, 1, 0), 0xFF0000u);
    EXPECT_FALSE(stripMaskTransparent(*img, 2, 1, 0));
    EXPECT_EQ(stripPixel(*img, 2, 2, 0), 0x00FF00u);
    // (0, 0) of the second cell shows frame 1's transparent column, which frame 2 does not cover,
    // so it stays transparent.
    EXPECT_TRUE(stripMaskTransparent(*img, 2, 0, 0));
    // Disposal 2 of frame 2 makes its rectangle transparent in cell 3's mask only.
    EXPECT_TRUE(stripMaskTransparent(*img, 3, 1, 0));
    EXPECT_TRUE(stripMaskTransparent(*img, 3, 2, 1));
    EXPECT_EQ(stripPixel(*img, 3, 2, 0), 0x00FF00u); // image bytes stay
    // (3, 0) lies outside frame 2's rectangle (columns 1 to 2), so frame 1's opaque red remains
    // there.
    EXPECT_FALSE(stripMaskTransparent(*img, 3, 3, 0));
    EXPECT_EQ(stripPixel(*img, 3, 3, 3), 0x0000FFu);
    // The first frame's bitmap and mask.
    const QImage* mask = img->GetMaskImage();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->size(), QSize(4, 4));
    EXPECT_TRUE(MaskIsTransparent(*mask, 0, 3));
    EXPECT_FALSE(MaskIsTransparent(*mask, 3, 3));
}

TEST(ViewerGifImage, PixelsRightOfTheScreenAreDropped)
{
    // A 3-pixel white row at x = 1 on a 2 x 2 screen: only (1, 0) is painted; nothing spills
    // into the next row or past the strip.
    const std::string frame = imageBlock(3, 1, packCodes({4, 1, 1, 1, 5}), 2, 1);
    bool single;
    auto img = LoadGifFromStream(single, handMade(frame, "GIF89a", true, 2, 2));
    ASSERT_TRUE(img);
    EXPECT_EQ(stripPixel(*img, 1, 1, 0), 0xFFFFFFu);
    // Pixels no frame reached stay black in the strip.
    EXPECT_EQ(stripPixel(*img, 1, 0, 1), 0x000000u);
    EXPECT_EQ(stripPixel(*img, 1, 1, 1), 0x000000u);
}

// Frames are counted from 1: 0 wraps to the last frame (5), 9 past the end wraps to 1, and 3 is
// kept.
TEST(ViewerGifImage, SelectFrameWraps)
{
    testgif::File file;
    file.width = 1;
    file.height = 1;
    file.globalColors = kFourColors;
    for (int i = 0; i < 5; ++i)
        file.frames.push_back(solid(0, 0, 1, 1, std::uint8_t(i % 4)));
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    img->SelectFrame(0);
    EXPECT_EQ(img->CurrentFrame(), 5);
    img->SelectFrame(9);
    EXPECT_EQ(img->CurrentFrame(), 1);
    img->SelectFrame(3);
    EXPECT_EQ(img->CurrentFrame(), 3);
}

TEST(ViewerGifImage, AnimationStepsByTheClockAndStops)
{
    testgif::File file;
    file.width = 1;
    file.height = 1;
    file.globalColors = kFourColors;
    // Loop count 1 gives PlayCount 2; each delay of 10 hundredths is 100 ms.
    file.loopCount = 1; // two passes
    for (int i = 0; i < 3; ++i) {
        auto f = solid(0, 0, 1, 1, std::uint8_t(i));
        f.delay = 10; // 100 ms
        f.disposal = i == 1 ? 1 : 0;
        file.frames.push_back(f);
    }
    // Starting 16 ms before the 32-bit wrap, the steps below cross it, so elapsed time must be
    // measured across the wrap.
    platform::ManualClock clock(0xFFFFFFF0ull); // close to the 32-bit wrap
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file), clock);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->PlayCount(), 2);
    // Before EnableAnimation no time advances a frame.
    EXPECT_FALSE(img->AdvanceFrameIfDue(nullptr)); // not animating yet
    img->EnableAnimation(true);
    EXPECT_EQ(img->FrameTime(), 100);
    clock.advance(99);
    EXPECT_FALSE(img->AdvanceFrameIfDue(nullptr));
    clock.advance(1);
    EXPECT_TRUE(img->AdvanceFrameIfDue(nullptr));
    EXPECT_EQ(img->CurrentFrame(), 2);
    clock.advance(100);
    EXPECT_TRUE(img->AdvanceFrameIfDue(nullptr));
    EXPECT_EQ(img->CurrentFrame(), 3);
    EXPECT_EQ(img->DisposalState(), 1); // the disposal of the frame left
    clock.advance(100);
    EXPECT_TRUE(img->AdvanceFrameIfDue(nullptr)); // second pass begins
    EXPECT_EQ(img->CurrentFrame(), 1);
    EXPECT_EQ(img->PlaysDone(), 2);
    // Two more steps go from frame 1 to 2 and then to 3, the last of the second pass.
    for (int i = 0; i < 2; ++i) {
        clock.advance(100);
        EXPECT_TRUE(img->AdvanceFrameIfDue(nullptr));
    }
    EXPECT_EQ(img->CurrentFrame(), 3);
    clock.advance(100);
    // All passes done: the due step does nothing and animation is off.
    EXPECT_FALSE(img->AdvanceFrameIfDue(nullptr));
    EXPECT_FALSE(img->Animate());
    EXPECT_EQ(img->CurrentFrame(), 3); // a stopped image keeps its frame
}

// The copy shares the strip object and does not take the original's current frame: it starts at
// frame 1 with one play done, and its frames are flagged as copies.
TEST(ViewerGifImage, CopySharesTheStrip)
{
    testgif::File file;
    file.width = 2;
    file.height = 2;
    file.globalColors = kFourColors;
    file.frames = {solid(0, 0, 2, 2, 0), solid(0, 0, 2, 2, 1)};
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    img->SelectFrame(2);
    TViewerGIFImage copy(*img);
    EXPECT_TRUE(copy.SharesStrip());
    EXPECT_EQ(&copy.Strip(), &img->Strip());
    EXPECT_EQ(copy.CurrentFrame(), 1);
    EXPECT_EQ(copy.PlaysDone(), 1);
    EXPECT_EQ(copy.DisposalState(), 2);
    EXPECT_EQ(copy.FrameCount(), 2);
    EXPECT_EQ(copy.Frames()[1].IsCopy, 1);
    img.reset();
    // 4 is two frames of width 2 side by side.
    EXPECT_EQ(copy.Strip().Bitmap.width(), 4); // the strip outlives its first owner
}

// The 2 x 1 first frame is red on the left, transparent on the right, over a yellow canvas.
TEST(ViewerGifImage, DrawShowsTheCurrentFrameThroughTheMask)
{
    testgif::File file;
    file.width = 2;
    file.height = 1;
    file.globalColors = kFourColors;
    auto f1 = solid(0, 0, 2, 1, 0);
    f1.pixels[1] = 3;
    f1.transparent = 3;
    file.frames = {f1, solid(0, 0, 2, 1, 2)};
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(Qt::yellow);
    {
        QPainter p(&canvas);
        // At twice the size, canvas (1, 1) maps to source (0, 0), red, and (3, 1) to source (1,
        // 0), transparent.
        img->Draw(p, 0, 0, 4, 2); // stretched twice
    }
    EXPECT_EQ(img->DrawnRect(), QRect(0, 0, 4, 2));
    EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.pixel(3, 1) & 0xFFFFFF, 0xFFFF00u); // transparent: background shows
    img->SelectFrame(2);
    {
        QPainter p(&canvas);
        // Frame 2 is all index 2, so the pixel drawn at (5, 2) is blue.
        img->Draw(p, 4, 2, 2, 1);
    }
    EXPECT_EQ(canvas.pixel(5, 2) & 0xFFFFFF, 0x0000FFu);
    img->Visible = false;
    canvas.fill(Qt::yellow);
    {
        QPainter p(&canvas);
        // With Visible false nothing is drawn and the canvas stays yellow.
        img->Draw(p, 0, 0, 2, 1);
    }
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0xFFFF00u);
}

TEST(ViewerGifImage, DrawShrinksThroughTheMask)
{
    // 4 x 2: left half red, right half transparent, drawn into 2 x 1.
    testgif::File file;
    file.width = 4;
    file.height = 2;
    file.globalColors = kFourColors;
    auto f = solid(0, 0, 4, 2, 0);
    for (int y = 0; y < 2; ++y)
        f.pixels[std::size_t(y * 4 + 2)] = f.pixels[std::size_t(y * 4 + 3)] = 3;
    f.transparent = 3;
    file.frames = {f};
    bool single;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_TRUE(img);
    QImage canvas(2, 1, QImage::Format_RGB32);
    canvas.fill(Qt::yellow);
    {
        QPainter p(&canvas);
        // Halving 4 x 2 to 2 x 1, canvas pixel 0 comes from the red half and pixel 1 from the
        // transparent half.
        img->Draw(p, 0, 0, 2, 1);
    }
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.pixel(1, 0) & 0xFFFFFF, 0xFFFF00u);
}

TEST(ViewerGifDecoder, CountlessTinyFramesAreRefused)
{
    // 1 x 1 frames cost little strip, but each frame counts against the limit too.
    const std::string pixel = imageBlock(1, 1, packCodes({4, 1, 5}));
    std::string body;
    // Reserving once avoids growing the string 50000 times.
    body.reserve(pixel.size() * 50000);
    for (int i = 0; i < 50000; ++i)
        body += pixel;
    // The 1 x 1 screen keeps the strip small, so it is the frame count that raises code 25.
    EXPECT_EQ(decodeError(handMade(body, "GIF89a", true, 1, 1)), 25);
}

TEST(ViewerGifDecoder, TheLatestGraphicControlApplies)
{
    const std::string gce1("!\xF9\x04\x01\x05\x00\x01\x00", 8);  // transparent 1, delay 5
    const std::string gce2("!\xF9\x04\x08\x07\x00\x00\x00", 8);  // disposal 2, delay 7
    TGif gif;
    // Two graphic control extensions precede one image; the second takes the place of the first as
    // a whole, so the first one's transparency is not kept.
    gif.LoadFromStream(handMade(gce1 + gce2 + imageBlock(1, 1, packCodes({4, 1, 5}))));
    EXPECT_EQ(gif.ImageDelay(0), 7);
    EXPECT_EQ(gif.ImageDisposal(0), 2);
    EXPECT_EQ(gif.TransparentIndex(0), -1);
}

TEST(ViewerGifImage, ColourIndicesBeyondTheTableDrawBlack)
{
    // A two-entry table (red, green) and pixels 0, 1, 2, 3 on a 4 x 1 screen.
    std::string bytes = handMade(imageBlock(4, 1, packCodes({4, 0, 1, 2, 3, 5})) + ";", "GIF89a", true, 4, 1);
    // Offset 13 is the 6-byte signature plus 7 bytes of screen descriptor; the 6 bytes after it
    // are the two-entry global table, replaced here.
    bytes.replace(13, 6, std::string("\xFF\x00\x00\x00\xFF\x00", 6));
    bool single = false;
    auto img = LoadGifFromStream(single, bytes);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(stripPixel(*img, 1, 0, 0), 0xFF0000u);
    EXPECT_EQ(stripPixel(*img, 1, 1, 0), 0x00FF00u);
    // Indices 2 and 3 are past the two-entry table and come out black.
    EXPECT_EQ(stripPixel(*img, 1, 2, 0), 0x000000u);
    EXPECT_EQ(stripPixel(*img, 1, 3, 0), 0x000000u);
}

TEST(ViewerGifImage, ZeroSizePictureGivesNothing)
{
    // A logical screen without width or height cannot be shown: the loaders give no picture
    // (the viewer then shows its error picture), whatever the frames hold.
    const std::string pixel = imageBlock(1, 1, packCodes({4, 1, 5}));
    for (const auto& [w, h] : {std::pair{0, 4}, std::pair{4, 0}, std::pair{0, 0}}) {
        const std::string bytes = handMade(pixel + ";", "GIF89a", true, w, h);
        bool single = false;
        EXPECT_EQ(LoadGifFromStream(single, bytes), nullptr) << w << "x" << h;
        EXPECT_TRUE(single);
        TGif gif;
        QImage mask;
        // A zero screen height cuts the frame to no rows, so loading itself fails with code 26.
        if (h == 0) {
            // The frame's height is cut to the screen's: the frame itself has no pixels.
            EXPECT_EQ(decodeError(bytes), 26);
            continue;
        }
        // A zero width still loads; building the strip then refuses it.
        gif.LoadFromStream(bytes);
        try {
            gif.BuildStripBitmap(mask);
            ADD_FAILURE();
        } catch (const EInvalidGraphicOperation& e) {
            EXPECT_STREQ(e.what(), "TGif: Zero width or height");
        }
    }
}

TEST(ViewerGifImage, FramesAndDisposalRectanglesAreClippedToTheScreen)
{
    // A 4 x 4 screen; the second frame starts at 3,3 and reaches far past both edges, with
    // disposal 2: only its one visible pixel is drawn, and only that pixel is cleared in the
    // next cell's mask. Nothing spills into the next cell or past the last row.
    testgif::File file;
    file.width = 4;
    file.height = 4;
    file.globalColors = kFourColors;
    auto first = solid(0, 0, 4, 4, 0);
    first.delay = 1;
    first.transparent = 3;
    auto wide = solid(3, 3, 200, 50, 1);
    wide.delay = 1;
    wide.disposal = 2;
    auto last = solid(0, 0, 1, 1, 2);
    last.delay = 1;
    file.frames = {first, wide, last};
    bool single = true;
    auto img = LoadGifFromStream(single, testgif::Encode(file));
    ASSERT_NE(img, nullptr);
    ASSERT_EQ(img->FrameCount(), 3);
    // Three cells of width 4 side by side, as high as the screen.
    EXPECT_EQ(img->Strip().Bitmap.width(), 12);
    EXPECT_EQ(img->Strip().Bitmap.height(), 4);
    EXPECT_EQ(stripPixel(*img, 2, 3, 3), 0x00FF00u);
    // Only (3, 3) of the wide frame is on screen; its neighbours keep frame 1's red.
    EXPECT_EQ(stripPixel(*img, 2, 2, 3), 0xFF0000u);
    EXPECT_EQ(stripPixel(*img, 2, 3, 2), 0xFF0000u);
    // The third cell: red from the first frame, blue at 0,0, the disposed pixel transparent.
    EXPECT_EQ(stripPixel(*img, 3, 0, 0), 0x0000FFu);
    EXPECT_EQ(stripPixel(*img, 3, 1, 0), 0xFF0000u);
    EXPECT_TRUE(stripMaskTransparent(*img, 3, 3, 3));
    EXPECT_FALSE(stripMaskTransparent(*img, 3, 2, 3));
    EXPECT_FALSE(stripMaskTransparent(*img, 3, 3, 2));
    EXPECT_FALSE(stripMaskTransparent(*img, 3, 0, 0));
}

// A frame is decoded up to its last row: data after it (here a code beyond the table, which
// would be an error) is never read.
TEST(ViewerGifDecoder, StopsAtTheEndOfTheFrame)
{
    // 2 x 1 pixels, two colours; LZW codes (3 bits, then 4): clear, 0, 1, 0, then 15.
    const unsigned char bytes[] = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                                   0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0xF0, 0, 0x3B};
    html::TGif gif;
    // The view covers the whole array, zero bytes included, since sizeof gives its exact length.
    EXPECT_NO_THROW(gif.LoadFromStream(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes)));
    EXPECT_EQ(gif.ImageCount(), 1);
}
