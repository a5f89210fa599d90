/*
 * Turns a byte count into locale-formatted text with a binary unit, dividing by 1024 at most three
 * times.
 */
#include "core/util/byte_size.h"

#include <QLocale>
#include <QString>

#include "platform/text.h"

namespace core {

std::string FormatByteSize(std::int64_t Bytes)
{
    const char* unit = "bytes";
    double value = static_cast<double>(Bytes);
    if (value > 1023) {
        value /= 1024;
        unit = "KB";
    }
    if (value > 1024) {
        value /= 1024;
        unit = "MB";
    }
    if (value > 1024) {
        value /= 1024;
        unit = "GB";
    }
    // GB is the top unit, so 4 TiB prints as 4,096.00 GB.
    const QString number = QLocale().toString(value, 'f', 2);
    return platform::ToUtf8(number) + " " + unit;
}

} // namespace core
