// Colour reduction: lookups, ditherers, the octree quantizer, palettes and the library helpers.

#include <gtest/gtest.h>

#include <set>

#include "gif/core/gif_helpers.h"
#include "gif/reduce/color_lookup.h"
#include "gif/reduce/color_quantizer.h"
#include "gif/reduce/dib.h"
#include "gif/reduce/dither_engine.h"
#include "gif/reduce/palette.h"
#include "gif/reduce/reduce_color_depth.h"

using namespace gif;

namespace {

// Each case names a lookup by kind, an input colour, the index the lookup must return and the
// colour it must write back in er, eg, eb.
struct LookupCase {
    const char* name;
    int kind; // 0 netscape, 1 grey, 2 mono
    std::uint8_t r, g, b;
    int index;
    std::uint8_t er, eg, eb;
};

class LookupTest : public ::testing::TestWithParam<LookupCase> {};

// Builds an RGB888 image by calling color for every pixel, row by row, so the tests can describe a
// picture as a function of x and y.
QImage rgbImage(int width, int height, const std::function<QRgb(int, int)>& color)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, color(x, y));
    return image;
}

} // namespace

TEST_P(LookupTest, MapsToIndexAndColor)
{
    const LookupCase& c = GetParam();
    TNetscapeColorLookup netscape;
    TGrayScaleLookup grey;
    TMonochromeLookup mono;
    TColorLookup* lookups[] = {&netscape, &grey, &mono};
    // The outputs start at 1, which no case expects, so each check shows that Lookup overwrote all
    // three channels.
    std::uint8_t r = 1, g = 1, b = 1;
    EXPECT_EQ(lookups[c.kind]->Lookup(c.r, c.g, c.b, r, g, b), c.index);
    EXPECT_EQ(r, c.er);
    EXPECT_EQ(g, c.eg);
    EXPECT_EQ(b, c.eb);
}

// Cube indices are 36*r + 6*g + b over levels 0..5 of 51 steps: pure red is 36*5 = 180, white
// 180+30+5 = 215. A red of 48 already takes level 1 (index 36, value 51) while 47 stays at 0. The
// grey index is (7700 + 30000 + 1450) >> 8 = 39150 >> 8 = 152. Mono splits between 127 and 128.
INSTANTIATE_TEST_SUITE_P(Table, LookupTest,
    ::testing::Values(
        LookupCase{"cube_pure_red", 0, 255, 0, 0, 180, 255, 0, 0},
        LookupCase{"cube_white", 0, 255, 255, 255, 215, 255, 255, 255},
        LookupCase{"cube_rounds_up_at_48", 0, 48, 0, 0, 36, 51, 0, 0},
        LookupCase{"cube_rounds_down_at_47", 0, 47, 0, 0, 0, 0, 0, 0},
        LookupCase{"grey_weighted", 1, 100, 200, 50, (77 * 100 + 150 * 200 + 29 * 50) >> 8, 152, 152, 152},
        LookupCase{"mono_127_is_black", 2, 127, 127, 127, 0, 0, 0, 0},
        LookupCase{"mono_128_is_white", 2, 128, 128, 128, 1, 255, 255, 255}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ColorLookup, FastLookupFindsNearestAndFirstOnTie)
{
    // Entries 1 and 2 hold the same colour, so the tie rule can be seen.
    const HPALETTE palette = MakePaletteHandle({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 0, 0, 0}, {200, 200, 200, 0}});
    TFastColorLookup fast(palette);
    EXPECT_EQ(fast.Colors(), 4);
    std::uint8_t r, g, b;
    // 12 is 2 from entry 1 and from entry 2 alike; the earlier index is returned.
    EXPECT_EQ(fast.Lookup(12, 0, 0, r, g, b), 1) << "the first entry with a key wins";
    EXPECT_EQ(fast.Lookup(190, 210, 199, r, g, b), 3);
    EXPECT_EQ(r, 200);
    // The answer is cached per 15-bit key: a colour in the same key gets the same entry.
    EXPECT_EQ(fast.Lookup(191, 211, 198, r, g, b), 3);
    TSlowColorLookup slow(palette);
    // 4 is 4 from black and 6 from 10, so entry 0; 7 is 7 and 3 away, so entry 1.
    EXPECT_EQ(slow.Lookup(4, 0, 0, r, g, b), 0);
    EXPECT_EQ(slow.Lookup(7, 0, 0, r, g, b), 1);
    // A null palette gives a lookup with no entries.
    TSlowColorLookup none(nullptr);
    EXPECT_EQ(none.Colors(), 0);
}

