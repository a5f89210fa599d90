// The LZW decoder, the LZW and RLE encoders and the sub-block writer, checked against giflib.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "gif/codec/gif_encoder.h"
#include "gif/codec/gif_writer.h"
#include "gif/codec/lzw_decoder.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/sub_image.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

enum class Pattern { Random, Runs, Flat, Gradient };

std::vector<std::uint8_t> makePixels(int width, int height, int colors, Pattern pattern, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height));
    std::uint8_t run = 0;
    int runLeft = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        switch (pattern) {
        case Pattern::Random: pixels[i] = std::uint8_t(rng() % unsigned(colors)); break;
        case Pattern::Runs:
            if (runLeft == 0) {
                run = std::uint8_t(rng() % unsigned(colors));
                runLeft = int(rng() % 300) + 1;
            }
            pixels[i] = run;
            --runLeft;
            break;
        case Pattern::Flat: pixels[i] = std::uint8_t(colors - 1); break;
        case Pattern::Gradient: pixels[i] = std::uint8_t((i % std::size_t(width)) * std::size_t(colors) / std::size_t(width)); break;
        }
    }
    return pixels;
}

Bytes encodeFrame(const std::vector<std::uint8_t>& pixels, int width, int height, int bits, bool interlaced,
                  bool rle)
{
    TMemoryStream stream;
    std::unique_ptr<TGIFEncoder> encoder;
    if (rle)
        encoder = std::make_unique<TRLEEncoder>(nullptr);
    else
        encoder = std::make_unique<TLZWEncoder>(nullptr);
    encoder->Compress(stream, bits, 1 << bits, pixels.data(), interlaced, height, width);
    return stream.Bytes();
}

// A whole file around one frame's image data, without local table (global table of 2^bits).
Bytes wrapImageData(const Bytes& imageData, int width, int height, int bits, bool interlaced)
{
    GifBuilder b;
    b.header(width, height, bits);
    b.descriptor(0, 0, width, height, interlaced ? 0x40 : 0);
    b.raw(imageData);
    b.trailer();
    return b.bytes;
}

std::vector<std::uint8_t> decodeOurs(const Bytes& file, std::vector<std::string>* warnings = nullptr)
{
    TestImage image;
    loadGif(image, file);
    if (warnings)
        *warnings = image.warnings;
    if (image.Frames().Count() == 0 || image.Frames().Items(0)->Empty())
        return {};
    TGIFSubImage* frame = image.Frames().Items(0);
    return std::vector<std::uint8_t>(frame->Data(), frame->Data() + frame->DataSize());
}

struct EncodeCase {
    const char* name;
    int width, height, bits;
    Pattern pattern;
    bool interlaced;
    bool rle;
};

class EncoderRoundTrip : public ::testing::TestWithParam<EncodeCase> {};

} // namespace

TEST_P(EncoderRoundTrip, GiflibAndOurDecoderGiveBackThePixels)
{
    const EncodeCase& c = GetParam();
    const auto pixels = makePixels(c.width, c.height, 1 << c.bits, c.pattern, unsigned(c.width * 31 + c.bits));
    const Bytes data = encodeFrame(pixels, c.width, c.height, c.bits, c.interlaced, c.rle);
    const Bytes file = wrapImageData(data, c.width, c.height, c.bits, c.interlaced);

    const OracleGif oracle = giflibDecode(file);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    ASSERT_EQ(oracle.frames.size(), 1u);
    EXPECT_EQ(oracle.frames[0].pixels, pixels);

    std::vector<std::string> warnings;
    EXPECT_EQ(decodeOurs(file, &warnings), pixels);
    EXPECT_TRUE(warnings.empty()) << warnings.front();

    // Every sub-block but the last holds 255 bytes.
    std::size_t at = 1;
    while (data[at] != 0) {
        const std::size_t length = data[at];
        const bool last = data[at + 1 + length] == 0;
        if (!last) {
            EXPECT_EQ(length, 255u);
        }
        at += 1 + length;
    }
    EXPECT_EQ(at, data.size() - 1);
}

