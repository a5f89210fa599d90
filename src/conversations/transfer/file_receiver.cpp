#include "conversations/transfer/file_receiver.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <QMetaObject>
#include <QObject>

#include "core/util/md5.h"
#include "platform/text.h"
#include "platform/client_socket.h"
#include "platform/exception.h"

namespace conversations {

namespace {
constexpr std::int64_t ReadPiece = 256 * 1024;
} // namespace

// The MD5 worker: pieces in, the digest out once the last piece is in.
class FileReceiver::Digest {
public:
    // lagging(): called on the worker thread when the backlog has fallen to half the limit
    // after the producer saw it full; done(hex): on the worker thread, once finished.
    Digest(std::function<void()> caughtUp, std::function<void(const std::string&)> done)
        : m_caughtUp(std::move(caughtUp)), m_done(std::move(done)), m_thread([this] { run(); })
    {
    }
    ~Digest()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void push(std::string piece)
    {
        bool wake = false;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_backlog += static_cast<std::int64_t>(piece.size());
            wake = m_pieces.empty();
            m_pieces.push_back(std::move(piece));
        }
        // The worker sleeps only when it has nothing to do.
        if (wake)
            m_wake.notify_one();
    }
    // True when the backlog is at the limit; the worker then says when it has caught up.
    bool full()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_backlog < MaxDigestBacklog)
            return false;
        m_producerWaits = true;
        return true;
    }
    void finish()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_finishing = true;
        }
        m_wake.notify_one();
    }

private:
    void run()
    {
        core::Md5Context md5;
        for (;;) {
            std::string piece;
            bool caughtUp = false;
            {
                std::unique_lock<std::mutex> hold(m_lock);
                m_wake.wait(hold, [this] { return m_stop || m_finishing || !m_pieces.empty(); });
                if (m_stop)
                    return;
                if (m_pieces.empty()) {
                    // Finishing, and every piece is in.
                    hold.unlock();
                    m_done(core::Md5ToHex(md5.finish()));
                    return;
                }
                piece = std::move(m_pieces.front());
                m_pieces.pop_front();
                m_backlog -= static_cast<std::int64_t>(piece.size());
                if (m_producerWaits && m_backlog <= MaxDigestBacklog / 2) {
                    m_producerWaits = false;
                    caughtUp = true;
                }
            }
            md5.update(piece);
            if (caughtUp)
                m_caughtUp();
        }
    }

    std::function<void()> m_caughtUp;
    std::function<void(const std::string&)> m_done;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::string> m_pieces;
    std::int64_t m_backlog = 0;
    bool m_producerWaits = false;
    bool m_finishing = false;
    bool m_stop = false;
    std::thread m_thread; // last: starts once the rest is made
};

FileReceiver::FileReceiver(QString path, std::int64_t size, std::string signature)
    : m_path(std::move(path)), m_partPath(m_path + QLatin1String(PartSuffix)), m_file(m_partPath), m_size(std::clamp<std::int64_t>(size, 0, MaxSize)),
      m_signature(std::move(signature)), m_alive(std::make_shared<bool>(true))
{
}

FileReceiver::~FileReceiver()
{
    *m_alive = false;
    m_digest.reset(); // joins the worker: nothing is posted after this
    discard();
}

void FileReceiver::setCallbacks(QObject* context, std::function<void()> resume, std::function<void()> checked)
{
    m_context = context;
    m_resume = std::move(resume);
    m_checkedCallback = std::move(checked);
}

bool FileReceiver::create()
{
    if (m_file.isOpen())
        return true;
    if (m_path.isEmpty()) {
        fail(QStringLiteral("no file name"));
        return false;
    }
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(m_file.errorString());
        return false;
    }
    m_created = true;
    m_position = 0;
    // The worker reaches this object only through posts to the context's thread, and only
    // while it is alive (alive is read and written on that thread alone).
    QObject* context = m_context;
    std::shared_ptr<bool> alive = m_alive;
    const auto post = [context, alive](std::function<void()> call) {
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context, [alive, call = std::move(call)] {
                if (*alive)
                    platform::guarded(call);
            },
            Qt::QueuedConnection);
    };
    m_digest = std::make_unique<Digest>(
        [this, post] { post([this] { if (m_resume) m_resume(); }); },
        [this, post](const std::string& hex) {
            post([this, hex] {
                m_checked = true;
                m_verified = !m_failed && platform::SameText(hex, m_signature) && commit();
                if (!m_verified)
                    discard();
                if (m_checkedCallback)
                    m_checkedCallback();
            });
        });
    if (m_size == 0)
        finish();
    return true;
}

bool FileReceiver::paused() const
{
    return m_digest && m_digest->full();
}

bool FileReceiver::take(platform::SocketConnection& socket)
{
    while (m_file.isOpen() && m_position < m_size && !paused()) {
        const int available = socket.ReceiveLength();
        if (available <= 0)
            break;
        // Each piece is read into a buffer of its own, which then goes to the worker as it is.
        std::string piece(static_cast<std::size_t>(std::min<std::int64_t>({ReadPiece, m_size - m_position,
                                                                            available})), '\0');
        const int got = socket.ReceiveBuf(piece.data(), static_cast<int>(piece.size()));
        if (got <= 0)
            break;
        piece.resize(static_cast<std::size_t>(got));
        if (!store(std::move(piece)))
            return false;
    }
    return !m_failed;
}

bool FileReceiver::write(const char* data, std::int64_t count)
{
    count = std::min(count, m_size - m_position);
    if (count <= 0)
        return m_file.isOpen() && !m_failed;
    return store(std::string(data, static_cast<std::size_t>(count)));
}

bool FileReceiver::store(std::string piece)
{
    if (!m_file.isOpen() || m_failed)
        return false;
    const auto count = static_cast<std::int64_t>(piece.size());
    if (m_file.write(piece.data(), count) != count) {
        fail(m_file.errorString());
        return false;
    }
    m_digest->push(std::move(piece));
    m_position += count;
    if (m_position >= m_size)
        finish();
    return !m_failed;
}

void FileReceiver::finish()
{
    if (!m_file.flush())
        fail(m_file.errorString());
    m_file.close();
    if (m_file.error() != QFileDevice::NoError && !m_failed)
        fail(m_file.errorString());
    if (m_digest)
        m_digest->finish();
}

void FileReceiver::fail(const QString& reason)
{
    if (!m_failed)
        m_error = platform::ToUtf8(reason);
    m_failed = true;
    discard();
}

bool FileReceiver::commit()
{
    if (m_committed)
        return true;
    // rename() replaces a file at the target in one step: it is never half-written.
    if (std::rename(QFile::encodeName(m_partPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        fail(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_committed = true;
    return true;
}

void FileReceiver::discard()
{
    if (m_file.isOpen())
        m_file.close();
    if (m_created && !m_committed) {
        QFile::remove(m_partPath);
        m_created = false;
    }
}

} // namespace conversations