TEST(Palettes, FixedPalettesHaveTheirEntries)
{
    const HPALETTE web = MakeWebPalette();
    ASSERT_EQ(web->size(), 216u);
    // Index 180 is level 5 of red alone, 36*5.
    EXPECT_EQ((*web)[180], (TPaletteEntry{255, 0, 0, PC_NOCOLLAPSE}));
    // Levels 1, 2, 3 of the 51 steps give 51, 102, 153.
    EXPECT_EQ((*web)[36 * 1 + 6 * 2 + 3], (TPaletteEntry{51, 102, 153, PC_NOCOLLAPSE}));
    EXPECT_EQ(CreateGrayScalePalette()->size(), 256u);
    EXPECT_EQ((*CreateMonochromePalette())[1].peRed, 255);
    const HPALETTE four = CreateFourGrayPalette();
    ASSERT_EQ(four->size(), 4u);
    EXPECT_EQ((*four)[1].peGreen, 128);
    EXPECT_EQ((*four)[2].peBlue, 192);
    const TPalette& stock = StockDefaultPalette();
    ASSERT_EQ(stock.size(), 20u);
    EXPECT_EQ(stock[8], (TPaletteEntry{192, 220, 192, 0}));
    EXPECT_EQ(stock[19], (TPaletteEntry{255, 255, 255, 0}));
    const HPALETTE halftone = CreateHalftonePalette();
    ASSERT_EQ(halftone->size(), 256u);
    // The halftone palette begins with the stock palette's first entry and ends with its last.
    EXPECT_EQ((*halftone)[0], stock[0]);
    EXPECT_EQ((*halftone)[255], stock[19]);
}

TEST(Dithering, NearestWalksRowsInSerpentineOrder)
{
    TMonochromeLookup lookup;
    TDitherEngine engine(3, lookup);
    std::vector<int> columns;
    for (int row = 0; row < 2; ++row) {
        // The inner loop ends when Column leaves 0..2, so the engine must report a column outside
        // the row once the row's last pixel has been dithered.
        for (int x = engine.Column(); x >= 0 && x < 3; x = engine.Column()) {
            columns.push_back(x);
            std::uint8_t r, g, b;
            engine.Dither(0, 0, 0, r, g, b);
        }
        // After NextLine the second row runs from right to left.
        engine.NextLine();
    }
    EXPECT_EQ(columns, (std::vector<int>{0, 1, 2, 2, 1, 0}));
}

TEST(Dithering, EveryDithererKeepsTheMeanOfAFlatGrey)
{
    // A flat mid grey reduced to black and white: error diffusion gives about half white pixels;
    // nearest colour gives none.
    const QImage grey = rgbImage(64, 64, [](int, int) { return qRgb(100, 100, 100); });
    // The weights sum to 256, so the luma is exactly 100 and the expected share of white is
    // 100/255, about 0.392.
    const double expected = (77 * 100 + 150 * 100 + 29 * 100) / 256.0 / 255.0;
    // The loop assumes the dither modes run without gaps from dmNearest to dmBurkes.
    for (std::uint8_t mode = dmNearest; mode <= dmBurkes; ++mode) {
        const QImage result = ReduceColorDepth(grey, rmMonochrome, mode, nullptr, 8);
        ASSERT_EQ(result.format(), QImage::Format_Indexed8) << int(mode);
        int white = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                white += result.pixelIndex(x, y);
        const double share = white / 4096.0;
        // With no error spread, grey 100 falls below the mono split at 128 and every pixel is
        // black.
        if (mode == dmNearest)
            EXPECT_EQ(white, 0);
        else
            EXPECT_NEAR(share, expected, 0.03) << "mode " << int(mode);
    }
}

