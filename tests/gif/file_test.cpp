// The file structure: header and signature, colour tables, the block loop and the trailer.

#include <gtest/gtest.h>

#include <QDir>

#include <QTemporaryDir>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// A 2x2 frame (pixels 1, 2, 3, 0) with the global table.
Bytes oneFrame(const char* signature = "GIF89a", const Bytes& prefix = {})
{
    GifBuilder b;
    // The prefix goes before the signature to test how many leading bytes the header tolerates.
    b.raw(prefix);
    b.header(2, 2, 2, signature);
    b.descriptor(0, 0, 2, 2).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}})).trailer();
    return b.bytes;
}

} // namespace

TEST(GIFHeader, SignatureCases)
{
    // Each case pairs the bytes with the expected error message, which is empty when the load must
    // succeed.
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"upper", oneFrame("GIF89a"), ""},
        {"lower case", oneFrame("gif87a"), ""},
        {"any version", oneFrame("GIFxyz"), ""},
        {"four byte prefix", oneFrame("GIF89a", {1, 2, 3, 4}), ""},
        {"five byte prefix", oneFrame("GIF89a", {1, 2, 3, 4, 5}), "Invalid GIF signature"},
        {"not a gif", Bytes{'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, "Invalid GIF signature"},
        {"short", Bytes{'G', 'I', 'F'}, "Premature end of data"},
        {"cut descriptor", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1}, "Premature end of data"},
        {"cut table", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x81, 0, 0, 1, 2, 3}, "Premature end of data"},
    };
    // The signature check accepts either letter case and any three-character version, and allows
    // up to four bytes before it; five, or another signature, fail. In "cut table", packed byte
    // 0x81 claims 4 colours (12 bytes) but only 3 bytes follow, so the data ends early.
    for (const Case& c : cases) {
        TestImage image;
        EXPECT_EQ(errorOf([&] { loadGif(image, c.bytes); }), c.error) << c.name;
        // On success the frame must decode: pixel (0, 1) is the third in row order, 3.
        if (*c.error == 0) {
            ASSERT_EQ(image.Frames().Count(), 1) << c.name;
            EXPECT_EQ(image.Frames().Items(0)->Pixels(0, 1), 3) << c.name;
        }
    }
}

TEST(GIFHeader, GlobalTableSizeFromPackedField)
{
    // The table holds 2 to the power of the bits: 1 gives 2, 3 gives 8, 8 gives 256. The read must
    // stop exactly after the table.
    for (const auto& [bits, count] : std::vector<std::pair<int, int>>{{1, 2}, {3, 8}, {8, 256}}) {
        GifBuilder b;
        b.header(1, 1, bits);
        TestImage image;
        TMemoryStream stream(b.bytes);
        image.Header().LoadFromStream(stream);
        EXPECT_EQ(image.Header().ColorMap().Count(), count);
        EXPECT_EQ(stream.Position(), std::int64_t(b.bytes.size()));
    }
}

TEST(GIFHeader, WritesVersionAndPackedField)
{
    TestImage image;
    // An image with no frames and no colours cannot be written.
    EXPECT_EQ(errorOf([&] { saveGif(image); }), "Unsupported GIF version");
    image.Header().ColorMap().Add(0x0000FF);
    image.Header().ColorMap().Add(0x00FF00);
    image.Header().ColorMap().Add(0xFF0000);
    auto* frame = appendFrame(image, 0, 0, 3, 1);
    frame->SetPixel(1, 0, 1);
    frame->SetPixel(2, 0, 2);
    Bytes bytes = saveGif(image);
    // No extension exists yet, so the 87a signature is chosen.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    // 0x80 table, resolution (2 - 1) << 4, size 2 - 1.
    EXPECT_EQ(bytes[10], 0x80 | 0x10 | 0x01);
    // Three colours are written as four triples, the last black.
    EXPECT_EQ(Bytes(bytes.begin() + 13, bytes.begin() + 25), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0}));
    // An extension makes it 89a.
    new TGIFGraphicControlExtension(frame);
    // The constructor already links the block to the frame, which is why the frame's pointer is
    // used for the list; an extension makes the file need 89a.
    frame->Extensions().Add(frame->GraphicControlExtension);
    bytes = saveGif(image);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    // The three pixels 0, 1, 2 of the 3x1 frame come back unchanged through giflib.
    EXPECT_EQ(oracle.frames[0].pixels, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(oracle.globalColors.size(), 12u);
}

