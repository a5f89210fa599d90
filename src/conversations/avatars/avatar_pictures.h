#pragma once
// The picture functions of the avatar windows and the avatar cache: JPEG in and out, the
// square cut, the scaling of a chosen picture to avatar size, and the listing of the cache.
// Pictures are 24-bit QImages (Format_RGB888); each function returns a new picture.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace conversations {

// Avatars are square pictures of this many pixels a side.
constexpr int kAvatarSide = 112;
// The JPEG quality pictures are written with.
constexpr int kAvatarJpegQuality = 90;
// The longest side a chosen picture is scaled to (a very narrow picture would otherwise ask
// for an enormous bitmap).
constexpr int kMaxScaledSide = 8192;

// The picture as a JPEG file's bytes (quality 90, colour, baseline). A null picture raises
// platform::JpegError.
QByteArray JpegFromGraphic(const QImage& graphic);

// A size x size picture holding rows y .. y + size - 1 and columns x .. x + size - 1 of
// bitmap. A square that does not lie inside the bitmap raises platform::EListError
// "Scan line index out of range".
QImage CropSquare(const QImage& bitmap, int x, int y, int size);

// graphic stretched over a new picture whose shorter side is size: a square gives size x
// size; wider than high gives height size and width size * width / height (integer part);
// higher than wide likewise. The longer side is held to kMaxScaledSide. A null or empty
// graphic gives a blank (white) size x size picture.
QImage ScaleToAvatar(int size, const QImage& graphic);

// The JPEG file read into a 24-bit picture of its size. A file that cannot be read or
// decoded raises platform::JpegError.
QImage LoadPictureAsBitmap(const QString& fileName);

// The cached avatar at path as a 24-bit picture, or a null picture when the file cannot be
// read or decoded.
QImage LoadCachedAvatar(const QString& path);

// The names of the files in folder matching "*.jpg" (the extension compared without regard
// to case), folders left out, in the folder's name order (without regard to case). A
// missing folder gives none.
std::vector<std::string> ListJpegFiles(const QString& folder);

// The caption of a cache file in the avatar list: its name up to the first ".".
std::string AvatarCaption(std::string_view fileName);

// True when text converts to an integer with the platform's integer conversion (an
// optional sign and decimal digits, or "$" and hexadecimal digits, after leading blanks).
bool IsNumber(std::string_view text);

} // namespace conversations
