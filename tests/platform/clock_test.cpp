/*
 * Tests the clock interface: a manual clock reads a fixed millisecond value until it is advanced
 * or set, including values past 32 bits, and a single process-wide system clock gives readings
 * that never go backward.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"

using platform::Clock;
using platform::ManualClock;
using platform::SystemClock;

namespace {

// Timing code sees only the interface.
std::uint64_t elapsedSince(const Clock& clock, std::uint64_t start)
{
    // The subtraction is unsigned, so the caller must pass a start no later than the clock's
    // current reading, or the result wraps to a huge value.
    return clock.nowMs() - start;
}

} // namespace

TEST(ManualClock, MovesOnlyWhenTold)
{
    ManualClock clock(1000);
    EXPECT_EQ(clock.nowMs(), 1000u);
    EXPECT_EQ(clock.nowMs(), 1000u);
    clock.advance(20000);
    EXPECT_EQ(clock.nowMs(), 21000u);
    EXPECT_EQ(elapsedSince(clock, 1000), 20000u);
    clock.set(5);
    EXPECT_EQ(clock.nowMs(), 5u);
    EXPECT_EQ(ManualClock().nowMs(), 0u);
}

TEST(ManualClock, HandlesLargeValues)
{
    ManualClock clock(std::uint64_t(1) << 40);
    clock.advance(std::uint64_t(1) << 33); // beyond 32 bits: no wrap
    EXPECT_EQ(clock.nowMs(), (std::uint64_t(1) << 40) + (std::uint64_t(1) << 33));
}

TEST(SystemClock, IsOneMonotonicInstance)
{
    SystemClock& a = SystemClock::instance();
    EXPECT_EQ(&a, &SystemClock::instance());
    const std::uint64_t first = a.nowMs();
    const std::uint64_t second = a.nowMs();
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0u);
}
