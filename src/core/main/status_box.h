#pragma once
// The main window's status box.

namespace core {

// The status box holds at most this many characters of a status text, in any script.
inline constexpr int StatusBoxMaxChars = 128;

} // namespace core
