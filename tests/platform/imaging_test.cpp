#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include "platform/imaging.h"

using namespace platform;

namespace {

// Leaves the interface as it found it: stopped, available.
class Imaging : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GDIPlusUserCount(), 0); }
    void TearDown() override
    {
        while (GDIPlusUserCount() > 0)
            ExitGDIPlus();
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
    InitGDIPlus();
    EXPECT_FALSE(GDIPlusActive());
    ExitGDIPlus();
    ExitGDIPlus();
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
        g.DrawImage(image, 0, 0, 4, 2);
    }
    EXPECT_EQ(canvas.pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(canvas.pixel(1, 1) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(canvas.pixel(3, 1) & 0xFFFFFF, 0xFFFFFFu); // alpha shows the background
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
    EXPECT_THROW(TGpGraphics g(&idle), EGDIPlus);
}

TEST_F(Imaging, TemporaryFileIsDeletedWithTheImage)
{
    const QString path = writePng("tmp.png", checker());
    {
        TGpImage image(path, true);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_FALSE(QFile::exists(path));
}