// LZW and RLE x 1..8 bits per pixel x interlaced or not x 1x1, 1xN, 17x9 and 256x256 noise (which
// fills the LZW table past 4096 codes at the larger depths).
std::vector<EncodeCase> generatedCases()
{
    static std::vector<std::string> names;
    struct Size {
        const char* name;
        int width, height;
        Pattern pattern;
    } sizes[] = {{"1x1", 1, 1, Pattern::Random}, {"1x37", 1, 37, Pattern::Random}, {"37x1", 37, 1, Pattern::Gradient},
                 {"17x9", 17, 9, Pattern::Random}, {"256x256_noise", 256, 256, Pattern::Random}};
    std::vector<EncodeCase> cases;
    names.reserve(2 * 8 * 2 * std::size(sizes));
    for (bool rle : {false, true})
        for (int bits = 1; bits <= 8; ++bits)
            for (bool interlaced : {false, true})
                for (const Size& size : sizes) {
                    names.push_back(std::string(rle ? "rle_" : "lzw_") + std::to_string(bits) + "bpp_" +
                                    (interlaced ? "interlaced_" : "") + size.name);
                    cases.push_back({names.back().c_str(), size.width, size.height, bits, size.pattern, interlaced, rle});
                }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Generated, EncoderRoundTrip, ::testing::ValuesIn(generatedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Table, EncoderRoundTrip,
    ::testing::Values(
        EncodeCase{"lzw_random_8bit", 300, 200, 8, Pattern::Random, false, false},
        EncodeCase{"lzw_random_1bit", 257, 61, 1, Pattern::Random, false, false},
        EncodeCase{"lzw_random_4bit_interlaced", 97, 83, 4, Pattern::Random, true, false},
        EncodeCase{"lzw_runs_8bit", 640, 480, 8, Pattern::Runs, false, false},
        EncodeCase{"lzw_flat_2bit", 512, 512, 2, Pattern::Flat, false, false},
        EncodeCase{"lzw_gradient_interlaced_3rows", 40, 3, 5, Pattern::Gradient, true, false},
        EncodeCase{"lzw_one_pixel", 1, 1, 1, Pattern::Random, false, false},
        EncodeCase{"rle_random_8bit", 300, 200, 8, Pattern::Random, false, true},
        EncodeCase{"rle_runs_8bit", 640, 480, 8, Pattern::Runs, false, true},
        EncodeCase{"rle_runs_2bit", 333, 222, 2, Pattern::Runs, false, true},
        EncodeCase{"rle_runs_3bit", 123, 77, 3, Pattern::Runs, true, true},
        EncodeCase{"rle_flat_8bit", 1000, 1000, 8, Pattern::Flat, false, true},
        EncodeCase{"rle_flat_1bit", 999, 17, 1, Pattern::Flat, false, true},
        EncodeCase{"rle_gradient_6bit", 600, 50, 6, Pattern::Gradient, false, true},
        EncodeCase{"rle_one_pixel", 1, 1, 4, Pattern::Random, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GifEncoder, OneBitImagesWriteMinimumCodeSizeTwoAndStartWithClear)
{
    const std::vector<std::uint8_t> pixels = {0, 1, 1, 0};
    const Bytes data = encodeFrame(pixels, 2, 2, 1, false, false);
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(data[2] & 0x07, 4) << "first 3-bit code is the clear code";
}

TEST(GifEncoder, WithoutPixelsWritesCodeSizeEndCodeAndTerminator)
{
    TMemoryStream stream;
    TLZWEncoder encoder(nullptr);
    encoder.Compress(stream, 4, 16, nullptr, false, 0, 0);
    // Code size 4: end code 17 in 5 bits.
    EXPECT_EQ(stream.Bytes(), (Bytes{4, 1, 17, 0}));
}

namespace {

int appendBytes(GifFileType* file, const GifByteType* buffer, int count)
{
    auto* out = static_cast<Bytes*>(file->UserData);
    out->insert(out->end(), buffer, buffer + count);
    return count;
}

// giflib's image data for the frame (minimum code size, sub-blocks, terminator), written by
// EGifPutLine under a global table of 2^max(2, bits) entries; empty when giflib refused it.
Bytes giflibImageData(const std::vector<std::uint8_t>& pixels, int width, int height, int bits)
{
    Bytes out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &appendBytes, &error);
    if (!file)
        return {};
    const int tableBits = std::max(2, bits);
    ColorMapObject* map = GifMakeMapObject(1 << tableBits, nullptr);
    bool ok = EGifPutScreenDesc(file, width, height, tableBits, 0, map) == GIF_OK &&
              EGifPutImageDesc(file, 0, 0, width, height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(file, const_cast<GifPixelType*>(pixels.data() + std::size_t(y) * std::size_t(width)),
                         width) == GIF_OK;
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    // Header, screen, table and descriptor before the data; the trailer after it.
    const std::size_t start = 6 + 7 + 3 * (std::size_t(1) << tableBits) + 10;
    if (!ok || out.size() <= start)
        return {};
    return Bytes(out.begin() + std::ptrdiff_t(start), out.end() - 1);
}

} // namespace

TEST(GifEncoder, LzwWritesTheSameBytesAsGiflib)
{
    // The same strings, the same clear points and code widths: the output is giflib's byte for
    // byte (so never larger), whichever table finds the strings (an array for up to 4 colours,
    // else the hash table).
    struct Case {
        const char* name;
        int width, height, bits;
        Pattern pattern;
    };
    const std::vector<Case> cases = {
        {"noise, 8 bits: the table fills and clears", 300, 200, 8, Pattern::Random},
        {"runs, 8 bits", 640, 120, 8, Pattern::Runs},
        {"noise, 1 bit", 257, 61, 1, Pattern::Random},
        {"noise, 2 bits", 200, 200, 2, Pattern::Random},
        {"flat, 2 bits: strings thousands of pixels long", 1200, 300, 2, Pattern::Flat},
        {"gradient, 2 bits", 1000, 40, 2, Pattern::Gradient},
        {"noise, 4 bits", 150, 150, 4, Pattern::Random},
        {"runs, 2 bits, small frame", 30, 20, 2, Pattern::Runs},
        {"one pixel", 1, 1, 1, Pattern::Flat},
    };
    for (const Case& c : cases) {
        const auto pixels = makePixels(c.width, c.height, 1 << c.bits, c.pattern, unsigned(c.width + c.bits));
        const Bytes ours = encodeFrame(pixels, c.width, c.height, c.bits, false, false);
        const Bytes theirs = giflibImageData(pixels, c.width, c.height, c.bits);
        ASSERT_FALSE(theirs.empty()) << c.name;
        EXPECT_EQ(ours, theirs) << c.name;
    }
}

TEST(GifEncoder, PixelPastTheColoursRaisesWhicheverTableFindsTheStrings)
{
    // Hostile pixels: an index past the colour count, early and late in frames coded through the
    // array (4 colours) and through the hash table (256).
    for (int colors : {2, 4, 256}) {
        for (std::size_t at : {std::size_t(0), std::size_t(4999)}) {
            std::vector<std::uint8_t> pixels(5000, 1);
            pixels[at] = std::uint8_t(colors == 256 ? 255 : colors);
            TMemoryStream stream;
            TLZWEncoder encoder(nullptr);
            const int bits = colors == 256 ? 8 : 2;
            const int limit = colors == 256 ? 255 : colors;
            EXPECT_EQ(errorOf([&] { encoder.Compress(stream, bits, limit, pixels.data(), false, 50, 100); }),
                      "Color not in color table")
                << colors << " colours, pixel " << at;
        }
    }
}

TEST(GifEncoder, PixelOutsideTheColorTableRaises)
{
    const std::vector<std::uint8_t> pixels = {0, 1, 5, 0};
    TMemoryStream stream;
    TLZWEncoder lzw(nullptr);
    EXPECT_THROW(
        {
            try {
                lzw.Compress(stream, 2, 4, pixels.data(), false, 2, 2);
            } catch (const GIFException& e) {
                EXPECT_STREQ(e.what(), "Color not in color table");
                throw;
            }
        },
        GIFException);
    TRLEEncoder rle(nullptr);
    EXPECT_THROW(rle.Compress(stream, 2, 4, pixels.data(), false, 2, 2), GIFException);
}

TEST(GifEncoder, LzwEmitsClearCodeWhenTheTableFills)
{
    // Random 8-bit data fills the 4096 codes quickly; a clear code (256) must appear after the first.
    const auto pixels = makePixels(200, 100, 256, Pattern::Random, 7);
    const Bytes data = encodeFrame(pixels, 200, 100, 8, false, false);
    Bytes codes;
    for (std::size_t at = 1; data[at] != 0; at += 1 + data[at])
        codes.insert(codes.end(), data.begin() + std::ptrdiff_t(at + 1), data.begin() + std::ptrdiff_t(at + 1 + data[at]));
    // Walk the code stream with the decoder's widths.
    std::size_t bit = 0;
    int width = 9, nextFree = 258, clears = 0;
    bool first = true;
    auto read = [&] {
        int code = 0;
        for (int i = 0; i < width; ++i, ++bit)
            code |= ((codes[bit / 8] >> (bit % 8)) & 1) << i;
        return code;
    };
    while ((bit + std::size_t(width)) <= codes.size() * 8) {
        const int code = read();
        if (code == 256) {
            ++clears;
            width = 9;
            nextFree = 258;
            first = true;
            continue;
        }
        if (code == 257)
            break;
        if (!first && nextFree < 4096) {
            ++nextFree;
            if (nextFree == (1 << width) && width < 12)
                ++width;
        }
        first = false;
    }
    EXPECT_GE(clears, 2);
}

TEST(GifWriter, CutsDataIntoSubBlocksOf255)
{
    TMemoryStream stream;
    {
        TGIFWriter writer(stream, nullptr);
        std::vector<std::uint8_t> data(300, 0xAB);
        writer.Write(data.data(), 300);
    }
    const Bytes& out = stream.Bytes();
    ASSERT_EQ(out.size(), 302u);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[256], 45);
}

TEST(GifWriter, RefusesReadAndSeek)
{
    TMemoryStream target;
    TGIFWriter writer(target, nullptr);
    std::uint8_t b;
    try {
        writer.Read(&b, 1);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid stream operation");
    }
    EXPECT_THROW(writer.Seek(0, TSeekOrigin::soBeginning), GIFException);
}

TEST(HashTable, FindsWhatWasInsertedAndNothingElse)
{
    THashTable table;
    std::mt19937 rng(3);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    for (std::uint32_t code = 258; code < 4095; ++code) {
        const std::uint32_t key = (rng() % 4096) * 256 + rng() % 256;
        if (table.Lookup(key) != 0xFFFF)
            continue;
        table.Insert(key, code);
        entries.emplace_back(key, code);
    }
    for (const auto& [key, code] : entries)
        EXPECT_EQ(table.Lookup(key), code);
    table.Clear();
    for (const auto& [key, code] : entries)
        EXPECT_EQ(table.Lookup(key), 0xFFFFu);
    // After a clear the table takes its full count of entries again, and no more.
    for (std::uint32_t i = 0; i < THashTable::MaxEntries; ++i)
        table.Insert(i * 37, i & 0xFFF);
    for (std::uint32_t i = 0; i < THashTable::MaxEntries; ++i)
        EXPECT_EQ(table.Lookup(i * 37), i & 0xFFF);
    EXPECT_EQ(table.Lookup(37 * THashTable::MaxEntries), 0xFFFFu);
    EXPECT_EQ(errorOf([&] { table.Insert(37 * THashTable::MaxEntries, 1); }), "Hash table full");
}

// ---- Decoder: crafted streams ----

namespace {

// Minimum code size 2: clear 4, end 5, codes of 3 bits at first.
Bytes twoByTwoCodes(bool withEnd)
{
    // Pixels 1, 2, 3, 0 as literal codes (the table grows: 6, 7 -> width 4 after the third).
    std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}};
    if (withEnd)
        codes.push_back({5, 4});
    return packCodes(codes);
}

Bytes fileWithFrames(const std::vector<Bytes>& imageData, int width, int height)
{
    GifBuilder b;
    b.header(width, height, 2);
    for (const Bytes& data : imageData) {
        b.descriptor(0, 0, width, height);
        b.raw(data);
    }
    b.trailer();
    return b.bytes;
}

Bytes imageData(int minCodeSize, const Bytes& codes, int blockSize = 255)
{
    GifBuilder b;
    b.data(minCodeSize, codes, blockSize);
    return b.bytes;
}

} // namespace

