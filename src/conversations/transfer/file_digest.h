#pragma once
// The MD5 signature of a file, computed on a worker thread so the window that asked stays
// responsive. The result reaches the context object on its own (user-interface) thread, and
// only while that object still exists; destroying the digest (or its context) stops the
// worker at its next block.

#include <mutex>
#include <functional>
#include <memory>
#include <string>

#include <QString>

class QObject;

namespace conversations {

class FileDigest {
public:
    // done receives the 32 lower-case hexadecimal digits (empty when the file could not be read).
    FileDigest(QObject* context, QString path, std::function<void(const std::string& signature)> done);
    ~FileDigest();
    FileDigest(const FileDigest&) = delete;
    FileDigest& operator=(const FileDigest&) = delete;

    // What the worker and the owner share: the context, cleared when the owner goes.
    struct Shared {
        std::mutex lock;
        QObject* context = nullptr;
    };

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace conversations
