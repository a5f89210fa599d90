// The skin pictures shared by windows made one after another: one decode per file while the
// file stays as it was, the same pixels handed to every window, and the errors of a picture
// decoded alone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QTemporaryDir>
#include <QWidget>

#include "core/skin/skin_applier.h"
#include "core/skin/skin_picture.h"
#include "core/skin/skin_picture_cache.h"
#include "platform/jpeg.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "skin_folder.h"

using namespace core;

TEST(SkinPictureCache, DecodesEachFileOnceAndHandsOutThePixelsItDecoded)
{
    SkinFolder folder;
    SkinPictureCache cache;
    const QImage first = cache.picture(folder.path(), "tile.jpg");
    const QImage again = cache.picture(folder.path(), "TILE.JPG"); // the same file, found without regard to case
    const QImage other = cache.picture(folder.path(), "pics\\grad.jpg");
    const QImage otherAgain = cache.picture(folder.path(), "pics/grad.jpg");
    EXPECT_EQ(cache.decodes(), 2u);
    EXPECT_EQ(first, LoadSkinPicture(folder.path(), "tile.jpg"));
    EXPECT_EQ(other, LoadSkinPicture(folder.path(), "pics/grad.jpg"));
    EXPECT_EQ(first.format(), QImage::Format_RGB888);
    // One copy of the pixels, shared.
    EXPECT_EQ(again.constBits(), first.constBits());
    EXPECT_EQ(otherAgain.constBits(), other.constBits());
    EXPECT_EQ(cache.bytes(), std::size_t(first.sizeInBytes() + other.sizeInBytes()));
    // The pixmap is made once and is the same picture.
    const QPixmap tiles = cache.pixmap(folder.path(), "tile.jpg");
    EXPECT_EQ(cache.pixmap(folder.path(), "tile.jpg").cacheKey(), tiles.cacheKey());
    EXPECT_EQ(tiles.toImage().convertToFormat(QImage::Format_RGB888), first);
    EXPECT_EQ(cache.decodes(), 2u);
}

TEST(SkinPictureCache, AChangedFileOrAnotherFolderIsDecodedAfresh)
{
    SkinFolder folder;
    SkinPictureCache cache;
    const QImage before = cache.picture(folder.path(), "tile.jpg");
    // The file is replaced by another picture (another size, a later time).
    ASSERT_TRUE(QFile::remove(folder.file("tile.jpg")));
    ASSERT_TRUE(QFile::copy(folder.file("pics/grad.jpg"), folder.file("tile.jpg")));
    const QImage after = cache.picture(folder.path(), "tile.jpg");
    EXPECT_EQ(cache.decodes(), 2u);
    EXPECT_EQ(after, LoadSkinPicture(folder.path(), "pics/grad.jpg"));
    EXPECT_NE(after, before);
    EXPECT_EQ(cache.bytes(), std::size_t(after.sizeInBytes()));

    SkinFolder another;
    cache.picture(another.path(), "tile.jpg");
    EXPECT_EQ(cache.decodes(), 3u);
    EXPECT_EQ(cache.bytes(), std::size_t(before.sizeInBytes())); // the first folder's pictures went
}

TEST(SkinPictureCache, RaisesWhatALoneDecodeRaisesAndKeepsNothingOfIt)
{
    SkinFolder folder;
    SkinPictureCache cache;
    struct {
        const char* path;
        bool pathError;
    } cases[] = {{"../tile.jpg", true}, {"/etc/passwd", true},       {"C:\\skins\\tile.jpg", true},
                 {"broken.jpg", false}, {"missing.jpg", false},     {"pics", false}};
    for (const auto& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            if (c.pathError) {
                EXPECT_THROW(cache.picture(folder.path(), c.path), ESkinPathError) << c.path;
                EXPECT_THROW(cache.pixmap(folder.path(), c.path), ESkinPathError) << c.path;
            } else {
                EXPECT_THROW(cache.picture(folder.path(), c.path), platform::JpegError) << c.path;
                EXPECT_THROW(cache.pixmap(folder.path(), c.path), platform::JpegError) << c.path;
            }
        }
    }
    EXPECT_EQ(cache.bytes(), 0u);
    // A broken file mended later is read then.
    ASSERT_TRUE(QFile::remove(folder.file("broken.jpg")));
    ASSERT_TRUE(QFile::copy(folder.file("tile.jpg"), folder.file("broken.jpg")));
    EXPECT_EQ(cache.picture(folder.path(), "broken.jpg"), LoadSkinPicture(folder.path(), "tile.jpg"));
}

// Two windows skinned through one cache share the pixels of their pictures and of their
// background tiles, and look as windows skinned alone do.
TEST(SkinPictureCache, WindowsSkinnedThroughItShareTheirPictures)
{
    SkinFolder folder;
    const QString script = folder.file("script.txt");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("property::name background::image pics/grad.jpg;\n"
                "defined::name Picture::bitmap tile.jpg;\n");
    }
    struct Form {
        QWidget form;
        platform::Image* image = new platform::Image(&form);
        Form()
        {
            form.setObjectName(QStringLiteral("ChatFRM"));
            form.resize(120, 80);
            image->setObjectName(QStringLiteral("Picture"));
            image->setGeometry(4, 4, 40, 30);
        }
    };
    SkinPictureCache cache;
    SkinContext shared;
    shared.skinFolder = folder.path();
    shared.mode = SkinContext::Mode::RunTime;
    shared.pictures = &cache;
    SkinContext alone = shared;
    alone.pictures = nullptr;

    Form a, b, c;
    ASSERT_TRUE(ApplySkin("ChatFRM", script, &a.form, shared));
    ASSERT_TRUE(ApplySkin("ChatFRM", script, &b.form, shared));
    ASSERT_TRUE(ApplySkin("ChatFRM", script, &c.form, alone));
    EXPECT_EQ(cache.decodes(), 2u);
    EXPECT_EQ(a.image->picture().constBits(), b.image->picture().constBits());
    EXPECT_EQ(platform::FormBrushBitmap(&a.form).constBits(), platform::FormBrushBitmap(&b.form).constBits());
    const QBrush brushA = a.form.palette().brush(QPalette::Window);
    const QBrush brushB = b.form.palette().brush(QPalette::Window);
    ASSERT_EQ(brushA.style(), Qt::TexturePattern);
    EXPECT_EQ(brushA.texture().cacheKey(), brushB.texture().cacheKey());
    EXPECT_NE(brushA.texture().cacheKey(), c.form.palette().brush(QPalette::Window).texture().cacheKey());
    // The look is that of a window skinned alone.
    const QImage shownA = a.form.grab().toImage();
    EXPECT_EQ(shownA, c.form.grab().toImage());
    EXPECT_EQ(shownA, b.form.grab().toImage());
    const QImage grad = LoadSkinPicture(folder.path(), "pics/grad.jpg");
    EXPECT_EQ(shownA.pixelColor(60, 60), grad.pixelColor(60 % grad.width(), 60 % grad.height())); // tiled
}