TEST(LzwDecoder, ReadsOneByteSubBlocks)
{
    const Bytes file = fileWithFrames({imageData(2, twoByTwoCodes(true), 1)}, 2, 2);
    std::vector<std::string> warnings;
    EXPECT_EQ(decodeOurs(file, &warnings), (std::vector<std::uint8_t>{1, 2, 3, 0}));
    EXPECT_TRUE(warnings.empty());
    // giflib agrees.
    const OracleGif oracle = giflibDecode(file);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(oracle.frames[0].pixels, (std::vector<std::uint8_t>{1, 2, 3, 0}));
}

TEST(LzwDecoder, RandomImagesInOneByteSubBlocksDecode)
{
    const auto pixels = makePixels(77, 55, 256, Pattern::Random, 11);
    const Bytes data = encodeFrame(pixels, 77, 55, 8, false, false);
    // Re-frame the code bytes into 1-byte sub-blocks.
    Bytes codes;
    for (std::size_t at = 1; data[at] != 0; at += 1 + data[at])
        codes.insert(codes.end(), data.begin() + std::ptrdiff_t(at + 1), data.begin() + std::ptrdiff_t(at + 1 + data[at]));
    GifBuilder b;
    b.header(77, 55, 8).descriptor(0, 0, 77, 55).data(8, codes, 1).trailer();
    EXPECT_EQ(decodeOurs(b.bytes), pixels);
}

