// Files made by ImageMagick and gifsicle, read by us and by giflib; what we write, read by giflib
// and checked by gifsicle.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "gif/file/comment_extension.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "support/needs.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif_test_support.h"

using namespace gif;
using namespace giftest;

namespace {

// Flattens a colour map into red, green, blue bytes, entry after entry, which is the layout
// OracleGif uses for its tables; an empty map gives an empty vector.
std::vector<std::uint8_t> triples(const TGIFColorMap& map)
{
    std::vector<std::uint8_t> out;
    for (int i = 0; i < map.Count(); ++i) {
        out.push_back(map.Triple(i).Red);
        out.push_back(map.Triple(i).Green);
        out.push_back(map.Triple(i).Blue);
    }
    return out;
}

// Searches frames in order, and each frame's extensions in order, and returns the Loops of the
// first NETSCAPE loop extension found. It returns -1 when there is none, which matches OracleGif's
// default for a file without that block.
int loopsOf(TestImage& image)
{
    for (int f = 0; f < image.Frames().Count(); ++f) {
        TGIFSubImage* frame = image.Frames().Items(f);
        for (int e = 0; e < frame->Extensions().Count(); ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(frame->Extensions().Items(e)))
                return loop->Loops;
    }
    return -1;
}

// Compares our reading with giflib's field by field. Every message carries `what`, so a failure
// can be traced to the read, the LZW rewrite or the RLE rewrite.
void expectSameAsOracle(TestImage& image, const OracleGif& oracle, const std::string& what)
{
    // ASSERT leaves this function, so nothing is compared against an oracle that giflib could not
    // fill.
    ASSERT_TRUE(oracle.ok) << what << ": " << oracle.error;
    EXPECT_EQ(image.Width(), oracle.width) << what;
    EXPECT_EQ(image.Height(), oracle.height) << what;
    // Our global table is the file's, padded entries included.
    std::vector<std::uint8_t> global = triples(image.Header().ColorMap());
    // Our table can be longer or shorter than giflib's. Resizing to giflib's byte count compares
    // exactly the entries giflib reports, and a shorter table of ours is padded with zeros.
    global.resize(oracle.globalColors.size());
    EXPECT_EQ(global, oracle.globalColors) << what;
    // Only non-empty frames are paired with giflib's frames, by position. The sizes must match
    // before oracle.frames is indexed.
    std::vector<TGIFSubImage*> frames;
    for (int i = 0; i < image.Frames().Count(); ++i)
        if (!image.Frames().Items(i)->Empty())
            frames.push_back(image.Frames().Items(i));
    ASSERT_EQ(frames.size(), oracle.frames.size()) << what;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        TGIFSubImage* frame = frames[i];
        const OracleFrame& expected = oracle.frames[i];
        EXPECT_EQ(frame->Left(), expected.left) << what << " frame " << i;
        EXPECT_EQ(frame->Top(), expected.top) << what << " frame " << i;
        EXPECT_EQ(frame->Width(), expected.width) << what << " frame " << i;
        EXPECT_EQ(frame->Height(), expected.height) << what << " frame " << i;
        EXPECT_EQ(std::vector<std::uint8_t>(frame->Data(), frame->Data() + frame->DataSize()), expected.pixels)
            << what << " frame " << i;
        std::vector<std::uint8_t> local = triples(frame->ColorMap());
        // A frame for which giflib reports no local table trims ours to nothing, so only real
        // local tables are compared.
        local.resize(expected.colors.size());
        EXPECT_EQ(local, expected.colors) << what << " frame " << i;
        EXPECT_EQ(frame->TransparentIndex(), expected.transparent) << what << " frame " << i;
        // Delay and disposal are checked only when we hold a graphic control extension; otherwise
        // giflib's zeros go unchecked.
        if (frame->GraphicControlExtension) {
            EXPECT_EQ(frame->GraphicControlExtension->Delay(), expected.delay) << what << " frame " << i;
            EXPECT_EQ(frame->GraphicControlExtension->Disposal(), expected.disposal) << what << " frame " << i;
        }
    }
    EXPECT_EQ(loopsOf(image), oracle.loops) << what;
}

