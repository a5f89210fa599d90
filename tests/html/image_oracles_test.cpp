// The viewer's pictures against independent decoders: GIF frames as ImageMagick composes them,
// JPEG pixels as djpeg gives them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "support/needs.h"
#include "gif_test_files.h"
#include "html/gif/viewer_gif_image.h"
#include "html/images/image_loading.h"
#include "platform/jpeg.h"

using namespace html;

namespace {

// True when the tool is found on the executable search path.
bool haveTool(const char* name)
{
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

// Runs the program and waits up to 30 seconds. A timeout, crash or nonzero exit adds a test
// failure with its stderr and returns an empty array; otherwise it returns stdout.
QByteArray run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// Every frame composed by ImageMagick, as RGB bytes of the logical screen one after another.
QByteArray magickFrames(const QString& gifPath)
{
    // With rgb:- at depth 8, ImageMagick writes bare 3-byte pixels with no header to stdout, so
    // the output length is width x height x 3 per composed frame.
    return run(QStringLiteral("convert"), {gifPath, QStringLiteral("-coalesce"), QStringLiteral("-depth"),
                                           QStringLiteral("8"), QStringLiteral("rgb:-")});
}

struct GifCase {
    const char* name;
    testgif::File file;
};

// Sets a 5-unit delay and, by default, disposal 1 (leave the frame in place) on a generated
// pattern frame.
testgif::Frame frame(int left, int top, int w, int h, int colors, int seed, int disposal = 1)
{
    testgif::Frame f = testgif::Pattern(left, top, w, h, colors, seed);
    f.delay = 5;
    f.disposal = disposal;
    return f;
}

std::vector<GifCase> gifCases()
{
    std::vector<GifCase> cases;
    std::vector<std::uint32_t> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(std::uint32_t(0x0F0000 * (i % 4) + 0x001100 * i + 0x000007 * (15 - i)));
    {
        GifCase c{"one frame", {}};
        c.file.width = 23;
        c.file.height = 17;
        c.file.globalColors = palette;
        c.file.frames = {frame(0, 0, 23, 17, 16, 3)};
        cases.push_back(c);
    }
    {
        GifCase c{"interlaced", {}};
        c.file.width = 9;
        c.file.height = 31;
        c.file.globalColors = palette;
        c.file.frames = {frame(0, 0, 9, 31, 16, 4)};
        c.file.frames[0].interlace = true;
        cases.push_back(c);
    }
    {
        // Smaller frames drawn over the composed earlier ones, one with its own table.
        GifCase c{"frames over frames", {}};
        c.file.width = 20;
        c.file.height = 12;
        c.file.globalColors = palette;
        // A loop count is set, which exercises the encoder's looping extension.
        c.file.loopCount = 0;
        testgif::Frame local = frame(11, 2, 9, 10, 4, 7);
        local.localColors = {0x123456, 0xABCDEF, 0x00FF00, 0xFF00FF};
        // Four frames: a full one, two partial ones (the third with its own four-colour table) and
        // a one-row strip along the bottom edge.
        c.file.frames = {frame(0, 0, 20, 12, 16, 5), frame(3, 4, 6, 5, 16, 6), local, frame(0, 11, 20, 1, 16, 8)};
        cases.push_back(c);
    }
    return cases;
}

} // namespace

TEST(ImageOracles, GifFramesMatchImageMagick)
{
    QUORVALE_NEEDS(haveTool("convert"), "ImageMagick convert");
    QTemporaryDir dir;
    for (const GifCase& c : gifCases()) {
        SCOPED_TRACE(c.name);
        const std::string bytes = testgif::Encode(c.file);
        const QString path = writeFile(dir, QStringLiteral("a.gif"), QByteArray(bytes.data(), qsizetype(bytes.size())));
        const QByteArray oracle = magickFrames(path);
        const int w = c.file.width, h = c.file.height;
        const int frames = int(c.file.frames.size());
        // For "frames over frames" this is 20 x 12 x 3 x 4 = 2880 bytes.
        ASSERT_EQ(oracle.size(), qsizetype(w) * h * 3 * frames);

        bool single = false;
        auto img = LoadGifFromFile(path, single);
        ASSERT_NE(img, nullptr);
        ASSERT_EQ(img->FrameCount(), frames);
        // The viewer keeps all frames side by side in one strip, so frame f starts at column f x
        // w.
        const QImage& strip = img->Strip().Bitmap;
        int mismatches = 0;
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Frames follow one another in the oracle, so pixel (x,y) of frame f starts at
                    // byte ((f x h + y) x w + x) x 3.
                    const auto* p = reinterpret_cast<const uchar*>(oracle.constData()) + ((qsizetype(f) * h + y) * w + x) * 3;
                    const QRgb expected = qRgb(p[0], p[1], p[2]);
                    // Only the first four mismatches are reported, to keep the log short; the
                    // count still covers them all.
                    if ((strip.pixel(f * w + x, y) & 0xFFFFFF) != (expected & 0xFFFFFF) && ++mismatches < 5)
                        ADD_FAILURE() << "frame " << f << " at " << x << "," << y;
                }
        EXPECT_EQ(mismatches, 0);
        // The first frame as the viewer's bitmap is the first composed frame.
        const QImage first = GetBitmap(path, false, ColorSetup{});
        ASSERT_EQ(first.size(), QSize(w, h));
        // Compares the bottom-right pixel of the first composed frame with the oracle's first
        // frame.
        EXPECT_EQ(first.pixel(w - 1, h - 1) & 0xFFFFFF,
                  qRgb(uchar(oracle[((h - 1) * w + w - 1) * 3]), uchar(oracle[((h - 1) * w + w - 1) * 3 + 1]),
                       uchar(oracle[((h - 1) * w + w - 1) * 3 + 2])) & 0xFFFFFF);
    }
}

TEST(ImageOracles, JpegPixelsMatchDjpeg)
{
    QUORVALE_NEEDS(haveTool("djpeg"), "djpeg");
    QTemporaryDir dir;
    // 41 x 29 is not a multiple of the 8-pixel JPEG block, so the edge blocks are partial.
    QImage picture(41, 29, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y * 3) & 0xFF, (200 - x * 4 + y) & 0xFF));
    for (int quality : {25, 90}) {
        SCOPED_TRACE(quality);
        const QString path = writeFile(dir, QStringLiteral("a.jpg"), platform::EncodeJpeg(picture, quality));
        QImage oracle;
        // djpeg's PPM output is parsed by Qt and converted to RGB32 so the two images can be
        // compared pixel for pixel.
        ASSERT_TRUE(oracle.loadFromData(run(QStringLiteral("djpeg"), {QStringLiteral("-ppm"), path}), "PPM"));
        oracle = oracle.convertToFormat(QImage::Format_RGB32);

        int transp = 0;
        QImage mask;
        const Picture p = LoadImageFromFile(path, transp, mask, ColorSetup{});
        ASSERT_TRUE(p.IsBitmap());
        const QImage viewer = p.Bitmap()->convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(viewer.size(), oracle.size());
        int mismatches = 0;
        for (int y = 0; y < viewer.height(); ++y)
            for (int x = 0; x < viewer.width(); ++x)
                if (viewer.pixel(x, y) != oracle.pixel(x, y))
                    ++mismatches;
        // Exact equality is required at both qualities, with no tolerance per channel.
        EXPECT_EQ(mismatches, 0);
    }
}
