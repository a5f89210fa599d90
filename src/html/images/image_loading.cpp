#include "html/images/image_loading.h"

#include <atomic>

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QBuffer>
#include <QTemporaryFile>

#include "html/gif/viewer_gif_image.h"
#include "html/images/transparency.h"
#include "html/utils/html_helpers.h"
#include "platform/paths.h"
#include "platform/jpeg.h"

namespace html {

namespace {

QByteArray readHead(const QString& fileName, qint64 count)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(count);
}

QImage readBmp(QIODevice& device)
{
    QImageReader reader(&device, "bmp");
    return reader.read();
}

// A JPEG as a bitmap: 8 bits with the shared palette on a palette screen, else 24 bits.
QImage jpegBitmap(const QImage& decoded, const ColorSetup& colors)
{
    if (decoded.isNull())
        return {};
    if (colors.ColorBits <= 8 && !colors.Palette.isEmpty() && !decoded.isGrayscale())
        return decoded.convertToFormat(QImage::Format_Indexed8, colors.Palette, Qt::ThresholdDither);
    return decoded;
}

std::atomic<int> g_nextPngNumber{183902};

} // namespace

TImageType ImageType(std::string_view h)
{
    if (h.size() >= 4 && h.substr(0, 4) == "GIF8")
        return h.size() >= 5 && h[4] == '9' ? Gif89 : Gif;
    if (h.size() >= 2 && h.substr(0, 2) == "BM")
        return Bmp;
    if (h.size() >= 4 && h.substr(0, 4) == "\x89PNG")
        return Png;
    if (h.size() >= 2 && static_cast<unsigned char>(h[0]) == 0xFF && static_cast<unsigned char>(h[1]) == 0xD8)
        return Jpg;
    return NoImage;
}

TImageType GetImageType(const QString& FileName)
{
    const QByteArray head = readHead(FileName, 11);
    return ImageType(std::string_view(head.constData(), std::size_t(head.size())));
}

bool TransparentGIF(std::string_view stream, platform::TColor& Color)
{
    const std::string_view s = stream.substr(0, 790);
    if (ImageType(s) != Gif89 || s.size() < 13)
        return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned flags = byte(10);
    if (!(flags & 0x80))
        return false;
    const std::size_t entries = std::size_t(1) << ((flags & 7) + 1);
    const std::size_t ext = 13 + 3 * entries;
    if (ext + 7 > s.size() || byte(ext) != 0x21 || byte(ext + 1) != 0xF9 || !(byte(ext + 3) & 1))
        return false;
    const std::size_t index = byte(ext + 6);
    if (index >= entries)
        return false;
    const std::size_t c = 13 + 3 * index;
    Color = platform::TColor(byte(c)) | (platform::TColor(byte(c + 1)) << 8) | (platform::TColor(byte(c + 2)) << 16);
    return true;
}

bool TransparentGIF(const QString& FileName, platform::TColor& Color)
{
    const QByteArray head = readHead(FileName, 790);
    return TransparentGIF(std::string_view(head.constData(), std::size_t(head.size())), Color);
}

QImage ConvertImage(const QImage& Bitmap, const ColorSetup& colors)
{
    if (Bitmap.isNull())
        return Bitmap;
    if (colors.ColorBits > 8 && Bitmap.depth() > 8)
        return Bitmap;
    if (colors.Palette.isEmpty())
        return Bitmap;
    QImage converted = Bitmap.convertToFormat(QImage::Format_RGB32)
                           .convertToFormat(QImage::Format_Indexed8, colors.Palette, Qt::ThresholdDither);
    if (converted.colorCount() == 0)
        converted.setColorTable(CopyPalette(colors.Palette));
    return converted;
}

QList<QRgb> CopyPalette(const QList<QRgb>& Palette)
{
    return QList<QRgb>(Palette.begin(), Palette.end());
}

QString ImageSourceFile(std::string_view Source, const QString& baseFolder)
{
    return platform::JoinPath(baseFolder, std::string_view(DosName(Source)));
}

void DrawGpImage(QPainter& DC, platform::TGpImage& Image, int X, int Y, int W, int H)
{
    platform::TGpGraphics graphics(&DC);
    graphics.DrawImage(Image, X, Y, W, H);
}

