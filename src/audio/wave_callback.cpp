#include "audio/wave_callback.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <sys/resource.h>
#include <unistd.h>

namespace audio {

WindowCallback::WindowCallback(Handler handler) : m_handler(std::move(handler)) {}

void WindowCallback::post(std::uint32_t message, platform::WaveHeader* header)
{
    QMetaObject::invokeMethod(this, [this, message, header] { deliver(message, header); },
                              Qt::QueuedConnection);
    std::lock_guard lock(m_mutex);
    ++m_postCount;
    m_posted.notify_all();
}

void WindowCallback::deliver(std::uint32_t message, platform::WaveHeader* header)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_quit)
            return;
        handler = m_handler;
    }
    ++m_depth;
    try {
        handler(message, header);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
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
        if (ownThread)
            QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (done())
            return true;
        std::unique_lock lock(m_mutex);
        if (!m_posted.wait_until(lock, deadline, [&] { return m_postCount != seen; }) &&
            std::chrono::steady_clock::now() >= deadline)
            return done();
    }
    return true;
}

ThreadCallback::ThreadCallback(Handler handler) : m_handler(std::move(handler))
{
    m_thread = std::thread([this] { run(); });
}

ThreadCallback::~ThreadCallback()
{
    quit();
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // never happens: the owner joins from another thread
        else
            m_thread.join();
    }
}

void ThreadCallback::post(std::uint32_t message, platform::WaveHeader* header)
{
    std::lock_guard lock(m_mutex);
    if (m_quitPosted)
        return;
    m_queue.push_back({message, header, false});
    m_wake.notify_all();
}

void ThreadCallback::quit()
{
    std::lock_guard lock(m_mutex);
    if (m_quitPosted)
        return;
    m_quitPosted = true;
    m_queue.push_back({0, nullptr, true});
    m_wake.notify_all();
}

bool ThreadCallback::wait(const std::function<bool()>& done, int timeoutMs)
{
    (void)done;
    if (m_thread.get_id() == std::this_thread::get_id())
        return false;
    std::unique_lock lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_finished; });
}

void ThreadCallback::run()
{
    // One step above normal where the system allows it.
    const pid_t tid = gettid();
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), getpriority(PRIO_PROCESS, static_cast<id_t>(tid)) - 1);
    for (;;) {
        Message m;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
            m = m_queue.front();
            m_queue.pop_front();
        }
        if (m.quit)
            break;
        m_handler(m.code, m.header);
    }
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_wake.notify_all();
}

} // namespace audio
