/*
 * Runs a worker's call on the owner thread. The entry is queued, and the owner runs it either on a
 * queued Qt event or by calling RunPending itself. The worker blocks on m_done until its entry is
 * marked done.
 */
#include "gif/image/sync_queue.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace gif {

SyncQueue::SyncQueue() : m_owner(std::this_thread::get_id()) {}

void SyncQueue::Call(const std::function<void()>& fn)
{
    // Queuing here would deadlock, because the thread that runs the queue would be the one
    // waiting.
    if (OnOwnerThread()) {
        fn();
        return;
    }
    auto entry = std::make_shared<Entry>();
    entry->fn = fn;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(entry);
    }
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [weak = weak_from_this()] {
                if (auto queue = weak.lock())
                    queue->RunPending();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return entry->done; });
    if (entry->error)
        std::rethrow_exception(entry->error);
}

int SyncQueue::Pending()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_queue.size());
}

int SyncQueue::RunPending()
{
    std::deque<std::shared_ptr<Entry>> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pending.swap(m_queue);
    }
    for (const auto& entry : pending) {
        try {
            entry->fn();
        } catch (...) {
            entry->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            entry->done = true;
        }
        m_done.notify_all();
    }
    return int(pending.size());
}

} // namespace gif
