/*
 * These tests compare LoadSkinPicture's 24-bit pixels with djpeg's output, check that picture
 * paths stay within the skin folder, and check that StretchBackground resamples from the loaded
 * picture.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/needs.h"
#include "core/skin/skin_picture.h"
#include "core/util/bitmap_helpers.h"
#include "platform/widgets/image.h"
#include "support/temp_program_folder.h"

using namespace core;

namespace {

// djpeg -ppm of a file, as a 24-bit picture.
QImage djpeg(const QString& file)
{
    QProcess p;
    p.start(QStringLiteral("djpeg"), {QStringLiteral("-ppm"), file});
    // A null image comes back if djpeg fails or runs past 10 seconds, and the test then stops on
    // ASSERT_FALSE.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return {};
    QImage img;
    img.loadFromData(p.readAllStandardOutput(), "PPM");
    return img.convertToFormat(QImage::Format_RGB888);
}

} // namespace

TEST(LoadSkinPicture, PixelsEqualDjpeg)
{
    // The test is skipped where djpeg is not installed.
    QUORVALE_NEEDS(!QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty(), "djpeg");
    const QString skin = testsupport::testData(QStringLiteral("skin"));
    for (const char* path : {"pics/grad.jpg", "pics\\grad.jpg", "tile.jpg"}) {
        const QImage ours = LoadSkinPicture(skin, path);
        // djpeg is given a real file path, so backslashes are turned into slashes for it, while
        // LoadSkinPicture takes them as they are.
        const QImage theirs = djpeg(skin + QLatin1Char('/') + QString::fromLatin1(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
        ASSERT_FALSE(theirs.isNull());
        EXPECT_EQ(ours.format(), QImage::Format_RGB888);
        EXPECT_EQ(ours, theirs) << path;
    }
}

TEST(LoadSkinPicture, PathsStayInsideTheSkinFolder)
{
    const QString skin = testsupport::testData(QStringLiteral("skin/pics"));
    // Parent steps, rooted paths in either slash style and drive letters all throw, while "./" and
    // a name in another case are accepted.
    for (const char* path : {"../tile.jpg", "..\\tile.jpg", "x/../../tile.jpg", "/etc/passwd", "\\etc\\passwd",
                             "C:\\skins\\tile.jpg", ".."})
        EXPECT_THROW(LoadSkinPicture(skin, path), ESkinPathError) << path;
    EXPECT_NO_THROW(LoadSkinPicture(skin, "./grad.jpg"));
    EXPECT_NO_THROW(LoadSkinPicture(skin, "GRAD.JPG")); // found without regard to case
}

// Each stretch resamples the loaded source picture, not the one currently shown. A size of 0x0
// gives a null picture, and growing back to 100x40 reproduces the first stretch exactly.
TEST(StretchBackground, AlwaysStretchesTheLoadedPicture)
{
    const QImage loaded = LoadSkinPicture(testsupport::testData(QStringLiteral("skin")), "pics/grad.jpg");
    platform::Image image;
    image.setPicture(loaded);
    image.resize(100, 40);
    StretchBackground(&image);
    const QImage once = image.picture();
    EXPECT_EQ(once.size(), QSize(100, 40));
    EXPECT_EQ(once, ResizeBitmap(loaded, 100, 40));

    // Shrinking, even to nothing, and growing again gives the same picture as one stretch.
    image.resize(3, 2);
    StretchBackground(&image);
    image.resize(0, 0);
    StretchBackground(&image);
    EXPECT_TRUE(image.picture().isNull());
    image.resize(100, 40);
    StretchBackground(&image);
    EXPECT_EQ(image.picture(), once);
    EXPECT_EQ(image.sourcePicture(), loaded);
}
