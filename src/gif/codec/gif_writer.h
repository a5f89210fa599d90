#pragma once
// The sub-block writer: bytes written to it leave in data sub-blocks of at most 255 bytes, each
// preceded by its length. It is write-only; the block terminator is written by its user.

#include <array>
#include <cstdint>

#include "gif/core/gif_helpers.h"
#include "gif/core/stream.h"

namespace gif {

class TGIFStream : public TStream {
public:
    TGIFStream(TStream& stream, TGIFWarning onWarning);
    // Reading, seeking and writing through the base raise "Invalid stream operation".
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

protected:
    void Warning(const std::string& message);

    TStream& m_stream;
    TGIFWarning m_onWarning;
    std::array<std::uint8_t, 256> m_buffer{};
    int m_bufferCount = 1; // the first byte is reserved for the block length
};

class TGIFWriter : public TGIFStream {
public:
    TGIFWriter(TStream& stream, TGIFWarning onWarning);
    ~TGIFWriter() override; // flushes pending output
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void WriteByte(std::uint8_t b)
    {
        m_buffer[std::size_t(m_bufferCount++)] = b;
        if (m_bufferCount == 256)
            Flush();
        else
            m_outputDirty = true;
    }
    void Flush();

private:
    bool m_outputDirty = false;
};

} // namespace gif
