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
    QString number = QLocale().toString(value, 'f', 2);
    // Some locales group with a narrow no-break space, which cp1252 lacks; its wide twin
    // is there.
    number.replace(QChar(0x202F), QChar(0x00A0));
    return platform::ToUtf8(number) + " " + unit;
}

} // namespace core
