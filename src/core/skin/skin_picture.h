#pragma once
// Pictures of a skin: JPEG files inside the skin folder, and stretching an image's picture to
// the image's size.

#include <string_view>

#include <QImage>
#include <QString>

#include "platform/exception.h"

namespace platform {
class Image;
}

namespace core {

// A picture path of a script that would leave the skin folder.
class ESkinPathError : public platform::Exception {
public:
    using Exception::Exception;
};

// The JPEG picture at skinFolder + path as a 24-bit picture ("/" and "\" both separate
// folders). An absolute path or one with a ".." component raises ESkinPathError; a missing
// or broken file raises platform::JpegError.
QImage LoadSkinPicture(const QString& skinFolder, std::string_view path);
// The file LoadSkinPicture reads for that path; the same refusal as ESkinPathError.
QString SkinPicturePath(const QString& skinFolder, std::string_view path);

// Shows the image's picture stretched to the image's current width and height. The picture
// stretched is always the one the image was given (its source picture), never an earlier
// stretched copy, so repeated resizes lose nothing and a size of zero only empties the view.
void StretchBackground(platform::Image* image);

} // namespace core