TEST(LzwDecoder, ExtraCodesAfterTheLastPixelLoseNoFollowingFrame)
{
    // After the four pixels come more codes (literal 1s), several sub-blocks of them, then the end.
    std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}};
    for (int i = 0; i < 600; ++i)
        codes.push_back({1, 4});
    const Bytes first = imageData(2, packCodes(codes), 40);
    const Bytes second = imageData(2, twoByTwoCodes(true));
    TestImage image;
    loadGif(image, fileWithFrames({first, second}, 2, 2));
    ASSERT_EQ(image.Frames().Count(), 2);
    for (int i = 0; i < 2; ++i) {
        TGIFSubImage* frame = image.Frames().Items(i);
        EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + 4), (std::vector<std::uint8_t>{1, 2, 3, 0}));
    }
    EXPECT_TRUE(image.warnings.empty());
}

TEST(LzwDecoder, EndCodeBeforeTheLastPixelKeepsFillAndNextFrame)
{
    // Two pixels, then the end code; then a further sub-block of junk before the terminator.
    Bytes codes = packCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}});
    GifBuilder early;
    early.raw({2, int(codes.size())}).raw(codes).raw({3, 9, 9, 9, 0});
    TestImage image;
    GifBuilder b;
    b.header(2, 2, 2);
    b.gce(1, 0, 3); // transparent index 3: the fill of pixels never reached
    b.descriptor(0, 0, 2, 2).raw(early.bytes);
    b.descriptor(0, 0, 2, 2).raw(imageData(2, twoByTwoCodes(true)));
    b.trailer();
    loadGif(image, b.bytes);
    ASSERT_EQ(image.Frames().Count(), 2);
    TGIFSubImage* frame = image.Frames().Items(0);
    EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + 4), (std::vector<std::uint8_t>{1, 2, 3, 3}));
    TGIFSubImage* second = image.Frames().Items(1);
    EXPECT_EQ(second->Pixels(1, 1), 0);
}