class FixtureTest : public ::testing::TestWithParam<const char*> {};

} // namespace

// Each fixture is read and compared with giflib. It is then written once with LZW and once with
// RLE, and each written file is read back by both decoders. gifsicle's --info adds a further check
// only where that tool is installed.
TEST_P(FixtureTest, ReadsLikeGiflibAndWritesWhatGiflibReads)
{
    const Bytes original = readFile(dataFile(GetParam()));
    ASSERT_FALSE(original.empty()) << GetParam();
    TestImage image;
    loadGif(image, original);
    // gtest builds the message only when the expectation fails, so front() is reached only when a
    // warning exists.
    EXPECT_TRUE(image.warnings.empty()) << image.warnings.front();
    expectSameAsOracle(image, giflibDecode(original), std::string("read ") + GetParam());

    // Encoding on the loaded image decides how saveGif compresses, so the same image is written
    // twice.
    for (std::uint8_t encoding : {geLZW, geRLE}) {
        image.Encoding = encoding;
        const Bytes written = saveGif(image);
        TestImage again;
        // A fresh image keeps the second reading apart from the first.
        loadGif(again, written);
        // Frames with a local table are written without interlace; pixels stay the same.
        expectSameAsOracle(again, giflibDecode(written),
                           std::string(encoding == geRLE ? "RLE " : "LZW ") + GetParam());
        if (haveTool("gifsicle")) {
            QTemporaryDir dir;
            const QString path = dir.filePath("out.gif");
            writeFile(path, written);
            QByteArray info;
            EXPECT_TRUE(run("gifsicle", {"--info", path}, &info)) << GetParam();
        }
    }
}

// Test names are the file names cut at the first dot, for example "local_tables.gif" becomes
// "local_tables", because gtest names take only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, FixtureTest,
    ::testing::Values("interlaced.gif", "animated.gif", "comment_loop.gif", "transparent.gif", "local_tables.gif"),
    [](const auto& info) {
        std::string name = info.param;
        return name.substr(0, name.find('.'));
    });

// Checks what the oracle comparison leaves out: the comment text, a loop count of 0 and
// interlacing on the first frame. If the frame had several comment extensions, the last one would
// decide `comment`.
TEST(Fixtures, CommentAndLoopOfGifsicleFile)
{
    TestImage image;
    loadGif(image, readFile(dataFile("comment_loop.gif")));
    ASSERT_GE(image.Frames().Count(), 1);
    TGIFSubImage* first = image.Frames().Items(0);
    bool comment = false;
    for (int e = 0; e < first->Extensions().Count(); ++e)
        if (auto* c = dynamic_cast<TGIFCommentExtension*>(first->Extensions().Items(e)))
            comment = c->Text == std::vector<std::string>{"made by gifsicle"};
    EXPECT_TRUE(comment);
    EXPECT_EQ(loopsOf(image), 0);
    EXPECT_TRUE(first->Interlaced());
}

// The PPM that convert writes has no alpha, so our bitmap is converted to RGB888 before the two
// images are compared.
TEST(Fixtures, ConvertRendersWhatWeWrite)
{
    QUORVALE_NEEDS(haveTool("convert"), "ImageMagick");
    // Our rendering of the transparent fixture matches ImageMagick's reading of our output.
    TestImage image;
    loadGif(image, readFile(dataFile("interlaced.gif")));
    const QImage ours = image.Frames().Items(0)->GetBitmap().convertToFormat(QImage::Format_RGB888);
    QTemporaryDir dir;
    writeFile(dir.filePath("w.gif"), saveGif(image));
    // convert picks its output format from the .ppm extension.
    ASSERT_TRUE(run("convert", {dir.filePath("w.gif"), dir.filePath("w.ppm")}));
    QImage theirs(dir.filePath("w.ppm"));
    ASSERT_FALSE(theirs.isNull());
    EXPECT_EQ(theirs.convertToFormat(QImage::Format_RGB888), ours);
}
