#pragma once
// MD5 message digest (RFC 1321) and its 32-character lower-case text form.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

namespace core {

using TMd5Digest = std::array<std::uint8_t, 16>;

// Incremental MD5. The context is wiped to zeros when the digest is taken.
class Md5Context {
public:
    Md5Context();
    ~Md5Context();
    Md5Context(const Md5Context&) = delete;
    Md5Context& operator=(const Md5Context&) = delete;

    void update(const void* data, std::size_t size);
    void update(std::string_view data) { update(data.data(), data.size()); }
    // Pads, returns the digest and wipes the context; call reset() before using it again.
    TMd5Digest finish();
    void reset();

private:
    void transform(const std::uint8_t* block);
    void wipe();

    std::uint32_t m_state[4];
    std::uint64_t m_bitCount;
    std::uint8_t m_buffer[64];
};

// MD5 of the text's bytes.
TMd5Digest Md5OfString(std::string_view Text);

// MD5 of a file's bytes, read in blocks with 64-bit sizes. A file that cannot be opened or
// read (a missing file, a folder, a read error) gives the MD5 of empty input, as an empty
// file does.
TMd5Digest Md5OfFile(const QString& Path);

// 32 lower-case hexadecimal characters, two per byte in byte order, high nibble first.
std::string Md5ToHex(const TMd5Digest& Digest);

} // namespace core
