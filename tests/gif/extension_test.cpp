// Extensions: graphic control, text, comment, application (known and unknown), loop; registries.

#include <gtest/gtest.h>

#include "gif/file/application_extension.h"
#include "gif/file/comment_extension.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/file/text_extension.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// The encoded pixel data for one 2x2 frame. Every built file shares it, so decoding the frame
// never gets in the way of the extension under test.
const Bytes kPixels = packCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {5, 4}});

// A 2x2 image whose first frame is preceded by the given extension bytes.
Bytes withExtensions(const Bytes& extensions, bool secondFrame = false)
{
    // The extension bytes go raw between the global table and the image descriptor, so the reader
    // takes them as the first frame's extensions. The optional second frame lets a test see
    // whether a misread extension swallowed the image after it.
    GifBuilder b;
    b.header(2, 2, 2).raw(extensions).descriptor(0, 0, 2, 2).data(2, kPixels);
    if (secondFrame)
        b.descriptor(0, 0, 2, 2).data(2, kPixels);
    b.trailer();
    return b.bytes;
}

// The bytes between the header (with its 4-colour table) and the first image separator.
Bytes extensionBytes(const Bytes& file)
{
    // The 13 bytes of signature and logical screen descriptor are skipped, then 4 colours of 3
    // bytes each. The scan stops at the first image separator 0x2C, so the result holds what was
    // written before the first frame.
    const auto start = file.begin() + 13 + 12;
    auto end = start;
    while (*end != 0x2C)
        ++end;
    return Bytes(start, end);
}

} // namespace

// One row of the graphic control table: the raw block and the values the loaded frame must report.
struct GCECase {
    const char* name;
    Bytes block; // "!" 0xF9 and what follows
    bool transparent;
    int index;
    int delay;
    int disposal;
};

class GraphicControlTest : public ::testing::TestWithParam<GCECase> {};

// Each case loads with a second frame behind it. If the reader took the wrong number of bytes for
// the block, the second image descriptor would be lost and only one frame would be counted.
TEST_P(GraphicControlTest, ReadsByBlockSizeAndKeepsTheFrameWhole)
{
    const GCECase& c = GetParam();
    TestImage image;
    loadGif(image, withExtensions(c.block, true));
    ASSERT_EQ(image.Frames().Count(), 2) << "the frame was split";
    TGIFSubImage* frame = image.Frames().Items(0);
    EXPECT_FALSE(frame->Empty());
    ASSERT_NE(frame->GraphicControlExtension, nullptr);
    EXPECT_EQ(frame->Transparent, c.transparent);
    EXPECT_EQ(frame->GraphicControlExtension->TransparentColorIndex(), c.index);
    EXPECT_EQ(frame->GraphicControlExtension->Delay(), c.delay);
    EXPECT_EQ(frame->GraphicControlExtension->Disposal(), c.disposal);
    EXPECT_TRUE(image.warnings.empty()) << image.warnings.front();
    // Written back as a standard block that giflib reads.
    const OracleGif oracle = giflibDecode(saveGif(image));
    ASSERT_TRUE(oracle.ok) << oracle.error;
    ASSERT_EQ(oracle.frames.size(), 2u);
    // giflib reports no transparency as -1, so a cleared transparent flag must not let the stored
    // index through into the written block.
    EXPECT_EQ(oracle.frames[0].transparent, c.transparent ? c.index : -1);
    EXPECT_EQ(oracle.frames[0].delay, c.delay);
}