TEST(Dithering, EveryDithererMapsAFlatRepresentableColourToItsOwnIndex)
{
    // A colour that is exactly in the target palette leaves no error to spread, so every pixel
    // gets its own entry, whatever the kernel.
    struct Target {
        std::uint8_t reduction;
        QRgb color;
        int index;
    } targets[] = {{rmNetscape, qRgb(255, 0, 0), 180},     {rmNetscape, qRgb(51, 102, 153), 36 + 12 + 3},
                   {rmMonochrome, qRgb(255, 255, 255), 1}, {rmGrayScale, qRgb(77, 77, 77), 77},
                   {rmWindowsGray, qRgb(192, 192, 192), 2}, {rmWindows20, qRgb(192, 220, 192), 8}};
    for (const Target& t : targets) {
        const QImage flat = rgbImage(23, 7, [&](int, int) { return t.color; });
        for (std::uint8_t mode = dmNearest; mode <= dmBurkes; ++mode) {
            const QImage result = ReduceColorDepth(flat, t.reduction, mode, nullptr, 8);
            ASSERT_EQ(result.format(), QImage::Format_Indexed8);
            int wrong = 0;
            for (int y = 0; y < result.height(); ++y)
                for (int x = 0; x < result.width(); ++x)
                    wrong += result.pixelIndex(x, y) != t.index;
            EXPECT_EQ(wrong, 0) << "reduction " << int(t.reduction) << " dither " << int(mode);
        }
    }
}

TEST(ReduceColorDepth, MethodsGiveTheirPalettes)
{
    const QImage picture = rgbImage(40, 30, [](int x, int y) { return qRgb(x * 6, y * 8, (x + y) * 3); });
    // rmNone gives the picture back unchanged and still in RGB888.
    const QImage copy = ReduceColorDepth(picture, rmNone, dmNearest, nullptr, 8);
    EXPECT_EQ(copy.format(), QImage::Format_RGB888);
    EXPECT_EQ(copy, picture);
    struct Expect {
        std::uint8_t method;
        qsizetype colors; // significant entries of the colour table
    } table[] = {{rmWindows20, 20}, {rmWindows256, 256}, {rmWindowsGray, 4}, {rmMonochrome, 2},
                 {rmGrayScale, 256}, {rmNetscape, 216}, {rmQuantize, 16}, {rmQuantizeWindows, 256}};
    for (const Expect& e : table) {
        const int bits = 4;
        const QImage result = ReduceColorDepth(picture, e.method, dmFloydSteinberg, nullptr, bits);
        ASSERT_EQ(result.format(), QImage::Format_Indexed8) << int(e.method);
        EXPECT_EQ(result.size(), picture.size());
        int maxIndex = 0;
        for (int y = 0; y < result.height(); ++y)
            for (int x = 0; x < result.width(); ++x)
                maxIndex = std::max(maxIndex, result.pixelIndex(x, y));
        EXPECT_LT(maxIndex, e.colors) << int(e.method);
    }
    const HPALETTE two = MakePaletteHandle({{0, 0, 0, 0}, {255, 255, 255, 0}});
    // rmPalette maps onto the palette passed in, whose entry 1 is white.
    const QImage given = ReduceColorDepth(picture, rmPalette, dmNearest, two, 8);
    EXPECT_EQ(given.colorTable()[1], qRgb(255, 255, 255));
    // Without a palette, rmPalette yields a null image.
    EXPECT_TRUE(ReduceColorDepth(picture, rmPalette, dmNearest, nullptr, 8).isNull());
}

