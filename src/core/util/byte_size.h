#pragma once
// The byte-size text of the file-transfer windows.

#include <cstdint>
#include <string>

namespace core {

// "bytes" up to 1023, then KB, MB and GB (each step divides by 1024; the KB step is taken
// above 1023, the later ones above 1024). The number has two decimals and the thousands
// separator of the user's locale (QLocale()): 1,023.00 bytes, 1.00 KB, 1,024.00 KB, 1.00 MB.
// The count is 64-bit, so files above 2 GiB print their real size.
std::string FormatByteSize(std::int64_t Bytes);

} // namespace core
