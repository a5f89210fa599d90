#pragma once
// Injectable time source. Timing logic asks a Clock instead of the system, so tests step time
// by hand instead of sleeping.

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock (the platform's tick count).
    virtual std::uint64_t nowMs() const = 0;
};

class SystemClock final : public Clock {
public:
    std::uint64_t nowMs() const override;
    // The process-wide system clock.
    static SystemClock& instance();
};

// clock, or the process-wide system clock when none is given.
inline const Clock& ClockOr(const Clock* clock)
{
    return clock ? *clock : SystemClock::instance();
}

// A clock that only moves when told to.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::uint64_t startMs = 0) : m_now(startMs) {}
    std::uint64_t nowMs() const override { return m_now; }
    void advance(std::uint64_t ms) { m_now += ms; }
    void set(std::uint64_t ms) { m_now = ms; }

private:
    std::uint64_t m_now;
};

} // namespace platform