TEST(ReduceColorDepth, UnknownMethodModeOrBitCountRaisesBeforeReducing)
{
    const QImage picture = rgbImage(8, 8, [](int x, int y) { return qRgb(x * 30, y * 30, 0); });
    struct Case {
        std::uint8_t reduction, dither;
        int bits;
        bool valid;
    } cases[] = {{10, dmNearest, 8, false}, {255, dmNearest, 8, false}, {rmNetscape, 7, 8, false},
                 {rmNone, 7, 8, false},     {rmQuantize, dmNearest, 0, false}, {rmQuantize, dmNearest, 9, false},
                 {rmQuantize, dmNearest, -1, false}, {rmQuantize, dmNearest, 32, false},
                 {rmQuantize, dmBurkes, 1, true},    {rmQuantize, dmNearest, 8, true},
                 {rmNetscape, dmNearest, 0, true} /* the bit count only matters to rmQuantize */};
    for (const Case& c : cases) {
        std::string error;
        QImage result;
        try {
            result = ReduceColorDepth(picture, c.reduction, c.dither, nullptr, c.bits);
        } catch (const GIFException& e) {
            error = e.what();
        }
        if (c.valid) {
            EXPECT_EQ(error, "") << int(c.reduction) << "/" << int(c.dither) << "/" << c.bits;
            EXPECT_EQ(result.format(), QImage::Format_Indexed8);
        } else {
            // Every refused combination, a bad bit count included, raises the same message.
            EXPECT_EQ(error, "Invalid reduction method") << int(c.reduction) << "/" << int(c.dither) << "/" << c.bits;
        }
    }
    // One bit: at most two colours are used.
    const QImage two = ReduceColorDepth(picture, rmQuantize, dmNearest, nullptr, 1);
    std::set<int> used;
    for (int y = 0; y < two.height(); ++y)
        for (int x = 0; x < two.width(); ++x)
            used.insert(two.pixelIndex(x, y));
    // With one bit both indices 0 and 1 appear, so the quantizer keeps two distinct colours for
    // this picture.
    EXPECT_EQ(used, (std::set<int>{0, 1}));
}

TEST(ReduceColorDepth, NetscapeWithNearestMapsExactCubeColours)
{
    // Red runs through the six cube levels, 0 to 255 in steps of 51, and blue is level 5, so pixel
    // x maps to index 36*x + 5.
    const QImage picture = rgbImage(6, 1, [](int x, int) { return qRgb(x * 51, 0, 255); });
    const QImage result = ReduceColorDepth(picture, rmNetscape, dmNearest, nullptr, 8);
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(result.pixelIndex(x, 0), 36 * x + 5);
}

TEST(ColorQuantizer, KeepsEveryColourWhenThereAreFewEnough)
{
    const QRgb colors[5] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(10, 20, 30), qRgb(250, 250, 250)};
    const QImage picture = rgbImage(50, 5, [&](int x, int) { return colors[x % 5]; });
    // Five distinct colours fit in 16, so each must appear in the optimized palette unchanged.
    const HPALETTE palette = CreateOptimizedPaletteFromSingleBitmap(picture, 16, 8, false);
    std::set<QRgb> found;
    for (const TPaletteEntry& e : *palette)
        found.insert(qRgb(e.peRed, e.peGreen, e.peBlue));
    for (QRgb c : colors)
        EXPECT_TRUE(found.count(c)) << std::hex << c;
    // Quantized to 16 colours, the picture maps back exactly.
    const QImage reduced = ReduceColorDepth(picture, rmQuantize, dmNearest, nullptr, 4);
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(reduced.pixel(x, 0), colors[x]);
}

