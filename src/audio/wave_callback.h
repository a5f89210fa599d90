#pragma once
// Where a wave component's device notifications go: a hidden object on the thread that
// activated the component (queued calls through its event loop), or a callback thread of the
// component with its own message queue.

#include "platform/wave_device.h"

#include <QObject>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

class WindowCallback final : public QObject, public WaveCallbackTarget {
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
    ~ThreadCallback() override; // quits and joins
    void post(std::uint32_t message, platform::WaveHeader* header) override;
    void quit() override;
    bool isThread() const override { return true; }
    bool wait(const std::function<bool()>& done, int timeoutMs) override;
    bool delivering() const override { return std::this_thread::get_id() == m_thread.get_id(); }
    std::thread::id threadId() const { return m_thread.get_id(); }

private:
    struct Message {
        std::uint32_t code;
        platform::WaveHeader* header;
        bool quit;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Message> m_queue;
    Handler m_handler;
    bool m_quitPosted = false;
    bool m_finished = false;
    std::thread m_thread;
};

} // namespace audio