TEST(LzwDecoder, DataStoppingHalfWayShowsTheFillAndRaisesNothing)
{
    const auto pixels = makePixels(20, 20, 4, Pattern::Random, 5);
    const Bytes data = encodeFrame(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 200), 20, 10, 2,
                                   false, false);
    // Announce 20 rows, give data for 10 (its own end code ends the frame early).
    GifBuilder b;
    b.header(20, 20, 2).descriptor(0, 0, 20, 20).raw(data).trailer();
    const auto decoded = decodeOurs(b.bytes);
    ASSERT_EQ(decoded.size(), 400u);
    EXPECT_TRUE(std::equal(decoded.begin(), decoded.begin() + 200, pixels.begin()));
    EXPECT_TRUE(std::all_of(decoded.begin() + 200, decoded.end(), [](std::uint8_t p) { return p == 0; }));
}

TEST(LzwDecoder, StoppingEarlyLeavesEveryPixelAfterTheLastDecodedOneAtTheFill)
{
    // Minimum code size 3 (clear 8, end 9, next free 10, codes of 4 bits). Every string is made of
    // 1s, and pixels are copied in blocks that may run past a string's end: whatever stops the
    // data, the pixels after the last decoded one keep the fill (3), never a block's overrun.
    struct Case {
        const char* name;
        std::vector<int> codes;
        bool terminator;
        int ones;
        const char* warning;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"end code", {8, 1, 1, 10, 9}, true, 4, "", ""},
        {"undefined code right after a clear", {8, 1, 1, 8, 12}, true, 2, "", ""},
        {"codes run out at the terminator", {8, 1, 1, 10}, true, 4, "Decoder bit buffer under-run", ""},
        {"stream cut inside the sub-blocks", {8, 1, 1, 10}, false, 4, "", ""},
        // 12 is one past the table: entry 11; then 11 makes entry 12 with itself as prefix.
        {"hostile: entry chained to itself", {8, 1, 1, 12, 11, 12}, true, 6, "", "Circular decoder table entry"},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> widths;
        for (int code : c.codes)
            widths.push_back({code, 4});
        const Bytes codes = packCodes(widths);
        GifBuilder data;
        data.raw({3, int(codes.size())}).raw(codes);
        if (c.terminator)
            data.raw({0});
        TMemoryStream stream(data.bytes.data(), std::int64_t(data.bytes.size()));
        std::vector<std::string> warnings;
        LzwDecoder decoder(stream, [&](const void*, std::uint8_t, const std::string& m) { warnings.push_back(m); },
                           nullptr);
        std::vector<std::uint8_t> pixels(64, 3);
        EXPECT_EQ(errorOf([&] { decoder.Decode(pixels.data(), 8, 8, false); }), c.error) << c.name;
        std::vector<std::uint8_t> expected(64, 3);
        std::fill_n(expected.begin(), c.ones, 1);
        EXPECT_EQ(pixels, expected) << c.name;
        EXPECT_EQ(warnings, *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{}) << c.name;
        if (!*c.error) {
            EXPECT_EQ(stream.Position(), std::int64_t(data.bytes.size())) << c.name << ": stands after the data";
        }
    }
}