TEST(ColorQuantizer, ReducesToTheMaximumColourCount)
{
    const QImage picture = rgbImage(64, 64, [](int x, int y) { return qRgb(x * 4, y * 4, (x * y) & 0xFF); });
    TColorQuantizer quantizer(32, 8);
    QImage copy = picture;
    TDIBReader reader(copy, TPixelFormat::pf24bit);
    quantizer.ProcessImage(reader);
    EXPECT_LE(quantizer.ColorCount(), 32);
    // The colour table holds exactly as many entries as ColorCount reports.
    EXPECT_EQ(int(quantizer.GetColorTable().size()), quantizer.ColorCount());
    // With the static colours: entries 0..9 and 246..255 are the stock palette's.
    const HPALETTE windows = CreateOptimizedPaletteFromSingleBitmap(picture, 256, 8, true);
    // Entries 0..9 take the stock palette's first ten and 246..255 its last ten, so entry 246 is
    // stock entry 10.
    ASSERT_EQ(windows->size(), 256u);
    EXPECT_EQ((*windows)[9], StockDefaultPalette()[9]);
    EXPECT_EQ((*windows)[246], StockDefaultPalette()[10]);
}

TEST(ColorQuantizer, KeepsAtMostNColoursAndExactlyTheDistinctOnesWhenFewer)
{
    // 4096 distinct colours (16 levels of each channel) and a picture of 100 distinct colours.
    const QImage many = rgbImage(64, 64, [](int x, int y) { return qRgb((x % 16) * 17, (y % 16) * 17, (x / 16 + 4 * (y / 16)) * 17); });
    const QImage few = rgbImage(100, 3, [](int x, int) { return qRgb(x * 2, 255 - x, x); });
    for (int colors : {1, 2, 3, 7, 16, 64, 100, 236, 256}) {
        for (const QImage* picture : {&many, &few}) {
            TColorQuantizer quantizer(colors, 8);
            QImage copy = *picture;
            TDIBReader reader(copy, TPixelFormat::pf24bit);
            quantizer.ProcessImage(reader);
            const int distinct = picture == &many ? 4096 : 100;
            EXPECT_LE(quantizer.ColorCount(), colors);
            // When the picture holds no more distinct colours than allowed, each one is kept.
            if (distinct <= colors) {
                EXPECT_EQ(quantizer.ColorCount(), distinct) << colors;
            }
            const TPalette table = quantizer.GetColorTable();
            EXPECT_EQ(int(table.size()), quantizer.ColorCount());
            const HPALETTE palette = CreateOptimizedPaletteFromSingleBitmap(*picture, colors, 8, false);
            // The optimized palette always has the requested number of entries, even when the
            // quantizer found fewer colours, as with 100 colours asked of 256.
            EXPECT_EQ(int(palette->size()), colors);
        }
    }
}

TEST(ColorQuantizer, SumsOfMoreThan2To24BrightPixelsDoNotWrap)
{
    // 255 x 16843010 passes 2^32: 32-bit sums would wrap and give a dark average.
    TColorQuantizer quantizer(1, 1);
    // 255 * 16843010 = 4294967550, just above 2^32 = 4294967296.
    const int pixels = 16843010;
    for (int i = 0; i < pixels; ++i)
        quantizer.AddColor(255, 254, 253);
    const TPalette table = quantizer.GetColorTable();
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0], (TPaletteEntry{255, 254, 253, 0}));
}

TEST(DIBReader, ThirtyTwoAndSixteenBitSourcesAreReadFromACopy)
{
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB16,
                                      QImage::Format_RGB555, QImage::Format_ARGB32_Premultiplied};
    for (QImage::Format format : formats) {
        QImage source = rgbImage(5, 3, [](int x, int y) { return qRgb(x * 50, y * 100, 40); }).convertToFormat(format);
        const QImage before = source.copy();
        // The pixel pointer is taken before any reader exists, so a detach or in-place conversion
        // would show up as a different address.
        const uchar* bits = source.constBits();
        {
            TDIBReader reader(source, TPixelFormat::pf24bit);
            // Pixel (0,0) is red 0, green 0, blue 40, so byte 2 is 0 only if the bytes are laid
            // out blue, green, red.
            EXPECT_EQ(reader.GetScanline(0)[2], 0) << "red of the first pixel, read as blue, green, red";
            // These readers are built only to show that 8-bit and 1-bit reading also leaves the
            // source alone.
            TDIBReader eight(source, TPixelFormat::pf8bit);
            TDIBReader one(source, TPixelFormat::pf1bit);
        }
        ReduceColorDepth(source, rmNetscape, dmFloydSteinberg, nullptr, 8);
        CreateOptimizedPaletteFromSingleBitmap(source, 16, 8, false);
        EXPECT_EQ(source.format(), format);
        EXPECT_EQ(source.constBits(), bits) << "the caller's pixels are neither converted nor detached";
        // Comparing with a copy in the same format makes the check exact even for the 16-bit
        // formats that drop low bits.
        EXPECT_EQ(source, before) << format;
    }
}

