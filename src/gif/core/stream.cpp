/*
 * Implements the stream kinds: a byte vector with its own position, a QFile stream, and a
 * QSaveFile stream that writes to a temporary file until Commit. Size works for every kind by
 * seeking to the end and back. Reads and writes of zero or fewer bytes return 0, and a failed Qt
 * read or write reports 0 rather than a negative count. A file that cannot be opened or committed
 * raises platform::Exception with the file name and Qt's error text.
 */
#include "gif/core/stream.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "platform/exception.h"

namespace gif {

namespace {

// Write and Seek of the two file streams, over the QFile or QSaveFile they hold.
std::int64_t writeFile(QFileDevice& file, const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // Qt reports a failed write as -1; mapping it to 0 keeps the return a count of written bytes.
    const qint64 n = file.write(static_cast<const char*>(buffer), count);
    return n < 0 ? 0 : n;
}

std::int64_t seekFile(QFileDevice& file, std::int64_t offset, TSeekOrigin origin)
{
    // The target is relative to the start, the current position or the file size, and is clamped
    // at 0. The returned value is the position after the seek, so a seek that fails shows up as an
    // unchanged position.
    std::int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent)
        target += file.pos();
    else if (origin == TSeekOrigin::soEnd)
        target += file.size();
    if (target < 0)
        target = 0;
    file.seek(target);
    return file.pos();
}

} // namespace

std::int64_t TStream::Size()
{
    // Depends on Seek returning the new position: the end position is the size, and the old
    // position is then restored.
    const std::int64_t position = Position();
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

TMemoryStream::TMemoryStream(const void* data, std::int64_t size)
    : m_bytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t size = std::int64_t(m_bytes.size());
    if (count <= 0 || m_position >= size)
        return 0;
    // Reads only what is left: with 10 bytes, position 8 and count 5, 2 bytes are copied and the
    // position becomes 10.
    const std::int64_t n = std::min(count, size - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, std::size_t(n));
    m_position += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    // Writing past the end grows the vector; after a seek beyond the end, the gap is zero-filled,
    // e.g. size 4, position 6, writing 2 bytes gives size 8 with bytes 4 and 5 zero.
    const std::int64_t end = m_position + count;
    if (end > std::int64_t(m_bytes.size()))
        m_bytes.resize(std::size_t(end));
    std::memcpy(m_bytes.data() + m_position, buffer, std::size_t(count));
    m_position = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: m_position = offset; break;
    case TSeekOrigin::soCurrent: m_position += offset; break;
    case TSeekOrigin::soEnd: m_position = std::int64_t(m_bytes.size()) + offset; break;
    }
    // Only negative positions are clamped; a position past the end is kept, and Read there returns
    // 0.
    if (m_position < 0)
        m_position = 0;
    return m_position;
}

void TMemoryStream::Clear()
{
    m_bytes.clear();
    m_position = 0;
}

TFileStream::TFileStream(const QString& fileName, Mode mode) : m_file(fileName)
{
    // Create opens read-write and truncates, so an existing file's content is discarded but what
    // is written can be read back.
    const bool ok = mode == Mode::Read ? m_file.open(QIODevice::ReadOnly)
                                       : m_file.open(QIODevice::ReadWrite | QIODevice::Truncate);
    if (!ok) {
        // The message says "open" for reading and "create" for Create mode, followed by Qt's
        // reason.
        if (mode == Mode::Read)
            throw platform::Exception("Cannot open file \"" + platform::ToUtf8(fileName) + "\". " +
                                      platform::ToUtf8(m_file.errorString()));
        throw platform::Exception("Cannot create file \"" + platform::ToUtf8(fileName) + "\". " +
                                  platform::ToUtf8(m_file.errorString()));
    }
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const qint64 n = m_file.read(static_cast<char*>(buffer), count);
    return n < 0 ? 0 : n;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    return writeFile(m_file, buffer, count);
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    return seekFile(m_file, offset, origin);
}

TSaveFileStream::TSaveFileStream(const QString& fileName) : m_file(fileName), m_fileName(fileName)
{
    if (!m_file.open(QIODevice::WriteOnly))
        throw platform::Exception("Cannot create file \"" + platform::ToUtf8(fileName) + "\". " +
                                  platform::ToUtf8(m_file.errorString()));
}

std::int64_t TSaveFileStream::Read(void*, std::int64_t)
{
    // The save file is opened write-only, so reading never returns any bytes.
    return 0;
}

std::int64_t TSaveFileStream::Write(const void* buffer, std::int64_t count)
{
    return writeFile(m_file, buffer, count);
}

std::int64_t TSaveFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    return seekFile(m_file, offset, origin);
}

void TSaveFileStream::Commit()
{
    // QSaveFile's commit fails when an earlier write failed as well as when the rename fails;
    // either way the target is left as it was.
    if (!m_file.commit())
        throw platform::Exception("Cannot write file \"" + platform::ToUtf8(m_fileName) + "\". " +
                                  platform::ToUtf8(m_file.errorString()));
}

} // namespace gif