TEST(LzwDecoder, ClearCodeBeforeEveryPixelDecodesLikeGiflib)
{
    // Hostile but valid: a clear before every literal (and runs of clears), so the table is
    // emptied once per pixel; strings made between clears must not leak past them.
    struct Case {
        const char* name;
        int minCodeSize;
        int clearsBetween;  // clear codes before each pixel
        int stringsBetween; // codes naming the entry just made, after each literal
    };
    const std::vector<Case> cases = {
        {"one clear per pixel, 8 bits", 8, 1, 0},
        {"three clears per pixel, 2 bits", 2, 3, 0},
        {"clear after a few strings, 4 bits", 4, 1, 3},
    };
    for (const Case& c : cases) {
        const int clear = 1 << c.minCodeSize;
        std::vector<std::pair<int, int>> codes;
        std::vector<std::uint8_t> expected;
        for (int i = 0; expected.size() < 3000; ++i) {
            for (int k = 0; k < c.clearsBetween; ++k)
                codes.push_back({clear, c.minCodeSize + 1});
            const int pixel = (i * 5) % clear;
            codes.push_back({pixel, c.minCodeSize + 1});
            expected.push_back(std::uint8_t(pixel));
            // Then entries clear + 2, clear + 3, ...: each the previous string and its first pixel.
            int width = c.minCodeSize + 1;
            for (int k = 0; k < c.stringsBetween; ++k) {
                const int code = clear + 2 + k;
                codes.push_back({code, width});
                expected.insert(expected.end(), std::size_t(k + 2), std::uint8_t(pixel));
                if (code + 1 >= (1 << width))
                    ++width;
            }
        }
        codes.push_back({clear + 1, c.minCodeSize + 1});
        const int width = int(expected.size());
        GifBuilder b;
        b.header(width, 1, std::max(1, c.minCodeSize)).descriptor(0, 0, width, 1)
            .data(c.minCodeSize, packCodes(codes)).trailer();
        std::vector<std::string> warnings;
        EXPECT_EQ(decodeOurs(b.bytes, &warnings), expected) << c.name;
        EXPECT_TRUE(warnings.empty()) << c.name;
        const OracleGif oracle = giflibDecode(b.bytes);
        ASSERT_TRUE(oracle.ok) << c.name << ": " << oracle.error;
        EXPECT_EQ(oracle.frames[0].pixels, expected) << c.name;
    }
}

TEST(LzwDecoder, MissingEndCodeUnderRunsWithWarningAndKeepsNextFrame)
{
    // Two pixels and then the zero-length block: the codes run out.
    const Bytes codes = packCodes({{4, 3}, {1, 3}, {2, 3}});
    TestImage image;
    loadGif(image, fileWithFrames({imageData(2, codes), imageData(2, twoByTwoCodes(true))}, 8, 8));
    ASSERT_EQ(image.Frames().Count(), 2);
    EXPECT_EQ(image.count("Decoder bit buffer under-run"), 1);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(1, 0), 2);
    EXPECT_EQ(image.Frames().Items(1)->Pixels(2, 0), 3);
}

TEST(LzwDecoder, CodeStraddlingTheTerminatorIsAnUnderRunNotStaleBytes)
{
    // The last sub-block ends in the middle of a code: the reader reports an under-run.
    Bytes codes = packCodes({{4, 3}, {1, 3}, {2, 3}});
    codes.resize(1); // 8 bits: clear, 1 and two bits of the third code
    TestImage image;
    loadGif(image, fileWithFrames({imageData(2, codes)}, 2, 2));
    ASSERT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(image.count("Decoder bit buffer under-run"), 1);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(0, 0), 1);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(1, 0), 0);
}

TEST(LzwDecoder, SubBlockLongerThanTheStreamIsCutWithWarning)
{
    GifBuilder b;
    b.header(2, 2, 2).descriptor(0, 0, 2, 2);
    const Bytes codes = twoByTwoCodes(true);
    b.raw({2, 200}).raw(codes); // announces 200 bytes, the file ends after the codes
    TestImage image;
    loadGif(image, b.bytes);
    EXPECT_EQ(image.count("Premature end of data"), 1);
    ASSERT_EQ(image.Frames().Count(), 1);
    EXPECT_EQ(image.Frames().Items(0)->Pixels(0, 1), 3);
}