TEST(DIBWriter, RefusesFormatsAndSizesAndRowsOutside)
{
    QImage target;
    try {
        // A 16-bit target is refused at construction.
        TDIBWriter writer(target, TPixelFormat::pf16bit, 4, 4, nullptr);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported PixelFormat");
    }
    try {
        // A width of zero is refused.
        TDIBWriter writer(target, TPixelFormat::pf8bit, 0, 4, nullptr);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid image dimensions");
    }
    {
        // A 3-by-2 target has rows 0 and 1, so asking for row 2 must raise.
        TDIBWriter writer(target, TPixelFormat::pf8bit, 3, 2, MakeWebPalette());
        writer.GetScanline(1)[2] = 180;
        EXPECT_THROW(writer.GetScanline(2), EInvalidGraphicOperation);
    }
    // The target is checked only after the writer's scope has closed.
    ASSERT_EQ(target.format(), QImage::Format_Indexed8);
    EXPECT_EQ(target.pixelIndex(2, 1), 180);
    // Index 180 of the web palette is pure red.
    EXPECT_EQ(target.pixel(2, 1), qRgb(255, 0, 0));
}

TEST(Helpers, ScanlineAndBitsArithmetic)
{
    // Row length is rounded up to the alignment in bits: 3*8 = 24 bits rounds to 32, which is 4
    // bytes; 9*1 = 9 bits rounds to 16, 2 bytes; 5*24 = 120 bits rounds to 128, 16 bytes.
    EXPECT_EQ(BytesPerScanline(3, 8, 32), 4);
    EXPECT_EQ(BytesPerScanline(9, 1, 16), 2);
    EXPECT_EQ(BytesPerScanline(5, 24, 32), 16);
    // Bits needed to index the colours: 3 or 4 take 2, 5 takes 3, 129 to 256 take 8, and zero
    // colours take none.
    const std::pair<int, int> bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}};
    for (const auto& [colors, expected] : bits)
        EXPECT_EQ(ColorsToBitsPerPixel(colors), expected) << colors;
}

TEST(Helpers, StringsTravelInSubBlocks)
{
    TMemoryStream stream;
    // The 300 characters go out as a block of 255 and one of 45, each after its length byte. The
    // empty string writes nothing, and a single zero ends the run.
    WriteStrings(stream, {std::string(300, 'x'), "", "ab"});
    const auto& bytes = stream.Bytes();
    ASSERT_EQ(bytes.size(), 1u + 255 + 1 + 45 + 1 + 2 + 1);
    EXPECT_EQ(bytes[0], 255);
    // Block lengths sit at 0, 256 (1+255) and 302 (256+1+45).
    EXPECT_EQ(bytes[256], 45);
    EXPECT_EQ(bytes[302], 2);
    EXPECT_EQ(bytes.back(), 0);
    stream.SetPosition(0);
    // The list is seeded with a line that reading must replace; each sub-block returns as its own
    // string, so 300 characters come back as 255 and 45, and the empty string is gone.
    std::vector<std::string> lines = {"old"};
    ReadStrings(stream, lines);
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x'), "ab"}));
}

TEST(Helpers, ReadCheckRaisesPrematureEnd)
{
    // The stream holds two bytes and three are asked for.
    TMemoryStream stream(std::vector<std::uint8_t>{1, 2});
    std::uint8_t buffer[3];
    try {
        ReadCheck(stream, buffer, 3);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Premature end of data");
    }
}
