/*
 * Pure functions over QImage, bytes and names, with no state between calls. JPEG encoding and
 * loading go through the platform JPEG code, and loading also converts to 24-bit RGB. A square is
 * cut by copying byte rows out of a 24-bit copy, and scaling paints the picture over a white
 * canvas. The cache helpers list files by name and read captions and numbers from their text. Each
 * function returns a new value.
 */
#include "conversations/avatars/avatar_pictures.h"

#include <algorithm>
#include <cstring>

#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"
#include "platform/jpeg.h"

namespace conversations {

QByteArray JpegFromGraphic(const QImage& graphic)
{
    return platform::EncodeJpeg(graphic, kAvatarJpegQuality);
}

QImage CropSquare(const QImage& bitmap, int x, int y, int size)
{
    // Working on a 24-bit copy makes every row 3 bytes a pixel, so the byte offsets below hold
    // whatever format bitmap came in.
    const QImage source = bitmap.format() == QImage::Format_RGB888 ? bitmap
                                                                    : bitmap.convertToFormat(QImage::Format_RGB888);
    // The sums are taken in 64 bits so that an x or y near the int limit cannot wrap past the
    // test; a 200 x 112 bitmap with size 112 accepts x from 0 to 88 and y only 0.
    if (size < 0 || x < 0 || y < 0 || std::int64_t(x) + size > source.width() ||
        std::int64_t(y) + size > source.height())
        throw platform::EListError("Scan line index out of range");
    QImage cut(size, size, QImage::Format_RGB888);
    for (int row = 0; row < size; ++row)
        std::memcpy(cut.scanLine(row), source.constScanLine(y + row) + std::size_t(x) * 3, std::size_t(size) * 3);
    return cut;
}

QImage ScaleToAvatar(int size, const QImage& graphic)
{
    std::int64_t width = size;
    std::int64_t height = size;
    if (!graphic.isNull() && graphic.width() > 0 && graphic.height() > 0) {
        // The product is formed in 64 bits before dividing: 300 x 200 with size 112 gives 112 *
        // 300 / 200 = 168 wide and 112 high.
        if (graphic.width() > graphic.height())
            width = std::int64_t(size) * graphic.width() / graphic.height();
        else if (graphic.height() > graphic.width())
            height = std::int64_t(size) * graphic.height() / graphic.width();
    }
    // A 1 x 100000 picture would ask for 11,200,000 rows and gets 8192, so the aspect ratio is not
    // kept for such shapes.
    width = std::min<std::int64_t>(width, kMaxScaledSide);
    height = std::min<std::int64_t>(height, kMaxScaledSide);
    QImage scaled(int(width), int(height), QImage::Format_RGB888);
    // The white is the whole result for a null graphic and shows under any transparent pixels of a
    // real one.
    scaled.fill(Qt::white);
    if (graphic.isNull())
        return scaled;
    QPainter painter(&scaled);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Drawing into the full rectangle stretches graphic to the computed size; the render hint asks
    // for filtered rather than nearest-pixel scaling.
    painter.drawImage(scaled.rect(), graphic);
    return scaled;
}

QImage LoadPictureAsBitmap(const QString& fileName)
{
    return platform::LoadJpegFile(fileName).convertToFormat(QImage::Format_RGB888);
}

QImage LoadCachedAvatar(const QString& path)
{
    try {
        return LoadPictureAsBitmap(path);
    } catch (const platform::Exception&) {
        return QImage();
    }
}

std::vector<std::string> ListJpegFiles(const QString& folder)
{
    QDir dir(folder);
    std::vector<std::string> names;
    if (!dir.exists())
        return names;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : entries) {
        // Only the ending of the name is tested: "a.JPG" is listed, while "a.jpeg" and "a.jpg.bak"
        // are not.
        if (entry.fileName().endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive))
            names.push_back(platform::ToUtf8(entry.fileName()));
    }
    return names;
}

std::string AvatarCaption(std::string_view fileName)
{
    // With no dot, find gives npos and the whole name is kept; "12345.jpg" gives "12345", and
    // "a.b.jpg" gives "a".
    return std::string(fileName.substr(0, fileName.find('.')));
}

bool IsNumber(std::string_view text)
{
    try {
        // Only whether the conversion throws matters; its value is discarded.
        platform::StrToInt(text);
        return true;
    } catch (const platform::EConvertError&) {
        return false;
    }
}

} // namespace conversations
