#pragma once
// Names that come from the network (users, groups, offered files) as they are shown in a
// title, a label or a box. The bidirectional controls (U+200E-U+200F, U+202A-U+202E,
// U+2066-U+2069), which would turn round the text shown after a name, are dropped; ShownName
// also keeps at most MaxShownNameChars characters and an ellipsis where it cuts, in time linear
// in what it looks at, so a name of any length costs a title, a label or a box no more than a
// long name does. What names something to the other side keeps its bytes: only what is shown
// goes through here.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

constexpr std::size_t MaxShownNameChars = 96;
// A status text from the network shows at most this many characters: a line of a window holds
// far fewer, and laying out a megabyte of text would stall the window.
constexpr std::size_t MaxShownStatusChars = 256;

bool IsBidiControl(char32_t c);
std::string WithoutBidiControls(std::string_view s);
std::string ShownName(std::string_view name, std::size_t maxChars = MaxShownNameChars);
// A status text as a label shows it: its first MaxShownStatusChars characters.
std::string_view ShownStatus(std::string_view text);

} // namespace platform