TEST(LzwDecoder, SubBlockCutShortIsReportedOnlyWhenTheCodesReachIt)
{
    // Two sub-blocks; the second announces 200 bytes and the file ends 3 bytes into it. Sub-blocks
    // are read ahead of the codes, but a cut one is reported where the codes need it.
    struct Case {
        const char* name;
        Bytes firstBlockCodes;
        int cutWarnings;
        std::vector<std::uint8_t> pixels;
    };
    const std::vector<Case> cases = {
        {"all pixels before the cut block", twoByTwoCodes(false), 0, {1, 2, 3, 0}},
        // Clear and 1 (3 bits each): the next code starts in the cut block.
        {"codes run into the cut block", packCodes({{4, 3}, {1, 3}}), 1, {1, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        GifBuilder b;
        b.header(2, 2, 2).descriptor(0, 0, 2, 2);
        b.raw({2, int(c.firstBlockCodes.size())}).raw(c.firstBlockCodes).raw({200, 0, 0, 0});
        TestImage image;
        loadGif(image, b.bytes);
        EXPECT_EQ(image.count("Premature end of data"), c.cutWarnings) << c.name;
        ASSERT_EQ(image.Frames().Count(), 1) << c.name;
        TGIFSubImage* frame = image.Frames().Items(0);
        EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + 4), c.pixels) << c.name;
    }
}

TEST(LzwDecoder, SelfReferencingEntryRaisesCircular)
{
    // Minimum code size 2 (clear 4, end 5, next free 6). Clear, 1 (old 1); code 7, above the next
    // free code, makes entry 6 and old 7; code 6 makes entry 7 with prefix old = 7 itself; the
    // next code 7 (now 4 bits) walks into it.
    const Bytes codes = packCodes({{4, 3}, {1, 3}, {7, 3}, {6, 3}, {7, 4}});
    TestImage image;
    try {
        loadGif(image, fileWithFrames({imageData(2, codes)}, 8, 8));
        FAIL() << "no error";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Circular decoder table entry");
    }
}

TEST(LzwDecoder, ChainLongerThanTheTableRaisesCircularInsteadOfOverflowing)
{
    // Minimum code size 3 (clear 8, next free 10). Clear, 1; code 12 (undefined) makes entry 10
    // and old 12; code 11 makes entry 11 with prefix 12; code 1 makes entry 12 with prefix 11.
    // Entries 11 and 12 now point at each other: code 11 is an endless chain.
    const Bytes codes = packCodes({{8, 4}, {1, 4}, {12, 4}, {11, 4}, {1, 4}, {11, 4}});
    GifBuilder b;
    b.header(8, 8, 3).descriptor(0, 0, 8, 8).data(3, codes).trailer();
    TestImage image;
    try {
        loadGif(image, b.bytes);
        FAIL() << "no error";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Circular decoder table entry");
    }
}

TEST(LzwDecoder, RandomCodeStreamsDecodeOrRaiseButNeverOverrun)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 500; ++round) {
        std::vector<std::pair<int, int>> codes = {{4, 3}};
        for (int i = 0; i < 200; ++i) {
            const int width = i < 2 ? 3 : i < 10 ? 4 : 5;
            codes.push_back({int(rng() % unsigned(1 << width)), width});
        }
        TestImage image;
        try {
            loadGif(image, fileWithFrames({imageData(2, packCodes(codes), int(rng() % 5) + 1)}, 32, 32));
        } catch (const GIFException&) {
        }
    }
}

TEST(LzwDecoder, MinimumCodeSizeAboveEightIsReadAsEight)
{
    const auto pixels = makePixels(16, 16, 256, Pattern::Random, 9);
    Bytes data = encodeFrame(pixels, 16, 16, 8, false, false);
    data[0] = 11;
    GifBuilder b;
    b.header(16, 16, 8).descriptor(0, 0, 16, 16).raw(data).trailer();
    EXPECT_EQ(decodeOurs(b.bytes), pixels);
}