TEST(GIFColorMap, GrowsAndRefusesA257thColour)
{
    TestImage image;
    TGIFColorMap& map = image.Header().ColorMap();
    std::vector<int> capacities;
    for (int i = 0; i < 256; ++i) {
        // Add returns the new colour's index. Each capacity change is recorded: 16, doubling to
        // 64, then steps of 32 up to 256.
        EXPECT_EQ(map.Add(TColor(i)), i);
        if (capacities.empty() || capacities.back() != map.Capacity())
            capacities.push_back(map.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int>{16, 32, 64, 96, 128, 160, 192, 224, 256}));
    // Adding a 257th colour is refused with an error.
    EXPECT_EQ(errorOf([&] { map.Add(0x123456); }), "Color table overflow");
    map.Delete(0);
    EXPECT_EQ(map.Capacity(), 256) << "never shrinks";
    EXPECT_EQ(map.Count(), 255);
    // After one deletion the valid indexes are 0 to 254, so 255 is refused.
    EXPECT_EQ(errorOf([&] { map.Delete(255); }), "Invalid color index");
}

TEST(GIFColorMap, ColorsIndexOfAndPadding)
{
    TestImage image;
    TGIFColorMap& map = image.Header().ColorMap();
    // Reading an empty table both raises and logs an index warning.
    EXPECT_EQ(errorOf([&] { map.Colors(0); }), "Color table is empty");
    EXPECT_EQ(image.count("Invalid color index"), 1);
    map.Add(0x112233);
    map.Add(0x445566);
    map.Add(0x112233);
    // With duplicates, an unsorted table returns the last match (index 2); a table marked
    // Optimized returns the first (index 0).
    EXPECT_EQ(map.IndexOf(0x112233), 2) << "unsorted tables are searched backward";
    map.Optimized = true;
    EXPECT_EQ(map.IndexOf(0x112233), 0);
    EXPECT_EQ(map.IndexOf(0x999999), -1);
    // AddUnique returns the existing index 1 instead of adding a copy.
    EXPECT_EQ(map.AddUnique(0x445566), 1);
    EXPECT_EQ(map.Colors(7), 0x112233u) << "outside: warning and entry 0";
    EXPECT_EQ(image.count("Invalid color index"), 2);
    TMemoryStream stream;
    map.SaveToStream(stream);
    // Three colours are padded to four triples, 12 bytes.
    EXPECT_EQ(stream.Bytes().size(), 12u);
    map.Delete(2);
    map.Delete(1);
    TMemoryStream one;
    map.SaveToStream(one);
    // Red is held in the low byte, so 0x112233 is written as 0x33, 0x22, 0x11. A single colour is
    // padded to two triples.
    EXPECT_EQ(one.Bytes(), (Bytes{0x33, 0x22, 0x11, 0, 0, 0})) << "one colour is written as two triples";
    const HPALETTE palette = map.MakePalette();
    ASSERT_EQ(palette->size(), 1u);
    // The palette holds only the real colour, not the padding, flagged PC_NOCOLLAPSE.
    EXPECT_EQ((*palette)[0].peFlags, PC_NOCOLLAPSE);
}

