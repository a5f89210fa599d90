#pragma once
// Image files for the viewer: type detection by the first bytes, GIF transparency, loading
// BMP (Qt), JPEG (platform/jpeg), PNG (the imaging interface) and GIF (the viewer's decoder)
// with transparency masks, and conversion through the shared palette on 256-colour screens.

#include <string_view>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "html/images/picture.h"
#include "platform/canvas.h"
#include "platform/imaging.h"

class QPainter;

namespace html {

enum TImageType { NoImage = 0, Bmp = 1, Gif = 2, Gif89 = 3, Png = 4, Jpg = 5 };

// How an image is drawn on this screen: its colour depth (4, 8 or 24) and, for 8, the shared
// palette that pictures are converted through.
struct ColorSetup {
    int ColorBits = 24;
    QList<QRgb> Palette; // empty unless ColorBits is 8
};

TImageType ImageType(std::string_view header);
// The type of a file from its first 11 bytes.
TImageType GetImageType(const QString& FileName);
// A GIF89 whose graphic control extension right after the global table sets transparency:
// true with the colour of the transparent index. Only the first 790 bytes are looked at.
bool TransparentGIF(std::string_view stream, platform::TColor& Color);
bool TransparentGIF(const QString& FileName, platform::TColor& Color);

// A bitmap of a BMP, GIF (its first frame) or JPEG file; null for other types. With Convert
// the bitmap goes through ConvertImage. Image files are read once into memory and decoded
// from there; only regular files are opened (see platform::ReadImageFile).
QImage GetBitmap(const QString& FileName, bool Convert, const ColorSetup& colors);
// The same from the bytes of a file.
QImage GetBitmap(const QByteArray& Data, bool Convert, const ColorSetup& colors);

// A file's picture. Transp 1 asks for a mask from the lower-left pixel; a transparent GIF89
// sets Transp to 2 and gets its mask from the GIF colour. A PNG needs the imaging interface.
Picture LoadImageFromFile(const QString& FileName, int& Transp, QImage& Mask, const ColorSetup& colors);
// A picture from bytes: BMP, PNG (decoded from memory through the imaging interface) and JPEG
// only; nothing for fewer than 20 bytes.
Picture LoadImageFromStream(const QByteArray& Stream, int& Transp, QImage& Mask, const ColorSetup& colors);

// On a screen of 8 bits or less, the bitmap redrawn through the shared palette; otherwise
// (or without a palette) as it is.
QImage ConvertImage(const QImage& Bitmap, const ColorSetup& colors);
QList<QRgb> CopyPalette(const QList<QRgb>& Palette);

// The local file of an image source: the URL-style name made a file name (DosName) and found
// below baseFolder without regard to case (backslash and "/" both separate). The upper-cased
// source is only the cache key; the file is always looked up this way.
QString ImageSourceFile(std::string_view Source, const QString& baseFolder);

// A PNG picture drawn stretched into (X, Y, W, H) through a TGpGraphics.
void DrawGpImage(QPainter& DC, platform::TGpImage& Image, int X, int Y, int W, int H);

// Largest image file read into memory.
constexpr qint64 kMaxImageFileBytes = platform::kMaxImageFileBytes;

} // namespace html
