/*
 * Checks StreamPacer, which works out how many frames a stream has played from clock milliseconds.
 * run(now, frames) starts counting from a frame base at that moment, hold(frames) freezes the
 * count, and msUntil reports how long until a target frame. A ManualClock drives time, so each
 * expected count is elapsed ms times rate over 1000, plus the base.
 */
#include "platform/clock.h"
#include "platform/wave/alsa_pcm.h"

#include <gtest/gtest.h>

using platform::ManualClock;
using platform::wave::StreamPacer;

namespace {

TEST(StreamPacer, CountsFramesAtTheRateWhileRunning)
{
    ManualClock clock(1000);
    StreamPacer pacer(8000);
    EXPECT_FALSE(pacer.running());
    EXPECT_EQ(pacer.frames(clock.nowMs()), 0u);
    clock.advance(500);
    EXPECT_EQ(pacer.frames(clock.nowMs()), 0u); // not started: no frames pass

    pacer.run(clock.nowMs(), 0);
    clock.advance(125);
    EXPECT_EQ(pacer.frames(clock.nowMs()), 1000u);
    // 600 frames short of 1600, at 8 frames per ms, gives 75 ms.
    EXPECT_EQ(pacer.msUntil(clock.nowMs(), 1600), 75u);
    EXPECT_EQ(pacer.msUntil(clock.nowMs(), 1001), 1u); // a partial millisecond rounds up
    EXPECT_EQ(pacer.msUntil(clock.nowMs(), 900), 0u);
}

TEST(StreamPacer, HoldStopsTheCountAndRunResumesFromIt)
{
    ManualClock clock;
    StreamPacer pacer(44100);
    pacer.run(clock.nowMs(), 0);
    clock.advance(1000);
    const std::uint64_t at = pacer.frames(clock.nowMs());
    EXPECT_EQ(at, 44100u);
    pacer.hold(at);
    clock.advance(5000); // paused time does not count
    EXPECT_EQ(pacer.frames(clock.nowMs()), 44100u);
    pacer.run(clock.nowMs(), at);
    clock.advance(10);
    // 10 ms at 44100 Hz adds 441 frames to the held count.
    EXPECT_EQ(pacer.frames(clock.nowMs()), 44100u + 441u);
}

TEST(StreamPacer, RestartingAfterADryStreamStartsFromTheFramesWritten)
{
    ManualClock clock;
    StreamPacer pacer(8000);
    pacer.run(clock.nowMs(), 0);
    clock.advance(10'000); // the clock ran on while nothing was written
    // Running again re-bases the count on the frames written, so the 10 s that passed are dropped.
    pacer.run(clock.nowMs(), 800);
    EXPECT_EQ(pacer.frames(clock.nowMs()), 800u);
    clock.advance(100);
    // 100 ms at 8000 Hz adds 800 frames to the base of 800.
    EXPECT_EQ(pacer.frames(clock.nowMs()), 1600u);
}

} // namespace
