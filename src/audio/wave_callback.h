#pragma once
// Where a wave component's device notifications go: a hidden object on the thread that
// activated the component (queued calls through its event loop), or a callback thread of the
// component with its own message queue.
//
// A handler may destroy the component, and with it the last reference to the target that is
// delivering: the target then stays alive until that handler has returned, and delivers
// nothing more.

#include "platform/wave_device.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace audio {

class WaveCallbackTarget : public platform::WaveCallback {
public:
    using Handler = std::function<void(std::uint32_t message, platform::WaveHeader* header)>;
    // Stops delivery: after the messages already queued (thread) or at once (window), no
    // handler runs any more. Called from a handler or under the component's lock.
    virtual void quit() = 0;
    virtual bool isThread() const = 0;
    // Thread: waits until the thread has ended. Window: dispatches the messages queued for the
    // object (on its own thread) until done() holds. False when the time ran out.
    virtual bool wait(const std::function<bool()>& done, int timeoutMs) = 0;
    // True while a handler of this target is running on the calling thread's stack.
    virtual bool delivering() const { return false; }
};

class WindowCallback final : public QObject,
                             public WaveCallbackTarget,
                             public std::enable_shared_from_this<WindowCallback> {
public:
    explicit WindowCallback(Handler handler);
    void post(std::uint32_t message, platform::WaveHeader* header) override;
    void quit() override;
    bool isThread() const override { return false; }
    bool wait(const std::function<bool()>& done, int timeoutMs) override;
    bool delivering() const override { return m_depth > 0; }

private:
    void deliver(std::uint32_t message, platform::WaveHeader* header);

    int m_depth = 0; // handlers running (on the object's own thread)

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::uint64_t m_postCount = 0;
    Handler m_handler;
    bool m_quit = false;
};

class ThreadCallback final : public WaveCallbackTarget {
public:
    explicit ThreadCallback(Handler handler);
    // Quits. A thread that has ended is joined. One still running (its handler destroyed the
    // owner, or it waits for a lock that the thread destroying the owner holds) ends by itself
    // once its handler returns: it shares nothing with this object but its queue.
    ~ThreadCallback() override;
    void post(std::uint32_t message, platform::WaveHeader* header) override;
    void quit() override;
    bool isThread() const override { return true; }
    // Waits until the thread has ended (done is not used); false at once on the thread itself.
    bool wait(const std::function<bool()>& done, int timeoutMs) override;
    bool delivering() const override { return std::this_thread::get_id() == m_threadId; }
    // Joins the thread once it has ended (not from the thread itself).
    void join();

    // Callback threads of all components that have not ended yet.
    static int running();

private:
    struct Message {
        std::uint32_t code;
        platform::WaveHeader* header;
        bool quit;
    };
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Message> messages;
        Handler handler;
        bool quitPosted = false;
        bool finished = false;
    };
    static void run(const std::shared_ptr<Queue>& queue);

    std::shared_ptr<Queue> m_queue;
    std::thread m_thread;
    std::thread::id m_threadId;
};

} // namespace audio
