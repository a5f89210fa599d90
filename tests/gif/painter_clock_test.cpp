// The painters' clock and wake-up event, and the queue of calls a worker thread runs on the
// owner thread.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "gif/image/painter_clock.h"
#include "gif/image/sync_queue.h"
#include "support/wait.h"

using namespace gif;

// Each case starts the clock at 100 ms. Advancing 49 ms must leave the waiter blocked. Then either
// the event ends the wait, or one more millisecond reaches 100 + 49 + 1 = 150 and the deadline
// ends it.
TEST(ManualPainterClock, WaitEndsAtTheDeadlineOrByTheEvent)
{
    struct Case {
        const char* name;
        std::optional<std::uint64_t> deadline;
        bool setEvent;
        bool expected;
    } cases[] = {
        {"deadline passes", 150, false, false},
        {"event before the deadline", 150, true, true},
        {"no deadline: only the event", std::nullopt, true, true},
    };
    for (const Case& c : cases) {
        ManualPainterClock clock(100);
        TPainterEvent event;
        std::atomic<int> result{-1};
        std::thread waiter([&] { result = clock.Wait(event, c.deadline) ? 1 : 0; });
        // Time must not move before the waiter is inside Wait, or the Advance calls could pass
        // unseen.
        ASSERT_TRUE(testsupport::waitUntil([&] { return clock.Waiting() == 1; })) << c.name;
        EXPECT_EQ(clock.NextDeadline(), c.deadline) << c.name;
        clock.Advance(49);
        EXPECT_EQ(clock.Waiting(), 1) << c.name;
        EXPECT_EQ(result, -1) << c.name;
        if (c.setEvent)
            event.Set();
        else
            clock.Advance(1);
        waiter.join();
        EXPECT_EQ(result, c.expected ? 1 : 0) << c.name;
        EXPECT_EQ(clock.Waiting(), 0) << c.name;
        // Neither outcome leaves a signal behind: a wait ended by the event consumed it, and a
        // deadline wait never had one.
        EXPECT_FALSE(event.TakeSignal()) << c.name; // auto-reset
    }
}

// With jumping on, a future deadline moves time straight to it and Wait returns false. A set event
// returns true without moving time. Sleep adds its milliseconds: 250 + 40 = 290.
TEST(ManualPainterClock, JumpingClockGoesStraightToDeadlines)
{
    ManualPainterClock clock(0, true);
    TPainterEvent event;
    EXPECT_FALSE(clock.Wait(event, 250));
    EXPECT_EQ(clock.nowMs(), 250u);
    EXPECT_FALSE(clock.Wait(event, 100)); // a past deadline leaves the time alone
    EXPECT_EQ(clock.nowMs(), 250u);
    event.Set();
    EXPECT_TRUE(clock.Wait(event, 900));
    EXPECT_EQ(clock.nowMs(), 250u);
    clock.Sleep(40);
    EXPECT_EQ(clock.nowMs(), 290u);
}

TEST(SystemPainterClock, EventEndsAnEndlessWait)
{
    SystemPainterClock clock;
    TPainterEvent event;
    event.Set();
    EXPECT_TRUE(clock.Wait(event, std::nullopt));
    // The previous wait consumed the signal, so a deadline equal to now returns false at once.
    EXPECT_FALSE(clock.Wait(event, clock.nowMs())); // already due, not set
}

// A Call from the worker blocks until the owner runs it. An exception thrown on the owner comes
// back out of the worker's Call.
TEST(SyncQueue, WorkerCallsRunOnTheOwnerThread)
{
    auto queue = std::make_shared<SyncQueue>();
    const std::thread::id owner = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::string error;
    std::thread worker([&] {
        queue->Call([&] { ranOn = std::this_thread::get_id(); });
        try {
            queue->Call([] { throw std::runtime_error("failed on the owner"); });
        } catch (const std::exception& e) {
            error = e.what();
        }
        // `returned` becomes true only after both calls have come back, so the owner's loop below
        // keeps serving the queue for as long as the worker needs it.
        returned = true;
    });
    // Run by the owner's own waiting loop, without the event loop.
    while (!returned)
        if (queue->RunPending() == 0)
            std::this_thread::yield();
    // RunPending returns how many calls it ran; the owner yields only when none were waiting, so
    // it does not spin hard.
    worker.join();
    EXPECT_EQ(ranOn, owner);
    EXPECT_EQ(error, "failed on the owner");

    // The owner's event loop runs them too; on the owner a call runs at once.
    std::atomic<int> calls{0};
    std::thread second([&] { queue->Call([&] { ++calls; }); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return calls == 1; }));
    second.join();
    queue->Call([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}
