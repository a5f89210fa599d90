/*
 * Reads the steady clock in milliseconds and hands out one SystemClock instance, created on first
 * use.
 */
#include "platform/clock.h"

#include <chrono>

namespace platform {

std::uint64_t SystemClock::nowMs() const
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

} // namespace platform
