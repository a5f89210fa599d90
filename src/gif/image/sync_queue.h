#pragma once
// Calls a worker thread hands to the thread that owns the widgets and waits for. The worker's
// call is queued and the owner is told through its event loop; the owner can also run whatever
// is queued itself while it waits for a worker (instead of blocking on it), so a worker that
// needs one more call to finish always gets it.

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace gif {

class SyncQueue : public std::enable_shared_from_this<SyncQueue> {
public:
    // The thread that creates the queue is its owner.
    SyncQueue();

    // Runs fn on the owner thread and returns when it has run; an exception of fn is raised
    // again here. On the owner thread fn runs at once.
    void Call(const std::function<void()>& fn);
    // On the owner thread: runs every queued call; returns how many ran.
    int RunPending();
    bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }
    // How many calls wait to be run.
    int Pending();

private:
    struct Entry {
        std::function<void()> fn;
        std::exception_ptr error;
        bool done = false;
    };

    std::thread::id m_owner;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::shared_ptr<Entry>> m_queue;
};

} // namespace gif
