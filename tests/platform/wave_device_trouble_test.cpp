// What a PCM stream does after a read or write fails: recover what can be recovered at once,
// never wait for a device (a suspend that never lifts holds nothing), and give the device up
// when it is gone or its trouble outlasts PcmTrouble::GiveUpMs.
#include "platform/wave/alsa_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>

using platform::wave::PcmTrouble;
using Action = PcmTrouble::Action;

namespace {

// A device whose reads or writes fail with `error` at every turn (one turn each 10 ms), whose
// resume answers `resume` and whose prepare answers `prepare`. Returns the time the stream gave
// up (or -1 when it never did within 10 s) and how often resume was called at most per turn.
struct TroubleRun {
    long givenUpAtMs = -1;
    int resumesPerTurn = 0;
    bool retried = false;
};

TroubleRun failEveryTurn(long error, int resume, int prepare)
{
    PcmTrouble trouble;
    TroubleRun run;
    for (std::uint64_t t = 0; t <= 10000; t += 10) {
        int resumes = 0;
        const Action a = trouble.handle(error, 5000 + t, [&] { ++resumes; return resume; }, [&] { return prepare; });
        run.resumesPerTurn = std::max(run.resumesPerTurn, resumes);
        if (a == Action::Retry)
            run.retried = true;
        if (a == Action::Failed) {
            run.givenUpAtMs = static_cast<long>(t);
            EXPECT_TRUE(trouble.failed());
            break;
        }
    }
    return run;
}

TEST(PcmTrouble, ADeviceThatStaysInTroubleIsGivenUpWithinASecond)
{
    struct Case {
        const char* what;
        long error;
        int resume;
        int prepare;
        long givenUpAtMs;
    };
    const Case cases[] = {
        {"suspended, never resumes", -ESTRPIPE, -EAGAIN, 0, PcmTrouble::GiveUpMs},
        {"suspended, resume and prepare both fail", -ESTRPIPE, -EIO, -EIO, PcmTrouble::GiveUpMs},
        {"unplugged", -ENODEV, 0, 0, 0},
        {"bad state after unplug", -EBADFD, 0, 0, 0},
        {"every call fails with EIO", -EIO, 0, 0, PcmTrouble::GiveUpMs},
        {"underrun that never clears", -EPIPE, 0, -EIO, PcmTrouble::GiveUpMs},
        {"hostile: an unknown error code", -12345, 0, 0, PcmTrouble::GiveUpMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TroubleRun run = failEveryTurn(c.error, c.resume, c.prepare);
        EXPECT_EQ(run.givenUpAtMs, c.givenUpAtMs);
        EXPECT_LE(run.resumesPerTurn, 1); // one try per turn, no loop
    }
}

TEST(PcmTrouble, RecoverableTroubleIsRetriedAndCleared)
{
    struct Case {
        const char* what;
        long error;
        int resume;
        int prepare;
        Action first;
    };
    const Case cases[] = {
        {"underrun: prepared and written again", -EPIPE, 0, 0, Action::Retry},
        {"suspend that lifts", -ESTRPIPE, 0, 0, Action::Retry},
        {"suspend that cannot resume but can be prepared", -ESTRPIPE, -ENOSYS, 0, Action::Retry},
        {"full for now", -EAGAIN, 0, 0, Action::Later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PcmTrouble trouble;
        // Trouble at every turn that a success clears each time never adds up to a failure.
        for (std::uint64_t t = 0; t <= 5000; t += 10) {
            EXPECT_EQ(trouble.handle(c.error, t, [&] { return c.resume; }, [&] { return c.prepare; }), c.first);
            trouble.ok();
        }
        EXPECT_FALSE(trouble.failed());
    }
}

TEST(PcmTrouble, AFailedDeviceStaysFailedUntilCleared)
{
    PcmTrouble trouble;
    EXPECT_EQ(trouble.handle(-ENODEV, 0, [] { return 0; }, [] { return 0; }), Action::Failed);
    EXPECT_EQ(trouble.handle(-EPIPE, 10, [] { return 0; }, [] { return 0; }), Action::Failed);
    trouble.ok();
    EXPECT_TRUE(trouble.failed());
    trouble.clear();
    EXPECT_EQ(trouble.handle(-EPIPE, 20, [] { return 0; }, [] { return 0; }), Action::Retry);
}

} // namespace
