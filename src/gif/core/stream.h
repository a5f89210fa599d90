#pragma once
// Byte streams as the GIF library reads and writes them: a position, a size, reads that may
// return fewer bytes than asked, and a seek from the start, the current position or the end.

#include <cstdint>
#include <vector>

#include <QFile>
#include <QSaveFile>
#include <QString>

namespace gif {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;
    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    std::int64_t Size();
};

// A stream over bytes in memory, growing as it is written.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    TMemoryStream(const void* data, std::int64_t size);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
    void Clear();

private:
    std::vector<std::uint8_t> m_bytes;
    std::int64_t m_position = 0;
};

// A stream over a file. A file that cannot be opened raises platform::Exception with the reason.
class TFileStream : public TStream {
public:
    enum class Mode { Read, Create };
    TFileStream(const QString& fileName, Mode mode);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;

private:
    QFile m_file;
};

// A stream that replaces a file only when Commit succeeds: the bytes go to a temporary file in the
// same folder, which Commit renames over the target. Without Commit (an exception while writing,
// say) the temporary file is removed and the old file stays as it was. Nothing can be read back.
class TSaveFileStream : public TStream {
public:
    explicit TSaveFileStream(const QString& fileName);

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    // Renames the temporary file over the target; raises platform::Exception when any write or
    // the rename failed (the old file is then kept).
    void Commit();

private:
    QSaveFile m_file;
    QString m_fileName;
};

} // namespace gif