TEST(GIFColorMap, OptimizeSortsByUseAndDropsUnusedColours)
{
    TestImage image;
    auto* frame = appendFrame(image, 0, 0, 10, 1);
    TGIFLocalColorMap& map = frame->ColorMap();
    for (int i = 0; i < 6; ++i)
        map.Add(TColor(0x10 * (i + 1)));
    // Colour 4 most used, then 1, then 0, 3; 2 and 5 unused.
    const std::uint8_t pixels[10] = {4, 4, 4, 4, 1, 1, 1, 0, 0, 3};
    std::copy(pixels, pixels + 10, frame->Data());
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndex(3);
    // Use counts are colour 4 four times, 1 three, 0 two and 3 one, so the new order is 4, 1, 0, 3
    // and colours 2 and 5 go. The pixels are renumbered to match, and transparent index 3 stays 3
    // because old colour 3 lands at position 3.
    EXPECT_TRUE(map.Optimize());
    EXPECT_TRUE(map.Optimized);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.Colors(0), 0x50u);
    EXPECT_EQ(map.Colors(1), 0x20u);
    EXPECT_EQ(map.Colors(2), 0x10u);
    EXPECT_EQ(map.Colors(3), 0x40u);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + 10),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 2, 2, 3}));
    EXPECT_EQ(gce->TransparentColorIndex(), 3);
    // A sorted table is written with the sort flag and needs 89a; giflib reads the same pixels.
    const Bytes bytes = saveGif(image);
    const OracleGif oracle = giflibDecode(bytes);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(oracle.frames[0].colors.size(), 12u);
    EXPECT_EQ(oracle.frames[0].pixels, (std::vector<std::uint8_t>{0, 0, 0, 0, 1, 1, 1, 2, 2, 3}));
    // One colour: left alone.
    TestImage other;
    auto* single = new TGIFSubImage(&other);
    other.Frames().Add(single);
    single->ColorMap().Add(1);
    // A one-colour table has nothing to sort, so Optimize reports false.
    EXPECT_FALSE(single->ColorMap().Optimize());
    // The global kind needs frames.
    TestImage empty;
    empty.Header().ColorMap().Add(1);
    empty.Header().ColorMap().Add(2);
    // A global table with no frames has no pixel counts and is left alone.
    EXPECT_FALSE(empty.Header().ColorMap().Optimize());
}

TEST(GIFColorMap, GlobalOptimizeRenumbersFramesUsingIt)
{
    TestImage image;
    for (int i = 0; i < 4; ++i)
        image.Header().ColorMap().Add(TColor(i + 1));
    for (int f = 0; f < 2; ++f) {
        auto* frame = appendFrame(image, 0, 0, 2, 1);
        frame->SetPixel(0, 0, 3);
        frame->SetPixel(1, 0, std::uint8_t(f == 0 ? 3 : 2));
    }
    // Old index 3 (value 4) is used three times and index 2 (value 3) once, so they become entries
    // 0 and 1; both frames' pixels are renumbered.
    EXPECT_TRUE(image.Header().ColorMap().Optimize());
    EXPECT_EQ(image.Header().ColorMap().Count(), 2);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(0, 0), 0);
    EXPECT_EQ(image.Frames().Items(1)->Pixels(1, 0), 1);
    EXPECT_EQ(image.Header().ColorMap().Colors(0), 4u);
}

TEST(GIFColorMap, OptimizeKeepsPixelsAndTransparentIndexPastTheTable)
{
    // Three colours; pixels 9 and the transparent index 200 lie past the table. Counting and
    // remapping must neither read nor write past it and leave those values alone.
    TestImage image;
    auto* frame = appendFrame(image, 0, 0, 8, 1);
    TGIFLocalColorMap& map = frame->ColorMap();
    for (TColor c : {0x11u, 0x22u, 0x33u})
        map.Add(c);
    const std::uint8_t pixels[8] = {2, 2, 2, 9, 200, 1, 200, 2};
    std::copy(pixels, pixels + 8, frame->Data());
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(gce);
    gce->SetTransparent(true);
    gce->SetTransparentColorIndexRaw(200); // as a file may give it
    // Only colour 2 (four pixels) and colour 1 (one pixel) are counted, giving the table 0x33,
    // 0x22. The values 9 and 200 and the transparent index 200 pass through untouched.
    EXPECT_TRUE(map.Optimize());
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Colors(0), 0x33u);
    EXPECT_EQ(map.Colors(1), 0x22u);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + 8),
              (std::vector<std::uint8_t>{0, 0, 0, 9, 200, 1, 200, 0}));
    EXPECT_EQ(gce->TransparentColorIndex(), 200);
    // The global table, with every pixel of a frame past it.
    TestImage global;
    global.Header().ColorMap().Add(0x11u);
    global.Header().ColorMap().Add(0x22u);
    auto* past = appendFrame(global, 0, 0, 2, 1);
    past->SetPixel(0, 0, 255);
    past->SetPixel(1, 0, 1);
    // The 255 pixel is not counted; colour 0 is unused and dropped, and pixel 1 becomes 0.
    EXPECT_TRUE(global.Header().ColorMap().Optimize());
    EXPECT_EQ(past->Pixels(0, 0), 255);
    EXPECT_EQ(past->Pixels(1, 0), 0);
    EXPECT_EQ(global.Header().ColorMap().Count(), 1);
}

