#pragma once
// Writes the bytes of one incoming file: it writes them to a temporary file beside the target
// (the target's name + PartSuffix), takes from the socket at most what the announced size
// still lacks, keeps the count, and checks the whole file against the offered MD5 signature.
// Only a complete file whose signature matches is renamed to the target, replacing a file of
// that name in one step; in every other case the temporary file is removed and a file already
// at the target is left as it was.
//
// The signature is computed on a worker thread while the bytes arrive, so the check costs the
// transfer no time on the user-interface thread. The worker is fed a copy of each piece; when
// it falls MaxDigestBacklog bytes behind, the receiver stops taking bytes from the socket (the
// sender then waits) and resumes once the worker has caught up. The check's result arrives
// through the checked callback once the last byte is in.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QFile>
#include <QString>

class QObject;

namespace platform {
class SocketConnection;
} // namespace platform

namespace conversations {

class FileReceiver {
public:
    // Sizes a peer may announce: below 2 GiB.
    static constexpr std::int64_t MaxSize = 0x7FFFFFFF;
    // Bytes the signature worker may lag behind at most.
    static constexpr std::int64_t MaxDigestBacklog = 8 * 1024 * 1024;
    // Received bytes the socket holds at most while receiving.
    static constexpr std::int64_t SocketReceiveLimit = 1024 * 1024;

    static constexpr const char* PartSuffix = ".part";

    // path: the target, where the verified file ends up.
    FileReceiver(QString path, std::int64_t size, std::string signature);
    ~FileReceiver();
    FileReceiver(const FileReceiver&) = delete;
    FileReceiver& operator=(const FileReceiver&) = delete;

    // On context's thread, while context lives: resume() when the receiver may take bytes again
    // after a pause, checked() once the complete file's signature has been compared.
    void setCallbacks(QObject* context, std::function<void()> resume, std::function<void()> checked);

    // Creates the temporary file; false when it cannot be created (errorString() says why).
    bool create();
    bool isOpen() const { return m_file.isOpen(); }
    // Reads what the socket holds, at most up to the announced size, into the file. Returns
    // false when the file cannot be written (the transfer has failed).
    bool take(platform::SocketConnection& socket);
    // The same for bytes already read (those past the announced size are left out).
    bool write(const char* data, std::int64_t count);
    // Ends an unfinished or failed receipt: the temporary file is closed and removed (a
    // verified file already renamed to the target stays).
    void discard();

    std::int64_t position() const { return m_position; }
    std::int64_t size() const { return m_size; }
    bool complete() const { return m_position >= m_size; }
    // Complete, and the signature not compared yet.
    bool checking() const { return complete() && !m_failed && !m_checked; }
    // Complete, and the file's MD5 equals the offered signature.
    bool verified() const { return m_verified; }
    bool failed() const { return m_failed; }
    const QString& path() const { return m_path; }
    // Why the file could not be created, written or put in place (empty when it could).
    const std::string& errorString() const { return m_error; }

private:
    class Digest;

    // Writes a piece (within the announced size) and hands it to the signature worker.
    bool store(std::string piece);
    void finish();
    bool paused() const;
    void fail(const QString& reason);
    // Renames the verified temporary file to the target; false (after failing) when it cannot.
    bool commit();

    QString m_path;
    QString m_partPath;
    QFile m_file;
    std::int64_t m_size;
    std::int64_t m_position = 0;
    std::string m_signature;
    std::unique_ptr<Digest> m_digest;
    QObject* m_context = nullptr;
    std::function<void()> m_resume;
    std::function<void()> m_checkedCallback;
    std::shared_ptr<bool> m_alive;
    bool m_checked = false;
    bool m_verified = false;
    bool m_failed = false;
    bool m_committed = false;
    // The temporary file is ours to remove.
    bool m_created = false;
    std::string m_error;
};

} // namespace conversations
