/*
 * Computes a file's MD5 hex signature on the global thread pool and hands it to done on the thread
 * of context through a queued call. The owner and the job share one lock-guarded state, and
 * clearing its context in the destructor stops reading and drops any delivery. An unopenable or
 * unreadable file gives an empty signature.
 */
#include "conversations/transfer/file_digest.h"

#include <vector>

#include <QFile>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include "core/util/md5.h"

namespace conversations {

namespace {
// The file is read in pieces of this size.
constexpr qint64 Piece = 1024000;
} // namespace

FileDigest::FileDigest(QObject* context, QString path, std::function<void(const std::string& signature)> done)
    : m_shared(std::make_shared<Shared>())
{
    m_shared->context = context;
    QThreadPool::globalInstance()->start([shared = m_shared, path = std::move(path), done = std::move(done)] {
        const auto gone = [&shared] {
            std::lock_guard<std::mutex> hold(shared->lock);
            return shared->context == nullptr;
        };
        core::Md5Context md5;
        std::string signature;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            std::vector<char> buffer(static_cast<std::size_t>(Piece));
            bool ok = true;
            for (;;) {
                // Checked before each piece, so a destroyed owner stops the read within about one
                // piece.
                if (gone())
                    return;
                const qint64 n = file.read(buffer.data(), Piece);
                // A read error leaves the signature empty, and done still receives it.
                if (n < 0) {
                    ok = false;
                    break;
                }
                if (n == 0)
                    break;
                md5.update(buffer.data(), static_cast<std::size_t>(n));
            }
            if (ok)
                signature = core::Md5ToHex(md5.finish());
        }
        // The lock is held while posting, so the destructor cannot clear context in between.
        std::lock_guard<std::mutex> hold(shared->lock);
        if (!shared->context)
            return;
        // Posted while the owner cannot go; a context destroyed before delivery drops it.
        QMetaObject::invokeMethod(
            shared->context,
            [shared, done, signature] {
                // Rechecked on the receiving thread, because the owner may go after the post.
                if (shared->context)
                    done(signature);
            },
            Qt::QueuedConnection);
    });
}

FileDigest::~FileDigest()
{
    std::lock_guard<std::mutex> hold(m_shared->lock);
    // Blocks while the worker posts, then keeps done from ever running.
    m_shared->context = nullptr;
}

} // namespace conversations
