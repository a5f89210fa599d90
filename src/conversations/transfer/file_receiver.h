#pragma once
// Writes the bytes of one incoming file: it creates (or replaces) the file, takes from the
// socket at most what the announced size still lacks, keeps the count, and checks the whole
// file against the offered MD5 signature once the last byte is in.

#include <cstdint>
#include <string>
#include <vector>

#include <QFile>
#include <QString>

#include "core/util/md5.h"

namespace platform {
class SocketConnection;
} // namespace platform

namespace conversations {

class FileReceiver {
public:
    // Sizes a peer may announce: below 2 GiB.
    static constexpr std::int64_t MaxSize = 0x7FFFFFFF;

    FileReceiver(QString path, std::int64_t size, std::string signature);
    FileReceiver(const FileReceiver&) = delete;
    FileReceiver& operator=(const FileReceiver&) = delete;

    // Creates the file, replacing one of that name; false when it cannot be created.
    bool create();
    bool isOpen() const { return m_file.isOpen(); }
    // Reads what the socket holds, at most up to the announced size, into the file. Returns
    // false when the file cannot be written (the transfer has failed).
    bool take(platform::SocketConnection& socket);
    // The same for bytes already read (those past the announced size are left out).
    bool write(const char* data, std::int64_t count);
    // Closes the file (done by itself when the last byte is written).
    void close();

    std::int64_t position() const { return m_position; }
    std::int64_t size() const { return m_size; }
    bool complete() const { return m_position >= m_size; }
    // Complete, and the file's MD5 equals the offered signature.
    bool verified() const { return m_verified; }
    bool failed() const { return m_failed; }
    const QString& path() const { return m_path; }

private:
    void finish();

    QString m_path;
    QFile m_file;
    std::int64_t m_size;
    std::int64_t m_position = 0;
    std::string m_signature;
    core::Md5Context m_md5;
    bool m_verified = false;
    bool m_failed = false;
    std::vector<char> m_buffer;
};

} // namespace conversations