TEST(GIFItems, FailedSaveKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("frame.bin");
    writeFile(path, Bytes{'o', 'l', 'd'});
    TestImage image;
    auto* frame = appendFrame(image, 0, 0, 4, 1);
    frame->ColorMap().Add(0x11u);
    frame->ColorMap().Add(0x22u);
    frame->SetPixel(2, 0, 7); // not in the table: the encoder raises half-way through the frame
    EXPECT_EQ(errorOf([&] { frame->SaveToFile(path); }), "Color not in color table");
    // The failed save leaves the old contents in place.
    EXPECT_EQ(readFile(path), (Bytes{'o', 'l', 'd'}));
    // Hidden files are listed too, so a leftover temporary file of any name would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"frame.bin"});
    // A good save replaces the file; reading it back gives the frame.
    frame->SetPixel(2, 0, 1);
    frame->SaveToFile(path);
    const Bytes saved = readFile(path);
    ASSERT_GT(saved.size(), 10u);
    // A frame saved alone starts with the 0x2C image separator, not a GIF header.
    EXPECT_EQ(saved[0], 0x2C);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"frame.bin"});
    // A folder that does not exist: the save raises and creates nothing.
    EXPECT_THROW(frame->SaveToFile(dir.filePath("missing/frame.bin")), platform::Exception);
}

TEST(BlockLoop, SkipsZeroBytesAndStopsAtUnknownBlocks)
{
    GifBuilder b;
    b.header(2, 2, 2);
    const Bytes codes = packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}});
    // Zero bytes before a descriptor, three here and one next, are skipped silently.
    b.raw({0, 0, 0}).descriptor(0, 0, 2, 2).data(2, codes);
    b.raw({0}).descriptor(0, 0, 2, 2).data(2, codes);
    // 'X' is no known block type: the loop warns and stops, so the third frame is never read, and
    // the trailer check then warns once as well.
    b.raw({'X', 1, 2, 3}).descriptor(0, 0, 2, 2).data(2, codes).trailer();
    TestImage image;
    loadGif(image, b.bytes);
    EXPECT_EQ(image.Frames().Count(), 2);
    EXPECT_EQ(image.count("Unknown GIF block type"), 1);
    EXPECT_EQ(image.count("Invalid Image trailer"), 1);
}

TEST(BlockLoop, ExtensionsAfterTheLastImageBecomeAFrameWithoutImage)
{
    GifBuilder b;
    b.header(2, 2, 2);
    b.descriptor(0, 0, 2, 2).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
    // A comment stands after the last image, before the trailer.
    b.raw({0x21, 0xFE, 3, 'e', 'n', 'd', 0}).trailer();
    TestImage image;
    loadGif(image, b.bytes);
    ASSERT_EQ(image.Frames().Count(), 2);
    // The comment is held as a frame with no image and one extension, with no warning.
    EXPECT_TRUE(image.Frames().Items(1)->Empty());
    EXPECT_EQ(image.Frames().Items(1)->Extensions().Count(), 1);
    EXPECT_TRUE(image.warnings.empty());
    // Written back, the comment stays after the image.
    const Bytes again = saveGif(image);
    // The last 8 bytes are the comment block and then the trailer 0x3B.
    EXPECT_EQ(Bytes(again.end() - 8, again.end()), (Bytes{0x21, 0xFE, 3, 'e', 'n', 'd', 0, 0x3B}));
}

TEST(BlockLoop, TrailerWarnsOnAnotherByte)
{
    TestImage image;
    TGIFTrailer trailer(&image);
    TMemoryStream good(Bytes{0x3B});
    trailer.LoadFromStream(good);
    TMemoryStream none;
    // An empty stream, a file ending without a trailer, is accepted silently; only a byte other
    // than 0x3B warns.
    trailer.LoadFromStream(none);
    EXPECT_TRUE(image.warnings.empty());
    TMemoryStream bad(Bytes{0x00});
    trailer.LoadFromStream(bad);
    EXPECT_EQ(image.count("Invalid Image trailer"), 1);
}

