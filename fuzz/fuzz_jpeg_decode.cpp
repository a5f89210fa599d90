// JPEG bytes from a peer (avatars) or a skin folder: any input either decodes to a picture of
// at most the pixel limit or raises JpegError; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        const QImage image =
            platform::DecodeJpeg(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        if (image.isNull() || image.format() != QImage::Format_RGB888 ||
            qint64(image.width()) * image.height() > platform::kJpegMaxPixels)
            std::abort();
    } catch (const platform::JpegError&) {
    }
    return 0;
}
