/*
 * Clocks and an auto-reset event for painter waits. SystemPainterClock blocks on the event's
 * condition variable against the steady clock. ManualPainterClock keeps its own millisecond
 * counter and records each blocked wait so that Advance can wake it. In jump mode it moves the
 * counter straight to a wait's deadline instead of blocking. A wait that ends by signal resets the
 * event, so one Set releases a single wait.
 */
#include "gif/image/painter_clock.h"

#include <chrono>
#include <limits>
#include <thread>

namespace gif {

namespace {
// Stored as the deadline of a wait that has none; NextDeadline skips it.
constexpr std::uint64_t NoDeadline = std::numeric_limits<std::uint64_t>::max();
}

void TPainterEvent::Set()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = true;
    }
    m_signal.notify_all();
}

bool TPainterEvent::TakeSignal()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool was = m_set;
    m_set = false;
    return was;
}

std::uint64_t SystemPainterClock::nowMs() const
{
    return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

bool SystemPainterClock::Wait(TPainterEvent& event, std::optional<std::uint64_t> deadlineMs)
{
    std::unique_lock<std::mutex> lock(event.m_mutex);
    if (!deadlineMs) {
        event.m_signal.wait(lock, [&] { return event.m_set; });
    } else {
        const std::uint64_t now = nowMs();
        // A deadline already passed gives a zero wait, which still checks the event once, so a set
        // event returns true even when late.
        const auto rest = std::chrono::milliseconds(*deadlineMs > now ? *deadlineMs - now : 0);
        if (!event.m_signal.wait_for(lock, rest, [&] { return event.m_set; }))
            return false;
    }
    event.m_set = false;
    return true;
}

void SystemPainterClock::Sleep(std::uint64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::uint64_t ManualPainterClock::nowMs() const
{
    return m_now.load();
}

bool ManualPainterClock::Wait(TPainterEvent& event, std::optional<std::uint64_t> deadlineMs)
{
    const std::uint64_t deadline = deadlineMs.value_or(NoDeadline);
    // Jump mode never blocks on a wait with a deadline: a pending signal wins, else the clock
    // moves to the deadline and the wait reports a timeout. A wait without a deadline falls
    // through to the blocking path.
    if (m_jump && deadlineMs) {
        if (event.TakeSignal())
            return true;
        std::uint64_t now = m_now.load();
        // Moves the time forward only: when another thread has already passed the deadline, the
        // loop stops and the time is left as it is.
        while (now < deadline && !m_now.compare_exchange_weak(now, deadline)) {
        }
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Registered before blocking so that wakeAll, called from Advance, can find and notify
        // this wait.
        m_waits.insert({&event, deadline});
    }
    bool signalled = false;
    {
        std::unique_lock<std::mutex> lock(event.m_mutex);
        event.m_signal.wait(lock, [&] { return event.m_set || nowMs() >= deadline; });
        signalled = event.m_set;
        event.m_set = false;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erases just this one entry, since the multiset may hold the same pair more than once.
    m_waits.erase(m_waits.find({&event, deadline}));
    return signalled;
}

void ManualPainterClock::Sleep(std::uint64_t ms)
{
    if (m_jump) {
        Advance(ms);
        return;
    }
    // A local event that nothing sets, so only Advance moving the time to the deadline ends the
    // sleep.
    TPainterEvent never;
    Wait(never, nowMs() + ms);
}

void ManualPainterClock::Advance(std::uint64_t ms)
{
    m_now += ms;
    wakeAll();
}

void ManualPainterClock::wakeAll()
{
    // The list stays locked, so no waiter can leave (and its event go) while it is woken.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& wait : m_waits) {
        // Taking the event's lock orders this wake-up after the waiter's last look at the time.
        { std::lock_guard<std::mutex> eventLock(wait.first->m_mutex); }
        wait.first->m_signal.notify_all();
    }
}

int ManualPainterClock::Waiting() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_waits.size());
}

std::optional<std::uint64_t> ManualPainterClock::NextDeadline() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<std::uint64_t> next;
    for (const auto& wait : m_waits)
        if (wait.second != NoDeadline && (!next || wait.second < *next))
            next = wait.second;
    return next;
}

} // namespace gif
