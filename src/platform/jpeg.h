#pragma once
// JPEG pictures over libjpeg (API 62). A corrupt, truncated, CMYK or oversized file raises
// JpegError; libjpeg's own error exit never ends the process.

#include <QByteArray>
#include <QImage>
#include <QString>

#include "platform/exception.h"

namespace platform {

class JpegError : public Exception {
public:
    using Exception::Exception;
};

// Largest picture decoded, in pixels (width * height).
constexpr qint64 kJpegMaxPixels = qint64(8192) * 8192;

// Decodes to a 24-bit image (QImage::Format_RGB888).
QImage DecodeJpeg(const QByteArray& data);
QImage LoadJpegFile(const QString& path);
// Encodes with a quality of 1..100.
QByteArray EncodeJpeg(const QImage& image, int quality);

} // namespace platform
