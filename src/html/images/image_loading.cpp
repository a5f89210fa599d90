/*
 * Recognises BMP, GIF, PNG and JPEG data from its first bytes and decodes each through a different
 * backend into a Picture. Transparent GIF89 colours are read straight from the header bytes. Files
 * are read whole into memory once, and every loader works on those bytes. Bitmaps may be remapped
 * through the shared palette, and masks are built for the requested transparency mode. Mode 1
 * masks take the lower-left colour, and mode 2 masks come from the GIF.
 */
#include "html/images/image_loading.h"

#include <QBuffer>
#include <QImageReader>

#include "html/gif/viewer_gif_image.h"
#include "html/utils/html_helpers.h"
#include "html/utils/transparency.h"
#include "platform/paths.h"
#include "platform/jpeg.h"

namespace html {

namespace {

std::string_view view(const QByteArray& bytes)
{
    return std::string_view(bytes.constData(), std::size_t(bytes.size()));
}

QImage readBmp(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "bmp");
    return reader.read();
}

// A JPEG as a bitmap: 8 bits with the shared palette on a palette screen, else 24 bits.
QImage jpegBitmap(const QImage& decoded, const ColorSetup& colors)
{
    if (decoded.isNull())
        return {};
    // Greyscale JPEGs and full-colour screens keep the decoder's image unchanged.
    if (colors.ColorBits <= 8 && !colors.Palette.isEmpty() && !decoded.isGrayscale())
        return decoded.convertToFormat(QImage::Format_Indexed8, colors.Palette, Qt::ThresholdDither);
    return decoded;
}

} // namespace

TImageType ImageType(std::string_view h)
{
    // "GIF89" is told apart from "GIF87" by the fifth byte alone.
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
    return ImageType(view(platform::ReadImageFileHead(FileName, 11)));
}

bool TransparentGIF(std::string_view stream, platform::TColor& Color)
{
    // 790 bytes cover the largest case. A 256-entry global table ends at 13 + 768 = 781, and the
    // graphic control extension's seven bytes then end at 788.
    const std::string_view s = stream.substr(0, 790);
    if (ImageType(s) != Gif89 || s.size() < 13)
        return false;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned flags = byte(10);
    if (!(flags & 0x80))
        return false;
    // The low three flag bits give the table size as a power of two: 0xF7 gives 2^8 = 256 entries,
    // 0x80 gives 2.
    const std::size_t entries = std::size_t(1) << ((flags & 7) + 1);
    const std::size_t ext = 13 + 3 * entries;
    // The extension must directly follow the table, start 0x21 0xF9, and have its transparency bit
    // set; otherwise no colour is returned.
    if (ext + 7 > s.size() || byte(ext) != 0x21 || byte(ext + 1) != 0xF9 || !(byte(ext + 3) & 1))
        return false;
    const std::size_t index = byte(ext + 6);
    if (index >= entries)
        return false;
    const std::size_t c = 13 + 3 * index;
    // The palette's red, green and blue bytes are packed with red lowest.
    Color = platform::TColor(byte(c)) | (platform::TColor(byte(c + 1)) << 8) | (platform::TColor(byte(c + 2)) << 16);
    return true;
}

bool TransparentGIF(const QString& FileName, platform::TColor& Color)
{
    return TransparentGIF(view(platform::ReadImageFileHead(FileName, 790)), Color);
}

QImage ConvertImage(const QImage& Bitmap, const ColorSetup& colors)
{
    if (Bitmap.isNull())
        return Bitmap;
    // A deep image on a deep screen, or any image when no palette exists, is returned untouched.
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
    QByteArray data;
    if (!platform::ReadImageFile(FileName, data))
        return {};
    return GetBitmap(data, Convert, colors);
}

QImage GetBitmap(const QByteArray& Data, bool Convert, const ColorSetup& colors)
{
    QImage bitmap;
    bool transparentGif = false;
    switch (ImageType(view(Data))) {
    case Bmp:
        bitmap = readBmp(Data);
        break;
    case Gif:
    case Gif89: {
        bool single = true;
        if (auto gif = LoadGifFromStream(single, view(Data))) {
            bitmap = gif->GetBitmap();
            transparentGif = gif->HasTransparency();
        }
        break;
    }
    case Jpg:
        try {
            bitmap = jpegBitmap(platform::DecodeJpeg(Data), colors);
        } catch (const platform::Exception&) {
            bitmap = QImage();
        }
        break;
    default:
        break;
    }
    // A transparent GIF is never remapped here, even with Convert.
    if (Convert && !transparentGif)
        bitmap = ConvertImage(bitmap, colors);
    return bitmap;
}

Picture LoadImageFromFile(const QString& FileName, int& Transp, QImage& Mask, const ColorSetup& colors)
{
    Mask = QImage();
    // The file is read once; everything below decodes these bytes. A missing file, or one that
    // is not a regular file, gives none.
    QByteArray data;
    if (!platform::ReadImageFile(FileName, data))
        return {};
    const TImageType type = ImageType(view(data));
    if (type == Png) {
        if (!platform::GDIPlusActive())
            return {};
        try {
            return Picture(std::make_shared<platform::TGpImage>(platform::TGpImage::FromMemory{}, data, FileName));
        } catch (const platform::EGDIPlus&) {
            return {};
        }
    }
    platform::TColor gifColor = 0;
    // Transp is an in-out value: a GIF89 with a transparent index overrides whatever the caller
    // asked for.
    if (type == Gif89 && TransparentGIF(view(data), gifColor))
        Transp = 2;
    if (Transp == 2) {
        // The decoder composes transparent pixels as black, so the mask comes from the
        // decoder itself rather than from the transparent colour.
        bool single = true;
        auto gif = LoadGifFromStream(single, view(data));
        // If a caller passes 2 for data that is not a GIF, the decoder fails and no picture is
        // returned.
        if (!gif)
            return {};
        const QImage* gifMask = gif->GetMaskImage();
        Mask = gifMask ? *gifMask : GetImageMask(gif->GetBitmap(), true, gifColor);
        return Picture(ConvertImage(gif->GetBitmap(), colors));
    }
    if (Transp == 1) {
        // The mask is taken from the unconverted bitmap so that palette dithering cannot shift the
        // corner colour.
        const QImage raw = GetBitmap(data, false, colors);
        if (raw.isNull())
            return {};
        Mask = GetImageMask(raw, false, 0);
        return Picture(ConvertImage(raw, colors));
    }
    const QImage bitmap = GetBitmap(data, true, colors);
    return bitmap.isNull() ? Picture() : Picture(bitmap);
}

Picture LoadImageFromStream(const QByteArray& Stream, int& Transp, QImage& Mask, const ColorSetup& colors)
{
    Mask = QImage();
    // Streams under 20 bytes are rejected before any type check.
    if (Stream.size() < 20)
        return {};
    QImage bitmap;
    switch (ImageType(view(Stream))) {
    case Png: {
        if (!platform::GDIPlusActive())
            return {};
        // Decoded from memory: no file in a shared folder that another user could have
        // prepared or could read.
        Transp = 0;
        try {
            return Picture(std::make_shared<platform::TGpImage>(platform::TGpImage::FromMemory{}, Stream, QStringLiteral("stream")));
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
    case Bmp:
        // Only BMP keeps the caller's Transp, so only it can get a mode 1 mask here; PNG and JPEG
        // reset it to 0.
        bitmap = readBmp(Stream);
        break;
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
