#pragma once

#include "platform/exception.h"

namespace html {

// The parser's error: raised only for a "<!" construct still open at the end of the input.
class EParseError : public platform::Exception {
public:
    using Exception::Exception;
};

} // namespace html
