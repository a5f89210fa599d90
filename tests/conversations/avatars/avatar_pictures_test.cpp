// The picture functions of the avatar windows: scaling to avatar size, the square cut, JPEG
// in and out (djpeg as an independent decoder), the cache listing and the small text helpers.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/needs.h"
#include "avatar_fixture.h"
#include "conversations/avatars/avatar_frm.h"
#include "conversations/avatars/avatar_pictures.h"
#include "platform/exception.h"

namespace {

using namespace conversations;
using avatarstest::Lines;

struct ScaleCase {
    int width, height;
    int scaledWidth, scaledHeight;
};

TEST(AvatarPictures, ScaleToAvatarMakesTheShorterSide112)
{
    // The scaled width is truncated, not rounded: 333x100 gives 333·112/100 = 372.96, so 372.
    // 113x112 stays as it is, 50x50 is enlarged, and a 1x9000 strip would reach 1,008,000 pixels,
    // so it is capped at kMaxScaledSide.
    const ScaleCase cases[] = {
        {300, 200, 168, 112}, {200, 300, 112, 168}, {50, 50, 112, 112},  {500, 500, 112, 112},
        {100, 50, 224, 112},  {113, 112, 113, 112}, {333, 100, 372, 112}, {1, 9000, 112, kMaxScaledSide},
    };
    for (const ScaleCase& c : cases) {
        const QImage scaled = ScaleToAvatar(112, avatarstest::patternPicture(c.width, c.height));
        EXPECT_EQ(scaled.size(), QSize(c.scaledWidth, c.scaledHeight)) << c.width << "x" << c.height;
        EXPECT_EQ(scaled.format(), QImage::Format_RGB888);
    }
}

TEST(AvatarPictures, ScaleToAvatarStretchesThePictureOverTheWhole)
{
    // The left half is blue and the right half is red; after scaling to 168x112, the border falls
    // at column 84.
    QImage picture(300, 200, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    for (int y = 0; y < 200; ++y)
        for (int x = 150; x < 300; ++x)
            picture.setPixelColor(x, y, Qt::red);
    const QImage scaled = ScaleToAvatar(112, picture);
    // Columns 80 and 88 are a few pixels either side of the border, to allow for smoothing;
    // columns 2 and 167 show that the picture reaches both edges of the scaled result.
    EXPECT_EQ(scaled.pixelColor(2, 56), QColor(Qt::blue));
    EXPECT_EQ(scaled.pixelColor(80, 56), QColor(Qt::blue));
    EXPECT_EQ(scaled.pixelColor(88, 56), QColor(Qt::red));
    EXPECT_EQ(scaled.pixelColor(167, 111), QColor(Qt::red));
}

TEST(AvatarPictures, CropSquareCopiesExactlyTheRowsAndColumnsAsked)
{
    const QImage source = avatarstest::patternPicture(168, 112);
    const QImage cut = CropSquare(source, 56, 0, 112);
    ASSERT_EQ(cut.size(), QSize(112, 112));
    EXPECT_EQ(cut.format(), QImage::Format_RGB888);
    // A pattern pixel holds its own (x, y) in red and green, so a cut from (56,0) must hold (56+x,
    // y, 99) at (x, y).
    for (int y : {0, 57, 111})
        for (int x : {0, 30, 111})
            EXPECT_EQ(cut.pixelColor(x, y), QColor(56 + x, y, 99)) << x << "," << y;

    const QImage small = CropSquare(avatarstest::patternPicture(20, 30), 3, 7, 10);
    EXPECT_EQ(small.pixelColor(0, 0), QColor(3, 7, 99));
    EXPECT_EQ(small.pixelColor(9, 9), QColor(12, 16, 99));
}

TEST(AvatarPictures, CropSquareOutsideThePictureIsRefused)
{
    const QImage source = avatarstest::patternPicture(168, 112);
    // Each of these overruns the 168x112 source: 57+112 = 169 columns, 1+112 = 113 rows, a
    // negative corner, or a side of 200. The cut at (56,0,112) in the previous test fits exactly.
    const int outside[][3] = {{57, 0, 112}, {0, 1, 112}, {-1, 0, 10}, {0, -1, 10}, {0, 0, 200}};
    for (const auto& c : outside)
        EXPECT_THROW(CropSquare(source, c[0], c[1], c[2]), platform::EListError) << c[0] << "," << c[1];
}

TEST(AvatarPictures, JpegFromGraphicDecodesAgainWithDjpeg)
{
    const QImage picture = avatarstest::patternPicture(112, 112);
    const QByteArray jpeg = JpegFromGraphic(picture);
    ASSERT_GT(jpeg.size(), 2);
    // Every JPEG starts with the start-of-image marker FF D8.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    // Our own decoder: the same size, colours close at quality 90.
    const QImage back = platform::DecodeJpeg(jpeg);
    ASSERT_EQ(back.size(), QSize(112, 112));
    // In the pattern, (60,30) is (60,30,99); after quality-90 compression each channel only has to
    // be within 12.
    const QColor c = back.pixelColor(60, 30);
    EXPECT_NEAR(c.red(), 60, 12);
    EXPECT_NEAR(c.green(), 30, 12);
    EXPECT_NEAR(c.blue(), 99, 12);

    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    // The rest needs djpeg on the PATH; it decodes the same bytes to PNM, and the two decoders
    // must agree within 2 per channel.
    QUORVALE_NEEDS(!djpeg.isEmpty(), "djpeg");
    QProcess process;
    process.start(djpeg, {QStringLiteral("-pnm")});
    process.write(jpeg);
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(10000));
    ASSERT_EQ(process.exitCode(), 0);
    QImage oracle;
    ASSERT_TRUE(oracle.loadFromData(process.readAllStandardOutput(), "PPM"));
    EXPECT_EQ(oracle.size(), QSize(112, 112));
    const QColor o = oracle.pixelColor(60, 30);
    EXPECT_NEAR(o.red(), c.red(), 2);
    EXPECT_NEAR(o.green(), c.green(), 2);
    EXPECT_NEAR(o.blue(), c.blue(), 2);
}

TEST(AvatarPictures, LoadPictureAsBitmapFailsOnWhatIsNotAJpegWhileTheCacheReaderGivesNothing)
{
    testsupport::TempProgramFolder folder;
    folder.write(QStringLiteral("good.jpg"), QByteArray::fromStdString(avatarstest::jpegBytes(30, 20)));
    folder.write(QStringLiteral("bad.jpg"), "GIF89a not a jpeg");
    const QImage good = LoadPictureAsBitmap(folder.file(QStringLiteral("good.jpg")));
    EXPECT_EQ(good.size(), QSize(30, 20));
    EXPECT_EQ(good.format(), QImage::Format_RGB888);
    // A file that is not a JPEG and a missing file both throw here, while LoadCachedAvatar turns
    // both into a null image.
    EXPECT_THROW(LoadPictureAsBitmap(folder.file(QStringLiteral("bad.jpg"))), platform::JpegError);
    EXPECT_THROW(LoadPictureAsBitmap(folder.file(QStringLiteral("missing.jpg"))), platform::JpegError);
    EXPECT_EQ(LoadCachedAvatar(folder.file(QStringLiteral("good.jpg"))).size(), QSize(30, 20));
    EXPECT_TRUE(LoadCachedAvatar(folder.file(QStringLiteral("bad.jpg"))).isNull());
    EXPECT_TRUE(LoadCachedAvatar(folder.file(QStringLiteral("missing.jpg"))).isNull());
}

TEST(AvatarPictures, ListJpegFilesTakesFilesEndingInJpgInNameOrder)
{
    testsupport::TempProgramFolder folder;
    for (const char* name : {"zed.jpg", "Bob.JPG", "alice.backup.jpg", "carol.png", "dave.jpg.part", "erin.jpeg"})
        folder.write(QString::fromLatin1(name), "x");
    QDir(folder.path()).mkdir(QStringLiteral("folder.jpg"));
    // The extension is matched without regard to case, so Bob.JPG counts, while .jpeg, .jpg.part,
    // .png and a folder named folder.jpg do not. The order ignores case: alice, Bob, zed.
    EXPECT_EQ(ListJpegFiles(folder.path()), (Lines{"alice.backup.jpg", "Bob.JPG", "zed.jpg"}));
    // A folder that does not exist lists nothing.
    EXPECT_TRUE(ListJpegFiles(folder.file(QStringLiteral("none"))).empty());
}

TEST(AvatarPictures, CaptionIsTheNameUpToItsFirstDot)
{
    const std::pair<const char*, const char*> cases[] = {
        {"alice.jpg", "alice"}, {"alice.backup.jpg", "alice"}, {".jpg", ""}, {"bob", "bob"}};
    for (const auto& [file, caption] : cases)
        EXPECT_EQ(AvatarCaption(file), caption) << file;
}

TEST(AvatarPictures, IsNumberFollowsTheIntegerConversion)
{
    // A sign and leading blanks are allowed, but trailing ones are not; "$1F" is taken as hex;
    // 2147483647 is the largest value that fits in 32 bits, so one more is refused.
    const std::pair<const char*, bool> cases[] = {
        {"4096", true},   {"-12", true}, {"+7", true},   {" 12", true}, {"$1F", true}, {"2147483647", true},
        {"2147483648", false}, {"12 ", false}, {"abc", false}, {"", false}, {"1.5", false}, {"x:1", false},
    };
    for (const auto& [text, number] : cases)
        EXPECT_EQ(IsNumber(text), number) << '"' << text << '"';
}

TEST(AvatarPictures, ExplodeStrCharCutsAtEverySeparator)
{
    struct Case {
        const char* text;
        Lines pieces;
    };
    // A trailing separator adds no empty last piece, but an empty piece between two separators is
    // kept; empty text, or a lone separator, gives one empty piece.
    const Case cases[] = {
        {"", {""}},
        {"AUTH 0 1\r\n", {"AUTH 0 1"}},
        {"PUTAV 0 2048:1\r\n0\r\n2048", {"PUTAV 0 2048:1", "0", "2048"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"\r\n", {""}},
        {"one", {"one"}},
    };
    for (const Case& c : cases) {
        // The result is copied through Count and Get into Lines so the whole list can be compared
        // at once.
        const core::TStringArray pieces = TAvatarFRM::ExplodeStrChar(c.text, "\r\n");
        Lines got;
        for (int i = 0; i < pieces.Count(); ++i)
            got.push_back(pieces.Get(i));
        EXPECT_EQ(got, c.pieces) << '"' << c.text << '"';
    }
}

} // namespace