QImage GetBitmap(const QString& FileName, bool Convert, const ColorSetup& colors)
{
    QImage bitmap;
    bool transparentGif = false;
    switch (GetImageType(FileName)) {
    case Bmp: {
        QFile f(FileName);
        if (f.open(QIODevice::ReadOnly) && f.size() <= kMaxImageFileBytes)
            bitmap = readBmp(f);
        break;
    }
    case Gif:
    case Gif89: {
        bool single = true;
        if (auto gif = LoadGifFromFile(FileName, single)) {
            bitmap = gif->GetBitmap();
            transparentGif = gif->HasTransparency();
        }
        break;
    }
    case Jpg:
        try {
            bitmap = jpegBitmap(platform::LoadJpegFile(FileName), colors);
        } catch (const platform::Exception&) {
            bitmap = QImage();
        }
        break;
    default:
        break;
    }
    if (Convert && !transparentGif)
        bitmap = ConvertImage(bitmap, colors);
    return bitmap;
}

Picture LoadImageFromFile(const QString& FileName, int& Transp, QImage& Mask, const ColorSetup& colors)
{
    Mask = QImage();
    if (!QFile::exists(FileName))
        return {};
    const TImageType type = GetImageType(FileName);
    if (type == Png) {
        if (!platform::GDIPlusActive())
            return {};
        try {
            return Picture(std::make_shared<platform::TGpImage>(FileName));
        } catch (const platform::EGDIPlus&) {
            return {};
        }
    }
    platform::TColor gifColor = 0;
    if (type == Gif89 && TransparentGIF(FileName, gifColor))
        Transp = 2;
    if (Transp == 2) {
        // The decoder composes transparent pixels as black, so the mask comes from the
        // decoder itself rather than from the transparent colour.
        bool single = true;
        auto gif = LoadGifFromFile(FileName, single);
        if (!gif)
            return {};
        const QImage* gifMask = gif->GetMaskImage();
        Mask = gifMask ? *gifMask : GetImageMask(gif->GetBitmap(), true, gifColor);
        return Picture(ConvertImage(gif->GetBitmap(), colors));
    }
    if (Transp == 1) {
        const QImage raw = GetBitmap(FileName, false, colors);
        if (raw.isNull())
            return {};
        Mask = GetImageMask(raw, false, 0);
        return Picture(ConvertImage(raw, colors));
    }
    const QImage bitmap = GetBitmap(FileName, true, colors);
    return bitmap.isNull() ? Picture() : Picture(bitmap);
}

Picture LoadImageFromStream(const QByteArray& Stream, int& Transp, QImage& Mask, const ColorSetup& colors)
{
    Mask = QImage();
    if (Stream.size() < 20)
        return {};
    QImage bitmap;
    switch (ImageType(std::string_view(Stream.constData(), std::size_t(Stream.size())))) {
    case Png: {
        if (!platform::GDIPlusActive())
            return {};
        // A file of our own in the temporary folder (never a predictable name another user
        // could have put there), deleted when the picture is freed.
        const int number = g_nextPngNumber++;
        QTemporaryFile tmp(QDir::tempPath() + "/png" + QString::number(number) + "-XXXXXX.tmp");
        tmp.setAutoRemove(false);
        if (!tmp.open())
            return {};
        const bool written = tmp.write(Stream) == Stream.size();
        const QString name = tmp.fileName();
        tmp.close();
        if (!written) {
            QFile::remove(name);
            return {};
        }
        Transp = 0;
        try {
            return Picture(std::make_shared<platform::TGpImage>(name, true));
        } catch (const platform::EGDIPlus&) {
            return {};
        }
    }
    case Jpg:
        try {
            bitmap = jpegBitmap(platform::DecodeJpeg(Stream), colors);
        } catch (const platform::Exception&) {
            return {};
        }
        Transp = 0;
        break;
    case Bmp: {
        QBuffer buffer;
        buffer.setData(Stream);
        buffer.open(QIODevice::ReadOnly);
        bitmap = readBmp(buffer);
        break;
    }
    default:
        return {};
    }
    if (bitmap.isNull())
        return {};
    if (Transp == 1)
        Mask = GetImageMask(bitmap, false, 0);
    return Picture(ConvertImage(bitmap, colors));
}

} // namespace html
