/*
 * Resolves script picture paths inside the skin folder, refusing absolute ones and any with a ".."
 * component, loads them as 24-bit JPEG pictures, and stretches an image's source picture to the
 * image's size.
 */
#include "core/skin/skin_picture.h"

#include <string>

#include "core/util/bitmap_helpers.h"
#include "platform/jpeg.h"
#include "platform/paths.h"
#include "platform/widgets/image.h"

namespace core {

namespace {

bool leavesFolder(const std::string& path)
{
    if (path.empty())
        return false;
    // A leading backslash or any colon (as in a drive letter) counts as absolute.
    if (path.front() == '\\' || path.find(':') != std::string::npos)
        return true;
    std::size_t start = 0;
    // Using "<=" also visits the empty part after a trailing separator; e.g. "a\..\b" checks "a",
    // then ".." and is refused, while "..a" is allowed.
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

QString SkinPicturePath(const QString& skinFolder, std::string_view path)
{
    std::string relative(path);
    // Slashes become backslashes first, so "a/../b" is checked the same way as "a\..\b".
    for (char& c : relative)
        if (c == '/')
            c = '\\';
    if (leavesFolder(relative))
        throw ESkinPathError("Skin picture outside the skin folder: " + std::string(path));
    return platform::JoinPath(skinFolder, relative);
}

QImage LoadSkinPicture(const QString& skinFolder, std::string_view path)
{
    return platform::LoadJpegFile(SkinPicturePath(skinFolder, path)).convertToFormat(QImage::Format_RGB888);
}

void StretchBackground(platform::Image* image)
{
    if (image->sourcePicture().isNull())
        return;
    image->setDerivedPicture(ResizeBitmap(image->sourcePicture(), image->width(), image->height()));
}

} // namespace core