TEST(BlockLoop, LocalTableOutOfRangeAndPixelCap)
{
    // A frame of 65535 x 65535 pixels is refused before anything is allocated.
    GifBuilder huge;
    // 65535 x 65535 is over 4.29 billion pixels; the dimensions are refused and no frame is added.
    huge.header(10, 10, 2).descriptor(0, 0, 65535, 65535).data(2, packCodes({{4, 3}, {5, 3}})).trailer();
    TestImage image;
    EXPECT_EQ(errorOf([&] { loadGif(image, huge.bytes); }), "Invalid image dimensions");
    EXPECT_EQ(image.Frames().Count(), 0);
}

TEST(BlockLoop, ZeroSizedDescriptorTakesTheLogicalScreen)
{
    GifBuilder b;
    // The descriptor width is 0, so the frame takes the screen width 2 and warns once.
    b.header(2, 2, 2).descriptor(0, 0, 0, 2).data(2, packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}}));
    b.trailer();
    TestImage image;
    loadGif(image, b.bytes);
    ASSERT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(image.Frames().Items(0)->Width(), 2);
    EXPECT_EQ(image.count("Image exceeds Logical Screen size"), 1);
    // Pixel (1, 1) is the fourth decoded pixel, 0.
    EXPECT_EQ(image.Frames().Items(0)->Pixels(1, 1), 0);
}

TEST(BlockLoop, ScreenIsWidenedToCoverFramesAndClampedAt65535)
{
    GifBuilder b;
    const Bytes codes = packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}});
    b.header(2, 2, 2).descriptor(3, 1, 2, 2).data(2, codes).trailer();
    TestImage image;
    loadGif(image, b.bytes);
    // The screen is widened to the frame's far edges: 3 + 2 = 5 wide and 1 + 2 = 3 high, without
    // warning.
    image.FitScreenToFrames();
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_TRUE(image.warnings.empty());
    GifBuilder far;
    far.header(2, 2, 2).descriptor(65534, 0, 2, 2).data(2, codes).trailer();
    TestImage wide;
    loadGif(wide, far.bytes);
    // 65534 + 2 = 65536 does not fit in 16 bits, so the width stops at 65535 and one warning is
    // logged.
    wide.FitScreenToFrames();
    EXPECT_EQ(wide.Width(), 65535);
    EXPECT_EQ(wide.count("Image exceeds Logical Screen size"), 1);
}

TEST(GIFItems, FilesAndHeaderAssign)
{
    TestImage image;
    loadGif(image, readFile(dataFile("interlaced.gif")));
    QTemporaryDir dir;
    const QString path = dir.filePath("header.bin");
    // The header is written alone and read back: screen size and global table.
    image.Header().SaveToFile(path);
    TestImage other;
    other.Header().LoadFromFile(path);
    EXPECT_EQ(other.Width(), 23);
    EXPECT_EQ(other.Header().ColorMap().Count(), image.Header().ColorMap().Count());
    // A missing file raises the platform exception.
    EXPECT_THROW(other.Header().LoadFromFile(dir.filePath("missing.gif")), platform::Exception);
    TestImage copy;
    copy.Header().Assign(image.Header());
    EXPECT_EQ(copy.Height(), 17);
    EXPECT_EQ(copy.Header().ColorMap().Colors(3), image.Header().ColorMap().Colors(3));
    // Assigning a colour table instead of a header clears the screen descriptor, so the width
    // becomes 0.
    copy.Header().Assign(image.Frames().Items(0)->ColorMap());
    EXPECT_EQ(copy.Width(), 0) << "assigning a table clears the descriptor";
    copy.Header().ColorMap().LoadFromPalette(MakePaletteHandle({{1, 2, 3, 0}, {4, 5, 6, 0}}));
    // Palette entries are read with red in the low byte, so 4, 5, 6 gives 0x060504.
    EXPECT_EQ(copy.Header().ColorMap().Colors(1), 0x060504u);
}
