/*
 * Reads a GIF from memory through giflib: the constructor gives giflib a callback that copies from
 * the held bytes, then slurps the whole file or keeps giflib's message. pixels copies one frame's
 * index raster, and the destructor closes the file.
 */
#include "giflib_oracle.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

GiflibReading::GiflibReading(const std::uint8_t* data, std::size_t size)
    : m_data(data), m_size(size)
{
    int error = 0;
    // Passing this as user data lets readBytes get the object back through file->UserData.
    m_file = DGifOpen(this, &GiflibReading::readBytes, &error);
    if (!m_file) {
        m_error = GifErrorString(error);
        return;
    }
    m_ok = DGifSlurp(m_file) == GIF_OK;
    if (!m_ok)
        m_error = GifErrorString(m_file->Error);
}

GiflibReading::~GiflibReading()
{
    if (m_file) {
        int error = 0;
        DGifCloseFile(m_file, &error);
    }
}

std::vector<std::uint8_t> GiflibReading::pixels(int frame) const
{
    // frame must be below the count of slurped images; it is not checked here.
    const SavedImage& saved = m_file->SavedImages[frame];
    return std::vector<std::uint8_t>(
        saved.RasterBits,
        saved.RasterBits + std::size_t(saved.ImageDesc.Width) * std::size_t(saved.ImageDesc.Height));
}

int GiflibReading::readBytes(GifFileType* file, GifByteType* buffer, int count)
{
    auto* reading = static_cast<GiflibReading*>(file->UserData);
    // Clamps to the bytes left, so 10 asked with 3 left copies 3, and at the end 0.
    const std::size_t n = std::min<std::size_t>(std::size_t(count), reading->m_size - reading->m_position);
    std::memcpy(buffer, reading->m_data + reading->m_position, n);
    reading->m_position += n;
    return int(n);
}

} // namespace testsupport