// The packed byte holds disposal in bits 2 to 4 and transparency in bit 0. For "standard", 0x09
// gives disposal 2 and transparent, the little-endian pair 10, 0 gives delay 10, and the index is
// 3. In "size_6_with_subblock", delay bytes 1, 1 give 257, the extra data bytes 8, 8 are skipped
// and the sub-block 2, 7, 7 is passed over. "size_3" has no index byte, so the index reads 0.
INSTANTIATE_TEST_SUITE_P(Table, GraphicControlTest,
    ::testing::Values(
        GCECase{"standard", {0x21, 0xF9, 4, 0x09, 10, 0, 3, 0}, true, 3, 10, 2},
        GCECase{"size_5", {0x21, 0xF9, 5, 0x01, 7, 0, 2, 99, 0}, true, 2, 7, 0},
        // The size byte says 5 but the block is laid out as the standard one: four data bytes
        // and its terminator, then the image.
        GCECase{"size_5_standard_layout", {0x21, 0xF9, 5, 0x05, 9, 0, 1, 0}, true, 1, 9, 1},
        // Both readings end on a zero byte; the one followed by the image is taken.
        GCECase{"size_5_last_data_byte_zero", {0x21, 0xF9, 5, 0x01, 7, 0, 2, 0, 0}, true, 2, 7, 0},
        GCECase{"size_4_with_a_stray_subblock", {0x21, 0xF9, 4, 0x01, 3, 0, 1, 2, 0xAA, 0xBB, 0}, true, 1, 3, 0},
        GCECase{"size_6_with_subblock", {0x21, 0xF9, 6, 0x05, 1, 1, 1, 8, 8, 2, 7, 7, 0}, true, 1, 257, 1},
        GCECase{"size_3", {0x21, 0xF9, 3, 0x0C, 20, 0, 0}, false, 0, 20, 3},
        GCECase{"not_transparent", {0x21, 0xF9, 4, 0x00, 0, 0, 5, 0}, false, 5, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Packed 0x0B sets disposal 2, the user-input bit and transparency, and the delay is 0x1234; every
// bit must survive a load and save unchanged.
TEST(GraphicControl, StandardBlockIsWrittenBackByteForByte)
{
    const Bytes block = {0x21, 0xF9, 4, 0x0B, 0x34, 0x12, 3, 0};
    TestImage image;
    loadGif(image, withExtensions(block));
    EXPECT_EQ(extensionBytes(saveGif(image)), block);
}

// The block stops after its first data byte and no image follows; the shortfall is reported once
// as a warning, not thrown.
TEST(GraphicControl, CutShortAtTheEndOfTheFileWarns)
{
    GifBuilder b;
    b.header(2, 2, 2).raw({0x21, 0xF9, 4, 1, 0});
    TestImage image;
    loadGif(image, b.bytes);
    EXPECT_EQ(image.count("Premature end of data"), 1);
}

// Two control blocks precede one image. The first becomes the frame's GraphicControlExtension, yet
// both stay in its extension list and are written back in their order.
TEST(GraphicControl, TwoBeforeOneImageFirstIsTheFramesBothWritten)
{
    const Bytes blocks = {0x21, 0xF9, 4, 0x01, 5, 0, 1, 0, 0x21, 0xF9, 4, 0x00, 9, 0, 2, 0};
    TestImage image;
    loadGif(image, withExtensions(blocks));
    TGIFSubImage* frame = image.Frames().Items(0);
    ASSERT_EQ(frame->Extensions().Count(), 2);
    EXPECT_EQ(frame->GraphicControlExtension, frame->Extensions().Items(0));
    EXPECT_EQ(extensionBytes(saveGif(image)), blocks);
}

// Built without a file: adding the control block to the list links it to the frame, and the
// frame's Transparent flag follows the block's.
TEST(GraphicControl, PropertiesAndFrameTransparency)
{
    TestImage image;
    auto* frame = new TGIFSubImage(&image);
    image.Frames().Add(frame);
    frame->ColorMap().Add(0);
    frame->ColorMap().Add(0xFFFFFF);
    auto* gce = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(gce);
    EXPECT_EQ(frame->GraphicControlExtension, gce);
    gce->SetTransparent(true);
    EXPECT_TRUE(frame->Transparent);
    gce->SetTransparentColorIndex(1);
    EXPECT_EQ(gce->TransparentColorIndex(), 1);
    // The frame's table has two colours, so index 2 is refused with one warning and the index
    // falls back to 0.
    gce->SetTransparentColorIndex(2);
    EXPECT_EQ(gce->TransparentColorIndex(), 0);
    EXPECT_EQ(image.count("Invalid color index"), 1);
    gce->SetDisposal(3);
    gce->SetDelay(500);
    EXPECT_EQ(gce->Disposal(), 3);
    EXPECT_TRUE(gce->Transparent());
    EXPECT_FALSE(gce->UserInput());
    // Removing the block from the list unlinks it, which also clears the frame's transparency.
    frame->Extensions().Delete(0);
    EXPECT_FALSE(frame->Transparent);
    EXPECT_EQ(frame->GraphicControlExtension, nullptr);
}

TEST(TextExtensions, CommentOf600BytesIsWrittenInThreeBlocksAndReadAsThreeLines)
{
    TestImage image;
    auto* frame = new TGIFSubImage(&image);
    image.Frames().Add(frame);
    auto* comment = new TGIFCommentExtension(frame);
    frame->Extensions().Add(comment);
    comment->Text = {std::string(600, 'c')};
    TMemoryStream stream;
    comment->SaveToStream(stream);
    const Bytes& bytes = stream.Bytes();
    // The 600 bytes are split as 255 + 255 + 90, each led by its length byte, between the two-byte
    // introducer and label and the zero terminator: 2 + 256 + 256 + 91 + 1 = 606.
    ASSERT_EQ(bytes.size(), 2u + 1 + 255 + 1 + 255 + 1 + 90 + 1);
    // The length bytes sit at offsets 2, 2 + 256 = 258 and 258 + 256 = 514.
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[258], 255);
    EXPECT_EQ(bytes[514], 90);
    stream.SetPosition(0);
    TGIFCommentExtension read(frame);
    read.LoadFromStream(stream);
    // Each sub-block reads back as one line, so one 600-character line returns as three.
    ASSERT_EQ(read.Text.size(), 3u);
    EXPECT_EQ(read.Text[2].size(), 90u);
}

TEST(TextExtensions, PlainTextHeaderHonoursItsBlockSize)
{
    // Block size 14: two extra header bytes, then the text, then a frame that must survive.
    const Bytes block = {0x21, 0x01, 14, 1, 0, 2, 0, 30, 0, 40, 0, 5, 6, 7, 8, 0xAA, 0xBB, 2, 'h', 'i', 0};
    TestImage image;
    loadGif(image, withExtensions(block, true));
    ASSERT_EQ(image.Frames().Count(), 2);
    auto* text = dynamic_cast<TGIFTextExtension*>(image.Frames().Items(0)->Extensions().Items(0));
    ASSERT_NE(text, nullptr);
    // The header fields are little-endian pairs: left 1, top 2, width 30, height 40. Then come
    // cell size 5 by 6 and colour indexes 7 and 8. The bytes 0xAA 0xBB beyond the standard twelve
    // are skipped before the text sub-block.
    EXPECT_EQ(text->PlainTextExtension.Left, 1);
    EXPECT_EQ(text->PlainTextExtension.Height, 40);
    EXPECT_EQ(text->PlainTextExtension.TextBGColorIndex, 8);
    EXPECT_EQ(text->Text, (std::vector<std::string>{"hi"}));
    // Written as a standard 12-byte header.
    EXPECT_EQ(extensionBytes(saveGif(image)),
              (Bytes{0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 40, 0, 5, 6, 7, 8, 2, 'h', 'i', 0}));
}

TEST(ApplicationExtensions, LoopExtensionUnderBothIdentifiers)
{
    // The sub-block 3, 1, 5, 0 holds identifier 1 and the loop count 5 as a little-endian pair.
    // One class serves both identifiers and writes back the one it read.
    for (const char* ident : {"NETSCAPE2.0", "ANIMEXTS1.0"}) {
        Bytes block = {0x21, 0xFF, 11};
        block.insert(block.end(), ident, ident + 11);
        block.insert(block.end(), {3, 1, 5, 0, 0});
        TestImage image;
        loadGif(image, withExtensions(block));
        auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(image.Frames().Items(0)->Extensions().Items(0));
        ASSERT_NE(loop, nullptr) << ident;
        EXPECT_EQ(loop->Loops, 5);
        // No buffer-size sub-block is present, so BufferSize stays 0.
        EXPECT_EQ(loop->BufferSize, 0u);
        EXPECT_EQ(extensionBytes(saveGif(image)), block) << "written back with its identifier";
    }
}

TEST(ApplicationExtensions, LoopSubBlocks)
{
    // Identifier 1 with length 5 skips 2 bytes; identifier 2 gives the buffer size; 4 is skipped.
    Bytes block = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // 5 | 1, 2, 0, 9, 9 gives two loops and skips 9, 9. 5 | 2, 0x10, 0, 0, 1 gives the
    // little-endian buffer size 0x01000010. 3 | 4, 1, 1 has an unknown identifier, and the last 0
    // is the terminator.
    block.insert(block.end(), {5, 1, 2, 0, 9, 9, 5, 2, 0x10, 0, 0, 1, 3, 4, 1, 1, 0});
    TestImage image;
    loadGif(image, withExtensions(block));
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(image.Frames().Items(0)->Extensions().Items(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Loops, 2);
    EXPECT_EQ(loop->BufferSize, 0x01000010u);
    TMemoryStream out;
    loop->SaveToStream(out);
    const Bytes& bytes = out.Bytes();
    // After the 14 bytes of introducer, label, size and identifier, only the loop and buffer-size
    // sub-blocks are written, each at its minimal length; the skipped bytes and the identifier 4
    // block are dropped.
    EXPECT_EQ(Bytes(bytes.begin() + 14, bytes.end()), (Bytes{3, 1, 2, 0, 5, 2, 0x10, 0, 0, 1, 0}));
    loop->BufferSize = 0;
    TMemoryStream noBuffer;
    loop->SaveToStream(noBuffer);
    // With BufferSize zero, its sub-block is left out: 14 bytes plus 3, 1, 2, 0 and the
    // terminator.
    EXPECT_EQ(noBuffer.Bytes().size(), 14u + 5);
    // Too short for its identifier.
    Bytes bad(block.begin(), block.begin() + 14);
    // A length of 2 cannot hold identifier 1 and its two-byte count, so the whole load raises
    // instead of warning.
    bad.insert(bad.end(), {2, 1, 7, 0});
    TestImage broken;
    try {
        loadGif(broken, withExtensions(bad));
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Invalid GIF data");
    }
}

TEST(ApplicationExtensions, UnknownIdentifierIsKeptByteForByte)
{
    Bytes block = {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
    // The three sub-blocks 3 | 1, 2, 3, 1 | 0xFF and 2 | 9, 8 are held unparsed and written back
    // as they came.
    block.insert(block.end(), {3, 1, 2, 3, 1, 0xFF, 2, 9, 8, 0});
    TestImage image;
    loadGif(image, withExtensions(block));
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(image.Frames().Items(0)->Extensions().Items(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->Blocks.size(), 3u);
    EXPECT_EQ(extensionBytes(saveGif(image)), block);
}

TEST(ApplicationExtensions, BlockSizes)
{
    // Below 10: refused.
    TestImage small;
    try {
        // A size below 10 is refused, and the error ends the load.
        loadGif(small, withExtensions({0x21, 0xFF, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unsupported Application Extension block size");
    }
    // 10: an unknown application extension; its identifier's last byte is the first byte after.
    TestImage ten;
    // The two-frame check shows the borrowed byte 1 also stays in the stream. Read as a sub-block
    // length, 1, 7 then 0 end the extension just before the image.
    loadGif(ten, withExtensions({0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', 1, 7, 0}, true));
    ASSERT_EQ(ten.Frames().Count(), 2);
    auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(ten.Frames().Items(0)->Extensions().Items(0));
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->ApplicationRec[10], 1);
    // 12: read by its first 11 bytes, the excess skipped.
    TestImage twelve;
    // The twelfth byte 'Z' is skipped, then 3 | 1, 4, 0 sets four loops and the final zero ends
    // the block.
    Bytes block = {0x21, 0xFF, 12, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 'Z', 3, 1, 4, 0, 0};
    loadGif(twelve, withExtensions(block, true));
    ASSERT_EQ(twelve.Frames().Count(), 2);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(twelve.Frames().Items(0)->Extensions().Items(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->Loops, 4);
}

TEST(ExtensionList, UnknownLabelAndBadIntroducer)
{
    TestImage unknown;
    try {
        // Label 0x77 has no registered class, and an unknown extension label is fatal, unlike an
        // unknown top-level block.
        loadGif(unknown, withExtensions({0x21, 0x77, 1, 1, 0}));
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Unknown extension type");
    }
    // A stray byte after an extension ends the frame's extensions with a warning.
    GifBuilder b;
    // After the comment's terminator, a 0x00 stands where another introducer or an image should
    // be; the load warns once and still completes.
    b.header(2, 2, 2).raw({0x21, 0xFE, 1, 'a', 0, 0x00}).trailer();
    TestImage stray;
    loadGif(stray, b.bytes);
    EXPECT_EQ(stray.count("Invalid extension introducer"), 1);
    // An extension object checks its introducer and label.
    TGIFSubImage frame(&stray);
    TGIFCommentExtension comment(&frame);
    TMemoryStream wrongLabel(Bytes{0x21, 0xF9, 0});
    try {
        // The comment object is given a stream whose label is 0xF9 and raises instead of reading a
        // control block's bytes.
        comment.LoadFromStream(wrongLabel);
        FAIL();
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Internal error: Extension Instance does not match Extension Label");
    }
    TMemoryStream noIntroducer(Bytes{0x22, 0xFE, 0});
    // 0x22 is not the 0x21 introducer, so the load raises.
    EXPECT_THROW(comment.LoadFromStream(noIntroducer), GIFException);
}

TEST(Registries, DefaultsAndLaterEntriesWin)
{
    const TExtensionList& labels = TExtensionList::Default();
    // The default label registry holds four classes; 0x02 is not among them, so its lookup gives
    // nullptr.
    EXPECT_EQ(labels.Count(), 4);
    EXPECT_EQ(labels.FindExtension(0xF9), TGIFGraphicControlExtension::ClassInfo());
    EXPECT_EQ(labels.FindExtension(0x01), TGIFTextExtension::ClassInfo());
    EXPECT_EQ(labels.FindExtension(0x02), nullptr);
    const TAppExtensionList& apps = TAppExtensionList::Default();
    EXPECT_EQ(apps.FindExtension(MakeApplicationRec("ANIMEXTS1.0")), TGIFAppExtNSLoop::ClassInfo());
    // Application lookup matches the whole 11-byte record, so "NETSCAPE2.1" finds no class even
    // though "NETSCAPE2.0" loads as the loop class.
    EXPECT_EQ(apps.FindExtension(MakeApplicationRec("NETSCAPE2.1")), nullptr);
    TAppExtensionList own;
    own.Add(TGIFAppExtNSLoop::ClassInfo(), MakeApplicationRec("NETSCAPE2.0"));
    own.Add(TGIFUnknownAppExtension::ClassInfo(), MakeApplicationRec("NETSCAPE2.0"));
    // The same record is registered twice, and the later entry wins the lookup.
    EXPECT_EQ(own.FindExtension(MakeApplicationRec("NETSCAPE2.0")), TGIFUnknownAppExtension::ClassInfo());
    // The class chosen for a label follows the application identifier; the position is kept.
    TMemoryStream stream(Bytes{0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0'});
    // The stream starts at the label, not at the introducer. The size and identifier are read to
    // pick the loop class, then the position goes back to 0 so the chosen class can read the block
    // itself.
    EXPECT_EQ(TGIFExtension::ExtensionClassForLabel(stream), TGIFAppExtNSLoop::ClassInfo());
    EXPECT_EQ(stream.Position(), 0);
}
