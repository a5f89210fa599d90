#pragma once
// The error classes of the GIF library. GIFException is an invalid-graphic error whose message is
// one of the library's fixed texts.

#include "platform/exception.h"

namespace gif {

// An operation a graphic cannot do (a scan line outside the bitmap, for instance).
class EInvalidGraphicOperation : public platform::Exception {
public:
    using Exception::Exception;
};

class GIFException : public EInvalidGraphicOperation {
public:
    using EInvalidGraphicOperation::EInvalidGraphicOperation;
};

// Memory for a bitmap could not be had.
class EOutOfMemory : public platform::Exception {
public:
    using Exception::Exception;
};

// Raises GIFException with the message.
[[noreturn]] void Error(const char* message);

} // namespace gif
