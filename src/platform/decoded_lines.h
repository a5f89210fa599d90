#pragma once
// Lines of text we did not write (a settings file of an older version, a list file, a
// download), each as UTF-8.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The lines of bytes, cut at CR LF, LF or CR as StringList::setText cuts them, each through
// DecodeText on its own: a file that mixes old cp1252 lines with UTF-8 ones reads right.
std::vector<std::string> DecodedLines(std::string_view bytes);

} // namespace platform
