/*
 * Builds the icon from resource pictures, one per size; size 48 loads
 * ":/quorvale/48x48/apps/quorvale.png".
 */
#include "core/main/program_icon.h"

#include <QString>

namespace core {

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/quorvale/%1x%1/apps/quorvale.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace core
