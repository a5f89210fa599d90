#pragma once
// The platform's string-to-integer conversion.

#include <cstdint>
#include <string_view>

namespace platform {

// Blanks, an optional sign, then decimal digits, or "$" and hexadecimal digits (either case;
// all 32 bits may be used, "$FFFFFFFF" is -1). Anything else, trailing blanks included,
// raises EConvertError "'<text>' is not a valid integer value".
std::int32_t StrToInt(std::string_view text);

// The value of a hexadecimal digit (either case); -1 for any other character.
int HexDigitValue(char c);

} // namespace platform
