/*
 * Tests for the viewer's image loading: format sniffing from leading bytes, the transparent colour
 * of GIFs, loading files and in-memory streams into a Picture with an optional transparency mask,
 * palette conversion, the image cache's ageing and key folding, source path resolution, and masked
 * or stretched drawing. Fixture tests start the imaging interface in SetUp and stop it in
 * TearDown. Their inputs are built in memory from a small 8 x 6 sample picture or a 4 x 2
 * one-frame GIF, and written into a per-test temporary folder when a file path is needed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "gif_test_files.h"
#include "html/gif/viewer_gif_image.h"
#include "html/images/image_cache.h"
#include "html/images/image_loading.h"
#include "html/images/viewer_resources.h"
#include "html/utils/transparency.h"
#include "platform/imaging.h"
#include "platform/jpeg.h"

using namespace html;

namespace {

QImage sample()
{
    // Blue with a red lower-left pixel and a green top-right one.
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(qRgb(0, 0, 255));
    img.setPixel(0, 5, qRgb(255, 0, 0));
    img.setPixel(7, 0, qRgb(0, 255, 0));
    return img;
}

// Encodes the image in the named format through a QBuffer into a byte array, so tests can feed the
// same picture as file or stream.
QByteArray encoded(const QImage& img, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format);
    return bytes;
}

// Builds a 4 x 2 one-frame GIF whose rows use palette indices 0,1,2,3 and 3,2,1,0. The transparent
// index is the one given, and callers pass -1 expecting no transparent colour.
std::string transparentGif(int transparentIndex)
{
    testgif::File file;
    file.width = 4;
    file.height = 2;
    file.globalColors = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    testgif::Frame f;
    f.width = 4;
    f.height = 2;
    f.pixels = {0, 1, 2, 3, 3, 2, 1, 0};
    f.delay = 0;
    f.transparent = transparentIndex;
    file.frames = {f};
    return testgif::Encode(file);
}

// Pairs imaging start-up and shutdown around each test and gives it a temporary folder that is
// removed with the fixture.
class ImageFiles : public ::testing::Test {
protected:
    void SetUp() override { platform::InitGDIPlus(); }
    void TearDown() override { platform::ExitGDIPlus(); }

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Copies the std::string bytes into a QByteArray of the same length, so the embedded zero
    // bytes of encoded GIFs survive.
    QString write(const QString& name, const std::string& bytes)
    {
        return write(name, QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    QTemporaryDir m_dir;
    ColorSetup m_colors; // a 24-bit screen
};

} // namespace

TEST(ImageType, FromTheFirstBytes)
{
    EXPECT_EQ(ImageType("GIF89a..."), Gif89);
    EXPECT_EQ(ImageType("GIF87a..."), Gif);
    // Four bytes are enough to call a stream a plain GIF, while a single "G" is not.
    EXPECT_EQ(ImageType("GIF8"), Gif);
    EXPECT_EQ(ImageType("BM\x10\x00"), Bmp);
    EXPECT_EQ(ImageType("\x89PNG\r\n"), Png);
    EXPECT_EQ(ImageType("\xFF\xD8\xFF"), Jpg);
    EXPECT_EQ(ImageType("<html>"), NoImage);
    EXPECT_EQ(ImageType(""), NoImage);
    EXPECT_EQ(ImageType("G"), NoImage);
}

TEST_F(ImageFiles, GetImageTypeReadsTheFile)
{
    EXPECT_EQ(GetImageType(write("a.bin", encoded(sample(), "PNG"))), Png);
    EXPECT_EQ(GetImageType(write("b.bin", encoded(sample(), "BMP"))), Bmp);
    // A path that does not exist yields NoImage rather than an error.
    EXPECT_EQ(GetImageType(m_dir.filePath("missing")), NoImage);
}

TEST(TransparentGif, ColourOfTheTransparentIndex)
{
    platform::TColor c = 0;
    EXPECT_TRUE(TransparentGIF(transparentGif(1), c));
    EXPECT_EQ(c, 0x00FF00u);
    EXPECT_TRUE(TransparentGIF(transparentGif(0), c));
    // Index 0 is 0xFF0000 in the RGB table, which comes back byte-swapped as 0x0000FF.
    EXPECT_EQ(c, 0x0000FFu); // red as 0x00BBGGRR
    EXPECT_FALSE(TransparentGIF(transparentGif(-1), c));
    std::string gif87 = transparentGif(1);
    // Byte 4 is the version digit of the GIF89a header; the GIF87a header that results must give
    // no colour.
    gif87[4] = '7';
    EXPECT_FALSE(TransparentGIF(gif87, c));
    // Twenty bytes fall short of the 32 the extension needs, so no colour is found.
    EXPECT_FALSE(TransparentGIF(transparentGif(1).substr(0, 20), c));
}

TEST(TransparentGif, EveryOffsetIsBoundedByTheBytesRead)
{
    // Cut anywhere before the end of the graphic control extension, the stream gives no colour
    // (and no read past its end); from there on it gives the colour.
    const std::string full = transparentGif(2);
    // The sum is 13 + 12 + 7 = 32 bytes.
    const std::size_t needed = 13 + 3 * 4 + 7; // header, table of four, extension up to its index
    for (std::size_t n = 0; n <= full.size(); ++n) {
        const std::string cut = full.substr(0, n); // its own allocation: a read past n is caught
        platform::TColor c = 0x123456;
        EXPECT_EQ(TransparentGIF(cut, c), n >= needed) << n;
        // Index 2 is blue, 0x0000FF as RGB, so it is reported as 0xFF0000. On failure the output
        // is left untouched at its 0x123456 seed.
        EXPECT_EQ(c, n >= needed ? 0xFF0000u : 0x123456u) << n;
    }
    // A table of 256 entries ends at byte 781; its extension still lies within the 790 looked at.
    testgif::File file;
    file.width = 1;
    file.height = 1;
    for (std::uint32_t i = 0; i < 256; ++i)
        file.globalColors.push_back(i << 16);
    testgif::Frame f;
    f.width = f.height = 1;
    f.pixels = {200};
    f.delay = 0;
    f.transparent = 255;
    file.frames = {f};
    platform::TColor c = 0;
    EXPECT_TRUE(TransparentGIF(testgif::Encode(file), c));
    EXPECT_EQ(c, 0x0000FFu);
}

TEST_F(ImageFiles, BitmapsWithAndWithoutMasks)
{
    const QString bmp = write("a.bmp", encoded(sample(), "BMP"));
    int transp = 0;
    QImage mask;
    // With transp 0 no mask is built and the mask stays null.
    Picture p = LoadImageFromFile(bmp, transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    EXPECT_EQ(p.Width(), 8);
    EXPECT_TRUE(mask.isNull());

    // A nonzero transp asks for a mask taken from the bitmap's lower-left pixel.
    transp = 1;
    p = LoadImageFromFile(bmp, transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    ASSERT_FALSE(mask.isNull());
    EXPECT_TRUE(MaskIsTransparent(mask, 0, 5)); // the lower-left colour
    EXPECT_FALSE(MaskIsTransparent(mask, 3, 3));

    // A missing file and a text file both give a null Picture.
    EXPECT_TRUE(LoadImageFromFile(m_dir.filePath("none.bmp"), transp, mask, m_colors).IsNull());
    EXPECT_TRUE(LoadImageFromFile(write("x.txt", QByteArray("hello world, not a picture")), transp, mask, m_colors).IsNull());
}

TEST_F(ImageFiles, TransparentGifGetsItsMask)
{
    const QString gif = write("t.gif", transparentGif(3));
    int transp = 0;
    QImage mask;
    Picture p = LoadImageFromFile(gif, transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    // For a GIF with a transparent index, the loader writes 2 into transp.
    EXPECT_EQ(transp, 2);
    ASSERT_FALSE(mask.isNull());
    // Index 3 sits at (3,0) in row one and at (0,1) in row two, so both are masked. Index 1 at
    // (1,0) stays opaque and shows its green.
    EXPECT_TRUE(MaskIsTransparent(mask, 3, 0));
    EXPECT_TRUE(MaskIsTransparent(mask, 0, 1));
    EXPECT_FALSE(MaskIsTransparent(mask, 1, 0));
    EXPECT_EQ(p.Bitmap()->pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(ImageFiles, JpegAndPng)
{
    // The picture is scaled to 32 x 24 before JPEG encoding.
    const QImage picture = sample().scaled(32, 24);
    const QString jpg = write("a.jpg", platform::EncodeJpeg(picture, 90));
    int transp = 0;
    QImage mask;
    Picture p = LoadImageFromFile(jpg, transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    EXPECT_EQ(p.Width(), 32);
    // A JPEG loads as a 24-bit bitmap, while the PNG below loads as an imaging-interface image
    // instead.
    EXPECT_EQ(p.Bitmap()->depth(), 24);

    const QString png = write("a.png", encoded(sample(), "PNG"));
    p = LoadImageFromFile(png, transp, mask, m_colors);
    ASSERT_NE(p.GpImage(), nullptr);
    EXPECT_EQ(p.Height(), 6);
}

TEST_F(ImageFiles, PngNeedsTheImagingInterface)
{
    // Stopping the interface here and starting it again at the end keeps the start/stop pairing
    // balanced for TearDown.
    platform::ExitGDIPlus();
    ASSERT_FALSE(platform::GDIPlusActive());
    const QString png = write("a.png", encoded(sample(), "PNG"));
    int transp = 0;
    QImage mask;
    EXPECT_TRUE(LoadImageFromFile(png, transp, mask, m_colors).IsNull());
    EXPECT_TRUE(LoadImageFromStream(encoded(sample(), "PNG"), transp, mask, m_colors).IsNull());
    platform::InitGDIPlus();
}

TEST_F(ImageFiles, Streams)
{
    int transp = 1;
    QImage mask;
    EXPECT_TRUE(LoadImageFromStream(QByteArray("0123456789"), transp, mask, m_colors).IsNull());
    const std::string gif = transparentGif(1);
    // A GIF passed as a stream is not loaded here and gives a null Picture.
    EXPECT_TRUE(LoadImageFromStream(QByteArray(gif.data(), qsizetype(gif.size())), transp, mask, m_colors).IsNull());

    transp = 1;
    Picture p = LoadImageFromStream(encoded(sample(), "BMP"), transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    ASSERT_FALSE(mask.isNull());
    EXPECT_TRUE(MaskIsTransparent(mask, 0, 5));

    transp = 1;
    p = LoadImageFromStream(platform::EncodeJpeg(sample(), 90), transp, mask, m_colors);
    ASSERT_TRUE(p.IsBitmap());
    // A JPEG stream clears the requested transp to 0 and leaves no mask.
    EXPECT_EQ(transp, 0);
    EXPECT_TRUE(mask.isNull());
}

TEST_F(ImageFiles, PngStreamIsDecodedFromMemory)
{
    // No file is made anywhere, not even for a moment: the temporary folder stays empty and
    // unwritable does not matter.
    QTemporaryDir tmp;
    // Owner read and execute only, so nothing can be created in the folder.
    ASSERT_TRUE(QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // Points TMPDIR at the unwritable folder, so any temporary file the loader tried to make would
    // land there or fail.
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    {
        int transp = 1;
        QImage mask;
        Picture p = LoadImageFromStream(encoded(sample(), "PNG"), transp, mask, m_colors);
        ASSERT_NE(p.GpImage(), nullptr);
        EXPECT_EQ(transp, 0);
        EXPECT_EQ(p.Width(), 8);
        EXPECT_EQ(p.GpImage()->Image().pixel(0, 5) & 0xFFFFFF, 0xFF0000u);
        // Hidden and system entries are listed too, so no stray file escapes the check.
        EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    }
    {
        int transp = 0;
        QImage mask;
        QByteArray broken("\x89PNG\r\n\x1a\n and then nothing useful");
        EXPECT_TRUE(LoadImageFromStream(broken, transp, mask, m_colors).IsNull());
    }
    EXPECT_TRUE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty());
    // Write permission is restored so the QTemporaryDir can delete its folder.
    QFile::setPermissions(tmp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The old TMPDIR is put back, or unset if it was not set before.
    if (oldTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", oldTmp);
}

TEST_F(ImageFiles, OnlyRegularFilesAreImageSources)
{
    // A FIFO named like a picture (it would block an ordinary open), a folder and devices.
    const QString fifo = m_dir.filePath("smile.gif");
    // The FIFO is named like a GIF so only the file's kind, not its extension, can reject it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath("pic.bmp");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& name : {fifo, folder, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        int transp = 1;
        QImage mask;
        EXPECT_TRUE(LoadImageFromFile(name, transp, mask, m_colors).IsNull()) << name.toStdString();
        EXPECT_TRUE(mask.isNull());
        EXPECT_EQ(GetImageType(name), NoImage);
        EXPECT_TRUE(GetBitmap(name, true, m_colors).isNull());
        platform::TColor c = 0;
        EXPECT_FALSE(TransparentGIF(name, c));
        bool single = false;
        EXPECT_EQ(LoadGifFromFile(name, single), nullptr);
        // Even on failure LoadGifFromFile reports a single frame.
        EXPECT_TRUE(single);
    }
}

TEST(ConvertImage, PaletteOnlyOnPaletteScreens)
{
    ColorSetup deep;
    const QImage img = sample();
    // On the default colour setup the image comes back unchanged.
    EXPECT_EQ(ConvertImage(img, deep), img);
    ColorSetup eight;
    eight.ColorBits = 8;
    eight.Palette = ViewerResources::BuildSharedPalette();
    const QImage converted = ConvertImage(img, eight);
    EXPECT_EQ(converted.format(), QImage::Format_Indexed8);
    EXPECT_EQ(converted.colorTable(), eight.Palette);
    // The shared palette holds pure red, so the lower-left pixel keeps its exact colour after
    // conversion.
    EXPECT_EQ(converted.pixel(0, 5), qRgb(255, 0, 0));
    EXPECT_TRUE(ConvertImage(QImage(), eight).isNull());
}

TEST(ImageCache, UsesAgeingAndPurging)
{
    TStringBitmapList cache;
    // The cache takes a user of the imaging interface, so the interface is active even outside the
    // fixture.
    EXPECT_TRUE(platform::GDIPlusActive());
    cache.AddObject("B.GIF", std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    cache.AddObject("A.GIF", std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Strings(0), "A.GIF"); // sorted
    EXPECT_EQ(cache.IndexOf("a.gif"), 0); // case-insensitive
    EXPECT_EQ(cache.Objects(0)->UsageCount, 1);
    // Both entries drop from a usage count of 1 to 0, which makes them candidates for removal.
    cache.DecUsage("A.GIF");
    cache.DecUsage("B.GIF");

    // ImageCacheCount 0: an image not used by the current document goes at the next load.
    cache.SetCacheCount(0);
    const int b = cache.IndexOf("B.GIF");
    // GetImage counts as a use. B survives the next bump while A, at zero, is removed.
    Picture kept = cache.GetImage(b);
    EXPECT_FALSE(kept.IsNull());
    cache.BumpAndCheck();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Strings(0), "B.GIF");
    cache.DecUsage("B.GIF");
    cache.BumpAndCheck();
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_FALSE(kept.IsNull()); // a page's reference outlives the entry

    // With a cache count of 4, an unused entry survives four bumps and goes at the fifth.
    cache.SetCacheCount(4);
    cache.AddObject("C", std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    cache.DecUsage("C");
    for (int i = 0; i < 4; ++i)
        cache.BumpAndCheck();
    EXPECT_EQ(cache.Count(), 1);
    cache.BumpAndCheck();
    EXPECT_EQ(cache.Count(), 0);

    cache.AddObject("D", std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    cache.AddObject("E", std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    cache.DecUsage("E");
    // Purging removes only unused entries: E at zero goes, while D, still at 1, stays.
    cache.PurgeCache();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Strings(0), "D");
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0);
    // An index outside the empty list throws rather than returning a null Picture.
    EXPECT_THROW(cache.GetImage(0), platform::EListError);
}

TEST(ImageCache, SourcesDifferingInCaseAndBlanksShareAnEntry)
{
    // Keys are trimmed of surrounding blanks and upper-cased.
    EXPECT_EQ(ImageCacheKey(" A.GIF "), "A.GIF");
    EXPECT_EQ(ImageCacheKey("a.gif"), "A.GIF");
    // Sources are UTF-8 and fold in every script.
    EXPECT_EQ(ImageCacheKey("\tsmile\xC3\xA9.gif\r\n"), "SMILE\xC3\x89.GIF");
    EXPECT_EQ(ImageCacheKey("\xD1\x81\xD0\xBC\xD0\xB0\xD0\xB9\xD0\xBB.gif"), "\xD0\xA1\xD0\x9C\xD0\x90\xD0\x99\xD0\x9B.GIF");
    TStringBitmapList cache;
    cache.AddObject(ImageCacheKey(" A.GIF "), std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 0));
    EXPECT_EQ(cache.IndexOf(ImageCacheKey("a.gif")), 0);
    // A second add under an equal key leaves one entry, holding the later item's Transp of 1.
    cache.AddObject(ImageCacheKey("a.gif"), std::make_unique<TBitmapItem>(Picture(sample()), QImage(), 1));
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Objects(0)->Transp, 1);
}

TEST(ImageCache, HoldsTheImagingInterface)
{
    // Constructing the cache adds one user and destroying it gives that user back.
    const int before = platform::GDIPlusUserCount();
    {
        TStringBitmapList cache;
        EXPECT_EQ(platform::GDIPlusUserCount(), before + 1);
    }
    EXPECT_EQ(platform::GDIPlusUserCount(), before);
}

TEST_F(ImageFiles, SourcesResolveWithoutRegardToCase)
{
    QDir(m_dir.path()).mkpath("emoticons/default");
    const QString real = write("emoticons/default/smile.gif", transparentGif(1));
    // Backslashes and case differences resolve to the file's real path on disk.
    EXPECT_EQ(ImageSourceFile("Emoticons\\Default\\SMILE.GIF", m_dir.path()), real);
    EXPECT_EQ(ImageSourceFile("emoticons/default/smile.gif", m_dir.path()), real);
    // %20 is decoded to a blank even when no such file exists.
    EXPECT_EQ(ImageSourceFile("emoticons/default/a%20b.gif", m_dir.path()), m_dir.filePath("emoticons/default/a b.gif"));
    int transp = 0;
    QImage mask;
    EXPECT_TRUE(LoadImageFromFile(ImageSourceFile("EMOTICONS\\DEFAULT\\Smile.gif", m_dir.path()), transp, mask, m_colors).IsBitmap());
}

TEST_F(ImageFiles, DrawGpImageStretches)
{
    platform::TGpImage image(write("a.png", encoded(sample(), "PNG")));
    QImage canvas(16, 12, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        DrawGpImage(p, image, 0, 0, 16, 12);
    }
    // The 8 x 6 source is stretched to 16 x 12, so canvas (0,11) maps to source (0,5), the red
    // pixel.
    EXPECT_EQ(canvas.pixel(8, 6), qRgb(0, 0, 255));
    EXPECT_EQ(canvas.pixel(0, 11), qRgb(255, 0, 0));
}

TEST(TransparencyMask, FromTheLowerLeftPixelOrAGivenColour)
{
    const QImage img = sample(); // blue, red lower-left, green top-right
    // With false, the transparent colour is taken from the lower-left pixel.
    QImage mask = GetImageMask(img, false, 0);
    ASSERT_EQ(mask.format(), QImage::Format_Mono);
    ASSERT_EQ(mask.size(), img.size());
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            EXPECT_EQ(MaskIsTransparent(mask, x, y), x == 0 && y == 5) << x << "," << y;
    mask = GetImageMask(img, true, 0x00FF00); // green as 0x00BBGGRR
    EXPECT_TRUE(MaskIsTransparent(mask, 7, 0));
    EXPECT_FALSE(MaskIsTransparent(mask, 0, 5));
    EXPECT_FALSE(MaskIsTransparent(mask, 3, 3));
    mask = GetImageMask(img, true, 0xFF0000); // blue: all but two pixels
    EXPECT_TRUE(MaskIsTransparent(mask, 3, 3));
    EXPECT_FALSE(MaskIsTransparent(mask, 7, 0));
    // A null image gives a null mask.
    EXPECT_TRUE(GetImageMask(QImage(), false, 0).isNull());
}

TEST(TransparencyMask, FinishTransparentBitmapDrawsOnlyOpaquePixelsStretched)
{
    const QImage img = sample();
    const QImage mask = GetImageMask(img, false, 0); // the red lower-left pixel is transparent
    QImage canvas(16, 12, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        FinishTransparentBitmap(p, img, mask, 0, 0, 16, 12);
    }
    // Stretched twice: the lower-left pixel's 2 x 2 block shows the white background.
    EXPECT_EQ(canvas.pixel(0, 11), qRgb(255, 255, 255));
    // The 2 x 2 block of source pixel (0,5) covers x 0..1 and y 10..11, so all of it stays white.
    EXPECT_EQ(canvas.pixel(1, 10), qRgb(255, 255, 255));
    // Canvas (2,11) maps to source (1,5), which is blue and opaque.
    EXPECT_EQ(canvas.pixel(2, 11), qRgb(0, 0, 255));
    // Canvas (15,0) maps to source (7,0), the green pixel.
    EXPECT_EQ(canvas.pixel(15, 0), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(8, 6), qRgb(0, 0, 255));

    // A monochrome destination gets nothing.
    QImage mono(16, 12, QImage::Format_Mono);
    mono.fill(1);
    const QImage before = mono;
    {
        QPainter p(&mono);
        FinishTransparentBitmap(p, img, mask, 0, 0, 16, 12);
    }
    // The monochrome canvas, filled with 1, is compared whole and must be unchanged.
    EXPECT_EQ(mono, before);
}
