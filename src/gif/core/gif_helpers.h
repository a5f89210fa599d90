#pragma once
// Small helpers shared across the GIF library: scan-line arithmetic, byte and block input and
// output, and the warning and progress callbacks items pass to their image.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif/core/gif_exception.h"
#include "gif/core/stream.h"

namespace gif {

// Severity, message: every warning of the library has severity 1.
using TGIFWarning = std::function<void(const void* sender, std::uint8_t severity, const std::string& message)>;

enum class TProgressStage { psStarting, psRunning, psEnding };

// Bytes of a scan line of Pixels pixels of BitsPerPixel bits aligned to Alignment bits.
std::int64_t BytesPerScanline(std::int64_t pixels, std::int64_t bitsPerPixel, std::int64_t alignment);
// 0 for 0 colours, 1 for up to 2, else the smallest b with 2^b >= colors.
int ColorsToBitsPerPixel(int colors);

void WriteByte(TStream& stream, std::uint8_t b);
// Reads one byte; -1 when none is left.
int ReadByte(TStream& stream);
// Reads exactly size bytes or raises "Premature end of data".
void ReadCheck(TStream& stream, void* buffer, std::int64_t size);

// Writes every string as data sub-blocks of at most 255 bytes, then one 0 byte.
void WriteStrings(TStream& stream, const std::vector<std::string>& strings);
// Empties the list and appends every data sub-block up to the 0 length byte (or the end of the
// stream) as one string.
void ReadStrings(TStream& stream, std::vector<std::string>& strings);

// Skips data sub-blocks up to and including the 0 length byte (or the end of the stream).
void SkipBlocks(TStream& stream);

} // namespace gif
