// Malformed files read whole (header, frames, trailer) and rendered: each ends in its warning or
// error, keeps what it can, and never reads or writes outside its buffers (the sanitizers watch).
// Part of the fixtures are written from text by giflib's gifbuild, an independent encoder.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstring>
#include <functional>

#include "gif/file/graphic_control_extension.h"
#include "gif/file/sub_image.h"
#include "support/needs.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// Four colours a, b, c, d; frame 1 "abcd/dcba" behind a graphic control block of 5 bytes
// (transparent index 3), a comment, frame 2 "dddd/abca".
const char* const kGifbuildText = R"(screen width 4
screen height 2
screen colors 4
screen background 0
pixel aspect byte 0

screen map
	rgb 000 000 000 is a
	rgb 255 000 000 is b
	rgb 000 255 000 is c
	rgb 000 000 255 is d
end

extension f9
\x01\x00\x00\x03\x09
end

image # 1
image left 0
image top 0
image bits 4 by 2
abcd
dcba

comment
hello
end

image # 2
image left 0
image top 0
image bits 4 by 2
dddd
abca
)";

Bytes gifbuild(const char* text)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("source.txt");
    writeFile(source, Bytes(text, text + std::strlen(text)));
    QByteArray output;
    if (!run("gifbuild", {source}, &output))
        return {};
    return Bytes(output.begin(), output.end());
}

// A 2x2 frame of minimum code size 2 over the global table, with the given image data.
Bytes twoFrames(const Bytes& firstData, const Bytes& secondData)
{
    GifBuilder b;
    b.header(2, 2, 2);
    b.descriptor(0, 0, 2, 2).raw(firstData);
    b.descriptor(0, 0, 2, 2).raw(secondData);
    b.trailer();
    return b.bytes;
}

Bytes data(const Bytes& codes, int blockSize = 255)
{
    GifBuilder b;
    b.data(2, codes, blockSize);
    return b.bytes;
}

// Clear, 1, 2, 3, 0, end: the pixels 1 2 / 3 0.
const Bytes kGoodCodes = packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}});

struct MalformedCase {
    const char* name;
    std::function<Bytes()> make; // empty bytes: the fixture tool is missing
    std::string error;           // the GIFException raised, or "" for none
    std::vector<std::string> warnings;
    int frames;                  // frames read (up to the error)
    std::vector<std::uint8_t> firstPixels;
};

class MalformedFile : public ::testing::TestWithParam<MalformedCase> {};

} // namespace

TEST_P(MalformedFile, EndsInItsReportAndKeepsWhatItCan)
{
    const MalformedCase& c = GetParam();
    const Bytes bytes = c.make();
    QUORVALE_NEEDS(!bytes.empty(), "gifbuild");
    TestImage image;
    EXPECT_EQ(errorOf([&] { loadGif(image, bytes); }), c.error);
    EXPECT_EQ(image.warnings, c.warnings);
    ASSERT_EQ(image.Frames().Count(), c.frames);
    if (!c.firstPixels.empty()) {
        TGIFSubImage* first = image.Frames().Items(0);
        ASSERT_EQ(first->DataSize(), std::int64_t(c.firstPixels.size()));
        EXPECT_EQ(std::vector<std::uint8_t>(first->Data(), first->Data() + first->DataSize()), c.firstPixels);
    }
    // Whatever was read renders and writes back without trouble.
    for (int i = 0; i < image.Frames().Count(); ++i) {
        TGIFSubImage* frame = image.Frames().Items(i);
        if (!frame->Empty()) {
            EXPECT_FALSE(frame->GetBitmap().isNull());
        }
    }
    if (image.Frames().Count() > 0) {
        EXPECT_TRUE(giflibDecode(saveGif(image)).ok);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedFile,
    ::testing::Values(
        MalformedCase{"gifbuild_graphic_control_of_five_bytes", [] { return gifbuild(kGifbuildText); }, "", {}, 2,
                      {0, 1, 2, 3, 3, 2, 1, 0}},
        MalformedCase{"gifbuild_truncated_in_second_frame",
                      [] {
                          Bytes b = gifbuild(kGifbuildText);
                          b.resize(b.size() < 6 ? 0 : b.size() - 6);
                          return b;
                      },
                      "", {"Premature end of data"}, 2, {0, 1, 2, 3, 3, 2, 1, 0}},
        MalformedCase{"gifbuild_truncated_in_colour_table",
                      [] {
                          Bytes b = gifbuild(kGifbuildText);
                          b.resize(b.size() < 20 ? 0 : 20);
                          return b;
                      },
                      "Premature end of data", {}, 0, {}},
        MalformedCase{"gifbuild_truncated_in_image_descriptor",
                      [] {
                          Bytes b = gifbuild(kGifbuildText);
                          b.resize(b.size() < 40 ? 0 : 40);
                          return b;
                      },
                      "Premature end of data", {}, 0, {}},
        MalformedCase{"clear_then_end_with_junk_after",
                      [] {
                          // Clear, end; then a sub-block of junk before the terminator.
                          Bytes codes = packCodes({{4, 3}, {5, 3}});
                          GifBuilder first;
                          first.raw({2, int(codes.size())}).raw(codes).raw({4, 0xFF, 0xEE, 0xDD, 0xCC, 0});
                          return twoFrames(first.bytes, data(kGoodCodes));
                      },
                      "", {}, 2, {0, 0, 0, 0}},
        MalformedCase{"zero_length_block_mid_stream",
                      [] {
                          // Clear and one pixel, the terminator, then the rest of the codes as a
                          // block the file loop does not know.
                          const Bytes codes = packCodes({{4, 3}, {1, 3}});
                          GifBuilder first;
                          first.raw({2, int(codes.size())}).raw(codes).raw({0}).raw({2, 0x53, 0x0A, 0});
                          return twoFrames(first.bytes, data(kGoodCodes));
                      },
                      "", {"Decoder bit buffer under-run", "Unknown GIF block type", "Invalid Image trailer"}, 1,
                      {1, 0, 0, 0}},
        MalformedCase{"extra_pixels_past_the_frame",
                      [] {
                          std::vector<std::pair<int, int>> codes = {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}};
                          for (int i = 0; i < 12; ++i)
                              codes.push_back({2, 4});
                          codes.push_back({5, 5});
                          return twoFrames(data(packCodes(codes)), data(kGoodCodes));
                      },
                      "", {}, 2, {1, 2, 3, 0}},
        MalformedCase{"end_code_first",
                      [] { return twoFrames(data(packCodes({{5, 3}})), data(kGoodCodes)); }, "", {}, 2, {0, 0, 0, 0}},
        MalformedCase{"string_code_right_after_clear",
                      [] { return twoFrames(data(packCodes({{4, 3}, {6, 3}, {5, 3}})), data(kGoodCodes)); }, "", {},
                      2, {0, 0, 0, 0}},
        MalformedCase{"cycle_of_three_entries",
                      [] {
                          // Minimum code size 3 (clear 8, next free 10); each code read makes the
                          // next entry with the previous code as its prefix. Codes 1, 1, 13, 14,
                          // 12, 12 make 12 -> 13 -> 14 -> 12; the last 12 walks that cycle.
                          const Bytes codes =
                              packCodes({{8, 4}, {1, 4}, {1, 4}, {13, 4}, {14, 4}, {12, 4}, {12, 4}, {12, 4}});
                          GifBuilder b;
                          b.header(8, 8, 3).descriptor(0, 0, 8, 8).data(3, codes).trailer();
                          return b.bytes;
                      },
                      "Circular decoder table entry", {}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });
