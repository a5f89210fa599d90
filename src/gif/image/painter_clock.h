#pragma once
// Time and waits of animation painters. A painter reads the time, waits for a frame's delay on
// its wake-up event, or (running on the caller's thread) sleeps in short steps. The system clock
// does that in real time; the manual clock lets tests step time by hand, or jump to every
// deadline at once, without sleeping.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>

#include "platform/clock.h"

namespace gif {

// An auto-reset event: Set wakes one wait, which resets it.
class TPainterEvent {
public:
    void Set();
    // Resets the event; true when it was set.
    bool TakeSignal();

private:
    friend class SystemPainterClock;
    friend class ManualPainterClock;
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_set = false;
};

class PainterClock : public platform::Clock {
public:
    // Waits until the event is set (true, the event is reset) or the clock reaches deadlineMs
    // (false); without a deadline only the event ends the wait.
    virtual bool Wait(TPainterEvent& event, std::optional<std::uint64_t> deadlineMs) = 0;
    // Passes ms milliseconds.
    virtual void Sleep(std::uint64_t ms) = 0;
};

class SystemPainterClock final : public PainterClock {
public:
    std::uint64_t nowMs() const override;
    bool Wait(TPainterEvent& event, std::optional<std::uint64_t> deadlineMs) override;
    void Sleep(std::uint64_t ms) override;
};

// Time moves only through Advance, or, when jumping, straight to the deadline of every wait and
// sleep. A synchronous painter sleeps on the thread that would have to advance the clock, so it
// needs the jumping kind.
class ManualPainterClock final : public PainterClock {
public:
    explicit ManualPainterClock(std::uint64_t startMs = 0, bool jumpToDeadlines = false)
        : m_now(startMs), m_jump(jumpToDeadlines)
    {
    }

    std::uint64_t nowMs() const override;
    bool Wait(TPainterEvent& event, std::optional<std::uint64_t> deadlineMs) override;
    void Sleep(std::uint64_t ms) override;

    void Advance(std::uint64_t ms);
    // How many waits are blocked now, and the earliest deadline among them.
    int Waiting() const;
    std::optional<std::uint64_t> NextDeadline() const;

private:
    void wakeAll();

    // Guards the list of waits; taken before an event's own lock, never after.
    mutable std::mutex m_mutex;
    std::atomic<std::uint64_t> m_now;
    bool m_jump;
    std::multiset<std::pair<TPainterEvent*, std::uint64_t>> m_waits; // event, deadline (max = none)
};

} // namespace gif
