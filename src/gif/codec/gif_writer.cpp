/*
 * Packs bytes into data sub-blocks: TGIFWriter queues them after a reserved length byte and writes
 * each block to the wrapped stream when 255 are queued, on Flush or at destruction. The base
 * TGIFStream refuses reading, writing and seeking.
 */
#include "gif/codec/gif_writer.h"

namespace gif {

TGIFStream::TGIFStream(TStream& stream, TGIFWarning onWarning) : m_stream(stream), m_onWarning(std::move(onWarning)) {}

std::int64_t TGIFStream::Read(void*, std::int64_t)
{
    Error("Invalid stream operation");
}

std::int64_t TGIFStream::Write(const void*, std::int64_t)
{
    Error("Invalid stream operation");
}

std::int64_t TGIFStream::Seek(std::int64_t, TSeekOrigin)
{
    Error("Invalid stream operation");
}

void TGIFStream::Warning(const std::string& message)
{
    if (m_onWarning)
        m_onWarning(this, 1, message);
}

TGIFWriter::TGIFWriter(TStream& stream, TGIFWarning onWarning) : TGIFStream(stream, std::move(onWarning)) {}

TGIFWriter::~TGIFWriter()
{
    if (m_outputDirty)
        Flush();
}

std::int64_t TGIFWriter::Write(const void* buffer, std::int64_t count)
{
    m_outputDirty = true;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    for (std::int64_t i = 0; i < count; ++i) {
        m_buffer[std::size_t(m_bufferCount++)] = bytes[i];
        // At 256 the buffer holds the length byte and 255 data bytes, a full sub-block.
        if (m_bufferCount == 256)
            Flush();
    }
    // A flush inside the loop must not hide the bytes queued after it.
    m_outputDirty = m_bufferCount > 1;
    return count;
}

void TGIFWriter::Flush()
{
    // With nothing queued nothing is written, since a zero length byte would end the data.
    if (m_bufferCount > 1) {
        // Example: ten queued bytes give m_bufferCount 11, length byte 10, eleven bytes written.
        m_buffer[0] = std::uint8_t(m_bufferCount - 1);
        m_stream.Write(m_buffer.data(), m_bufferCount);
    }
    m_bufferCount = 1;
    m_outputDirty = false;
}

} // namespace gif
