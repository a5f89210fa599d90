/*
 * Tests a reference-counted imaging interface and the image and drawing wrappers built on it.
 * InitGDIPlus and ExitGDIPlus count users: a first user binds the interface if it is marked
 * available, and the last Exit stops it. TGpImage loads a picture from a path or from memory, and
 * TGpGraphics draws it through a QPainter; failures raise EGDIPlus with set texts. ReadImageFile
 * and ReadImageFileHead open only regular files, following links. The fixture demands a zero count
 * at start and drains it afterwards, so each test starts stopped and available.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/imaging.h"

using namespace platform;

namespace {

// Leaves the interface as it found it: stopped, available.
class Imaging : public ::testing::Test {
protected:
    // A count left over from another test would change what the first Init does, so the test stops
    // at once.
    void SetUp() override { ASSERT_EQ(GDIPlusUserCount(), 0); }
    void TearDown() override
    {
        // Calls Exit once per remaining user, so a test that stops early after extra Init calls
        // still leaves the count at zero.
        while (GDIPlusUserCount() > 0)
            ExitGDIPlus();
        // Restored because UnavailableStaysInactiveButCounts turns availability off.
        SetImagingAvailable(true);
    }

    QString writePng(const QString& name, const QImage& image)
    {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    QTemporaryDir m_dir;
};

QImage checker()
{
    // Four by two pixels, blue everywhere except red at the top-left and fully transparent at the
    // bottom-right, so colour and alpha can be checked at known spots.
    QImage img(4, 2, QImage::Format_ARGB32);
    img.fill(qRgba(0, 0, 255, 255));
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(3, 1, qRgba(0, 0, 0, 0));
    return img;
}

} // namespace

TEST_F(Imaging, ReferenceCountStartsOnceAndStopsAtTheLastUser)
{
    EXPECT_FALSE(GDIPlusActive());
    InitGDIPlus();
    EXPECT_TRUE(GDIPlusActive());
    // The second Init only adds a user, since the interface is already active.
    InitGDIPlus();
    EXPECT_EQ(GDIPlusUserCount(), 2);
    ExitGDIPlus();
    EXPECT_TRUE(GDIPlusActive());
    ExitGDIPlus();
    EXPECT_FALSE(GDIPlusActive());
    EXPECT_EQ(GDIPlusUserCount(), 0);
}

TEST_F(Imaging, UnavailableStaysInactiveButCounts)
{
    SetImagingAvailable(false);
    InitGDIPlus();
    EXPECT_FALSE(GDIPlusActive());
    EXPECT_EQ(GDIPlusUserCount(), 1);
    // Binding is tried only by a first user.
    SetImagingAvailable(true);
    // Not a first user: the count goes to 2 and the interface stays inactive, though it is now
    // available.
    InitGDIPlus();
    EXPECT_FALSE(GDIPlusActive());
    ExitGDIPlus();
    ExitGDIPlus();
    // The count is back at zero, so this Init is a first user again and, with availability on,
    // binds.
    InitGDIPlus();
    EXPECT_TRUE(GDIPlusActive());
}

TEST_F(Imaging, LoadsAndDrawsAPng)
{
    const QString path = writePng("a.png", checker());
    TGpImage image(path);
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 2);
    QImage canvas(8, 4, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter p(&canvas);
        TGpGraphics g(&p);
        // Drawn at its own size into the top-left of a larger white canvas, so pixels outside it
        // stay white.
        g.DrawImage(image, 0, 0, 4, 2);
    }
    // Only the RGB bits are compared; the top byte is masked off.
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(canvas.pixel(3, 1) & 0xFFFFFF, 0xFFFFFFu); // alpha shows the background
    // Loading without the temporary flag leaves the file in place, unlike
    // TemporaryFileIsDeletedWithTheImage.
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(Imaging, Messages)
{
    try {
        TGpImage image(m_dir.filePath("missing.png"));
        ADD_FAILURE();
    } catch (const EGDIPlus& e) {
        EXPECT_EQ(std::string(e.what()), "Image file " + m_dir.filePath("missing.png").toStdString() + " not found.");
    }
    const QString bad = m_dir.filePath("bad.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A valid PNG signature followed by junk: the file exists but cannot be decoded, which gives a
    // different text from a missing file.
    f.write("\x89PNG\r\n\x1a\n broken");
    f.close();
    try {
        TGpImage image(bad);
        ADD_FAILURE();
    } catch (const EGDIPlus& e) {
        EXPECT_EQ(std::string(e.what()), "Can't load image file " + bad.toStdString() + ".");
    }
    try {
        TGpGraphics g(nullptr);
        ADD_FAILURE();
    } catch (const EGDIPlus& e) {
        EXPECT_STREQ(e.what(), "Can't Create Graphics");
    }
    QImage canvas(2, 2, QImage::Format_RGB32);
    QPainter idle;
    // A painter never begun on a device is refused like a null one.
    EXPECT_THROW(TGpGraphics g(&idle), EGDIPlus);
}

TEST_F(Imaging, TemporaryFileIsDeletedWithTheImage)
{
    const QString path = writePng("tmp.png", checker());
    {
        // The second argument marks the file as temporary. It must still exist while the image
        // lives.
        TGpImage image(path, true);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(Imaging, DecodesFromMemory)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(checker().save(&buffer, "PNG"));
    // The tag selects the memory constructor, and the last argument is the name used in error
    // texts, as the broken case below shows.
    TGpImage image(TGpImage::FromMemory{}, bytes, "stream");
    EXPECT_EQ(image.Width(), 4);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.Image().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    try {
        TGpImage broken(TGpImage::FromMemory{}, QByteArray("\x89PNG\r\n\x1a\n broken"), "stream");
        ADD_FAILURE();
    } catch (const EGDIPlus& e) {
        EXPECT_STREQ(e.what(), "Can't load image file stream.");
    }
}

TEST_F(Imaging, OnlyRegularFilesAreOpened)
{
    const QString fifo = m_dir.filePath("pipe.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = m_dir.filePath("folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = m_dir.filePath("link.png");
    ASSERT_TRUE(QFile::link(writePng("real.png", checker()), link));
    // None of these may block or be read as a picture (a FIFO without a writer would block an
    // ordinary open forever).
    for (const QString& name : {fifo, folder, QStringLiteral("/dev/zero"), QStringLiteral("/dev/null")}) {
        // Seeded with content to show that a failed read empties the buffer instead of leaving
        // stale bytes.
        QByteArray data("left over");
        EXPECT_FALSE(ReadImageFile(name, data)) << name.toStdString();
        EXPECT_TRUE(data.isEmpty());
        EXPECT_TRUE(ReadImageFileHead(name, 11).isEmpty()) << name.toStdString();
        try {
            TGpImage image(name);
            ADD_FAILURE() << name.toStdString();
        } catch (const EGDIPlus& e) {
            // A path that is not a regular file gets the same text as a missing one.
            EXPECT_EQ(std::string(e.what()), "Image file " + name.toStdString() + " not found.");
        }
    }
    // A link to a regular file is that file.
    QByteArray data;
    EXPECT_TRUE(ReadImageFile(link, data));
    // Both the reader and the image follow the link to the PNG written above.
    EXPECT_EQ(TGpImage(link).Width(), 4);
    EXPECT_EQ(ReadImageFileHead(link, 4), QByteArray("\x89PNG"));
}

TEST_F(Imaging, FilesBeyondTheLimitAreNotRead)
{
    const QString path = writePng("a.png", checker());
    const qint64 size = QFileInfo(path).size();
    QByteArray data;
    // The third argument is a byte limit. A file exactly at the limit is read; with a limit one
    // byte lower the read fails and leaves the buffer empty.
    EXPECT_TRUE(ReadImageFile(path, data, size));
    EXPECT_EQ(data.size(), size);
    EXPECT_FALSE(ReadImageFile(path, data, size - 1));
    EXPECT_TRUE(data.isEmpty());
}
