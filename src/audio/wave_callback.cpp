/*
 * Delivers wave device notifications to a handler in one of two ways. WindowCallback queues each
 * one as a call on its object's thread through the Qt event loop. ThreadCallback appends each one
 * to a deque that its own thread drains. Both copy the handler under the lock before calling it,
 * so a handler that destroys its owner still runs to its end. quit() stops delivery, and wait()
 * lets the owner block until the thread ends or until a condition holds.
 */
#include "audio/wave_callback.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace audio {

namespace {
// Counts callback threads from construction until their loop has ended; running() reports it.
std::atomic<int> g_runningThreads{0};
} // namespace

WindowCallback::WindowCallback(Handler handler) : m_handler(std::move(handler)) {}

void WindowCallback::post(std::uint32_t message, platform::WaveHeader* header)
{
    // The count is raised after the call is queued, so a wait() that took its snapshot earlier
    // wakes and dispatches it.
    QMetaObject::invokeMethod(this, [this, message, header] { deliver(message, header); },
                              Qt::QueuedConnection);
    std::lock_guard lock(m_mutex);
    ++m_postCount;
    m_posted.notify_all();
}

void WindowCallback::deliver(std::uint32_t message, platform::WaveHeader* header)
{
    // Alive until the handler has returned, even when it destroys the component that owns it.
    const std::shared_ptr<WindowCallback> self = weak_from_this().lock();
    // Fails once the last shared_ptr is gone; a call still queued then does nothing.
    if (!self)
        return;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Calls queued before quit() are dropped here too.
        if (m_quit)
            return;
        handler = m_handler;
    }
    // Raises m_depth for the handler's run, also when it throws, so delivering() holds inside it;
    // a nested delivery makes it 2.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } running(m_depth);
    handler(message, header);
}

void WindowCallback::quit()
{
    std::lock_guard lock(m_mutex);
    m_quit = true;
}

bool WindowCallback::wait(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    const bool ownThread = thread() == QThread::currentThread();
    while (!done()) {
        std::uint64_t seen;
        {
            std::lock_guard lock(m_mutex);
            seen = m_postCount;
        }
        // On its own thread no event loop runs while this loop blocks, so queued calls are
        // dispatched here; from another thread only the post count is watched.
        if (ownThread)
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (done())
            return true;
        std::unique_lock lock(m_mutex);
        // Wakes on a new post or at the deadline; on timeout done() gives the answer one last
        // time.
        if (!m_posted.wait_until(lock, deadline, [&] { return m_postCount != seen; }) &&
            std::chrono::steady_clock::now() >= deadline)
            return done();
    }
    return true;
}

ThreadCallback::ThreadCallback(Handler handler) : m_queue(std::make_shared<Queue>())
{
    m_queue->handler = std::move(handler);
    ++g_runningThreads;
    m_thread = std::thread([queue = m_queue] { run(queue); });
    m_threadId = m_thread.get_id();
}

ThreadCallback::~ThreadCallback()
{
    quit();
    if (!m_thread.joinable())
        return;
    bool finished = false;
    {
        std::lock_guard lock(m_queue->mutex);
        finished = m_queue->finished;
    }
    // Joins only a thread that has finished and is not the caller; otherwise it is detached and
    // keeps the queue alive through its own shared_ptr.
    if (finished && m_threadId != std::this_thread::get_id())
        m_thread.join();
    else
        m_thread.detach(); // it ends by itself on the quit message, touching only its queue
}

void ThreadCallback::post(std::uint32_t message, platform::WaveHeader* header)
{
    std::lock_guard lock(m_queue->mutex);
    // Posts after quit() are dropped.
    if (m_queue->quitPosted)
        return;
    m_queue->messages.push_back({message, header, false});
    m_queue->wake.notify_all();
}

void ThreadCallback::quit()
{
    std::lock_guard lock(m_queue->mutex);
    if (m_queue->quitPosted)
        return;
    m_queue->quitPosted = true;
    // The quit marker goes at the back, so messages already queued are still handled first.
    m_queue->messages.push_back({0, nullptr, true});
    m_queue->wake.notify_all();
}

bool ThreadCallback::wait(const std::function<bool()>&, int timeoutMs)
{
    // A thread cannot wait for its own end.
    if (m_threadId == std::this_thread::get_id())
        return false;
    std::unique_lock lock(m_queue->mutex);
    return m_queue->wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_queue->finished; });
}

void ThreadCallback::join()
{
    if (m_thread.joinable() && m_threadId != std::this_thread::get_id())
        m_thread.join();
}

int ThreadCallback::running()
{
    return g_runningThreads;
}

void ThreadCallback::run(const std::shared_ptr<Queue>& queue)
{
    // One step above normal where the system allows it.
    const pid_t tid = gettid();
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) - 1);
    for (;;) {
        Message m;
        Handler handler;
        {
            std::unique_lock lock(queue->mutex);
            queue->wake.wait(lock, [&] { return !queue->messages.empty(); });
            m = queue->messages.front();
            queue->messages.pop_front();
            if (m.quit)
                break;
            handler = queue->handler; // a copy: the handler may destroy the callback object
        }
        handler(m.code, m.header);
    }
    {
        std::lock_guard lock(queue->mutex);
        queue->finished = true;
        // Releases the handler here, under the lock, rather than when the last owner of the queue
        // goes.
        queue->handler = nullptr;
        queue->wake.notify_all();
    }
    --g_runningThreads;
}

} // namespace audio
