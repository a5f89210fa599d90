#pragma once
// giflib, an independent GIF decoder, reading a whole file held in memory: the oracle the GIF
// library's and the viewer's decoders are checked against.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gif_lib.h>

namespace testsupport {

// Opens the bytes with DGifOpen and reads them all with DGifSlurp; closes the file when it goes.
class GiflibReading {
public:
    GiflibReading(const std::uint8_t* data, std::size_t size);
    ~GiflibReading();
    GiflibReading(const GiflibReading&) = delete;
    GiflibReading& operator=(const GiflibReading&) = delete;

    // True when giflib read the whole file; otherwise error() holds giflib's message.
    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The file as giflib read it; only when ok().
    GifFileType& file() const { return *m_file; }
    // The colour indices of a frame, width * height, rows in display order (DGifSlurp
    // de-interlaces them itself).
    std::vector<std::uint8_t> pixels(int frame) const;

private:
    static int readBytes(GifFileType* file, GifByteType* buffer, int count);

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
    GifFileType* m_file = nullptr;
    bool m_ok = false;
    std::string m_error;
};

} // namespace testsupport