TEST(LzwDecoder, FullTableWithoutClearContinuesWithTwelveBitCodes)
{
    // Literal codes only, never a clear: after 4096 entries the width stays 12.
    const int count = 5000;
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    std::vector<std::uint8_t> expected;
    int nextFree = 258, width = 9;
    bool first = true;
    for (int i = 0; i < count; ++i) {
        const int pixel = (i * 7) % 256;
        codes.push_back({pixel, width});
        expected.push_back(std::uint8_t(pixel));
        if (!first && nextFree < 4096) {
            ++nextFree;
            if (nextFree == (1 << width) && width < 12)
                ++width;
        }
        first = false;
    }
    codes.push_back({257, width});
    GifBuilder b;
    b.header(100, 50, 8).descriptor(0, 0, 100, 50).data(8, packCodes(codes)).trailer();
    EXPECT_EQ(decodeOurs(b.bytes), expected);
    const OracleGif oracle = giflibDecode(b.bytes);
    ASSERT_TRUE(oracle.ok) << oracle.error;
    EXPECT_EQ(oracle.frames[0].pixels, expected);
}

TEST(LzwDecoder, RandomValidCodeStreamsDecodeLikeGiflibAndCutFramesKeepTheirStart)
{
    // Streams of codes that each name a defined entry or the one being defined, with clears at
    // random, a full table now and then and strings cut by the end of a frame: the decoder copies
    // strings from the frame there; giflib walks its table.
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        const int minCodeSize = 2 + int(rng() % 7);
        const int clear = 1 << minCodeSize;
        std::vector<std::pair<int, int>> codes = {{clear, minCodeSize + 1}};
        std::vector<int> length(4096, 1);
        int nextFree = clear + 2, width = minCodeSize + 1, old = -1;
        std::int64_t pixels = 0;
        // Every tenth round never clears and runs long enough to fill the table.
        const bool clears = round % 10 != 1;
        const std::int64_t target = clears ? 2000 + std::int64_t(rng() % 30000) : 300000;
        bool filled = false;
        while (pixels < target) {
            int code;
            if (old >= 0 && clears && rng() % 200 == 0) {
                codes.push_back({clear, width});
                nextFree = clear + 2;
                width = minCodeSize + 1;
                old = -1;
                continue;
            }
            if (old < 0)
                code = int(rng() % unsigned(clear));
            else {
                const int top = nextFree < 4096 ? nextFree : 4095;
                code = int(rng() % unsigned(top + 1));
                if (code == clear || code == clear + 1)
                    code = int(rng() % unsigned(clear));
            }
            codes.push_back({code, width});
            const int codeLength = code < clear ? 1 : code < nextFree ? length[std::size_t(code)] : length[std::size_t(old)] + 1;
            pixels += codeLength;
            if (old >= 0 && nextFree < 4096) {
                length[std::size_t(nextFree)] = length[std::size_t(old)] + 1;
                ++nextFree;
                if (nextFree == (1 << width) && width < 12)
                    ++width;
            }
            old = code;
            filled = filled || nextFree == 4096;
        }
        EXPECT_TRUE(clears || filled) << "round " << round;
        codes.push_back({clear + 1, width});
        // Frames are at most 65535 wide: long streams go into rows of 4000 (the rest is cut off).
        const int total = int(pixels);
        const int frameWidth = total <= 60000 ? total : 4000;
        const int frameHeight = total / frameWidth;
        GifBuilder b;
        b.header(frameWidth, frameHeight, minCodeSize).descriptor(0, 0, frameWidth, frameHeight)
            .data(minCodeSize, packCodes(codes)).trailer();
        const auto ours = decodeOurs(b.bytes);
        const OracleGif oracle = giflibDecode(b.bytes);
        ASSERT_TRUE(oracle.ok) << oracle.error;
        ASSERT_EQ(ours, oracle.frames[0].pixels) << "round " << round;
        // The same data in a shorter frame (cut inside a string), and interlaced in rows.
        const int cutWidth = frameHeight == 1 ? frameWidth - 1 - int(rng() % 50) : frameWidth;
        const int cutHeight = frameHeight == 1 ? 1 : frameHeight - 1;
        GifBuilder shorter;
        shorter.header(cutWidth, cutHeight, minCodeSize).descriptor(0, 0, cutWidth, cutHeight)
            .data(minCodeSize, packCodes(codes)).trailer();
        EXPECT_EQ(decodeOurs(shorter.bytes),
                  std::vector<std::uint8_t>(ours.begin(), ours.begin() + std::ptrdiff_t(cutWidth) * cutHeight));
        const int rows = 2 + int(rng() % 9), rowWidth = std::min(total / rows, 60000);
        GifBuilder interlaced;
        interlaced.header(rowWidth, rows, minCodeSize).descriptor(0, 0, rowWidth, rows, 0x40)
            .data(minCodeSize, packCodes(codes)).trailer();
        const OracleGif oracleRows = giflibDecode(interlaced.bytes);
        ASSERT_TRUE(oracleRows.ok);
        EXPECT_EQ(decodeOurs(interlaced.bytes), oracleRows.frames[0].pixels);
    }
}

