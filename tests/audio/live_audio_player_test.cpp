/*
 * Drives the live player and a bare output component against a fake output device, checking
 * defaults, the buffer cycle, silence and the end of a stream, pitch and volume, pause, failures
 * of device calls and teardown. Each PlayerTest case builds a fresh fake device and a TestPlayer
 * whose activate, deactivate and error events go into an event log. Components that are not Async
 * post their notifications, and pump() delivers them on this thread. Async cases instead wait with
 * waitUntil for the callback thread. TestPlayer's hook lets a test make the callback thread act
 * between a read of Active and the caller's next step, which is how the owner/callback races are
 * set up.
 */
#include "audio/wave_players.h"

#include "platform/canvas.h"

#include "audio_test_util.h"
#include "support/fake_wave_device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using audiotest::EventLog;
using audiotest::ReportedErrors;
using audiotest::pump;
using testsupport::FakeWaveOutDevice;
using testsupport::WaveCall;

namespace {

// Exposes the protected open and close to show their misuse errors. The hook of
// setAfterActiveRead runs once, right after a read of Active on the thread that set it (the
// first read after `skip` others): what the callback thread does there happens between a
// caller's look at the state and what it does next.
class TestPlayer : public TLiveAudioPlayer {
public:
    using TLiveAudioPlayer::TLiveAudioPlayer;
    using TLiveAudioPlayer::CloseDevice;
    using TLiveAudioPlayer::OpenDevice;

    // Reads the real state first, so the hook cannot change the value this call returns. The hook
    // is taken out with exchange before it runs, so any Active read made inside it does not run it
    // again.
    bool GetActive() override
    {
        const bool active = TLiveAudioPlayer::GetActive();
        // m_skip counts down on each read by the hooked thread: with skip 1 the first read only
        // lowers it to 0, and the second read fires the hook.
        if (m_afterActiveRead && std::this_thread::get_id() == m_hookThread && m_skip-- == 0)
            std::exchange(m_afterActiveRead, nullptr)();
        return active;
    }
    // Records the calling thread, so reads of Active made by the callback thread never fire the
    // hook or use up the skip count.
    void setAfterActiveRead(std::function<void()> hook, int skip = 0)
    {
        m_hookThread = std::this_thread::get_id();
        m_skip = skip;
        m_afterActiveRead = std::move(hook);
    }

private:
    std::function<void()> m_afterActiveRead;
    std::thread::id m_hookThread;
    int m_skip = 0;
};

// One thread waits at a gate until another opens it (a time-out only bounds a hang).
class Gate {
public:
    // The flag is set under the mutex, so a waiter that arrives after the open still sees it
    // through the predicate.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Returns false if the gate was not opened within DefaultWaitMs, so a stuck race becomes a
    // failed expectation instead of a hung test.
    bool wait()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(testsupport::DefaultWaitMs),
                                  [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        device = std::make_shared<FakeWaveOutDevice>();
        player = std::make_unique<TestPlayer>(nullptr, device);
        audiotest::logStateEvents(*player, log);
        player->OnLevel = [this](QObject*, int level) { lastLevel = level; };
    }
    // Members are destroyed in reverse order, which would free log before player. Resetting here
    // first means no handler still holding this or log can outlive them.
    void TearDown() override { player.reset(); }

    // OnDataPtr answers from a script: a byte string is handed over as a block, a number
    // without data asks for that many milliseconds of silence.
    struct Answer {
        std::string bytes;
        std::uint32_t silenceMs = 0;
    };
    // Each call takes the front answer. An empty script returns 0, which ends the stream.
    // dataPtrCalls counts every request, including silence requests that play nothing.
    void scriptDataPtr(std::vector<Answer> answers)
    {
        script = std::move(answers);
        player->SetBufferInternally(false);
        player->OnDataPtr = [this](QObject*, void*& buffer, std::uint32_t&, bool& FreeIt) -> std::uint32_t {
            ++dataPtrCalls;
            if (script.empty())
                return 0;
            Answer a = script.front();
            script.erase(script.begin());
            // The player offers FreeIt as true, and the handler leaves it so: the malloc'd block
            // becomes the player's.
            EXPECT_TRUE(FreeIt);
            if (a.bytes.empty()) {
                buffer = nullptr;
                return a.silenceMs;
            }
            buffer = std::malloc(a.bytes.size());
            std::memcpy(buffer, a.bytes.data(), a.bytes.size());
            return static_cast<std::uint32_t>(a.bytes.size());
        };
    }

    std::shared_ptr<FakeWaveOutDevice> device;
    std::unique_ptr<TestPlayer> player;
    EventLog log;
    std::vector<Answer> script;
    int dataPtrCalls = 0;
    int lastLevel = -1;
};

TEST_F(PlayerTest, Defaults)
{
    EXPECT_EQ(player->PCMFormat(), Mono16bit8000Hz);
    EXPECT_EQ(player->Options(), 0);
    EXPECT_EQ(player->VolumeLeft(), 75);
    EXPECT_EQ(player->VolumeRight(), 75);
    EXPECT_EQ(player->Pitch(), 1.0);
    EXPECT_EQ(player->PlaybackRate(), 1.0);
    EXPECT_TRUE(player->BufferInternally());
    EXPECT_EQ(player->BufferLength(), 1000);
    EXPECT_EQ(player->BufferCount(), 2);
    EXPECT_FALSE(player->Async());
    EXPECT_FALSE(player->Active());
    // A length below the accepted minimum reads back as 10 ms.
    player->SetBufferLength(5);
    EXPECT_EQ(player->BufferLength(), 10);
}

TEST_F(PlayerTest, InternalBuffersTakeWhatOnDataWrites)
{
    // 100 ms of the default Mono16bit8000Hz is 8000 × 2 × 0.1 = 1600 bytes, the size offered
    // below.
    player->SetBufferLength(100);
    std::vector<std::uint32_t> offered;
    // The handler writes and returns only 400 of the bytes offered, so the device must receive
    // exactly 400, not the full buffer.
    player->OnData = [&](QObject*, void* buffer, std::uint32_t size, std::uint32_t&) -> std::uint32_t {
        offered.push_back(size);
        std::memset(buffer, 0x11, 400);
        return 400;
    };
    player->SetActive(true);
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(log.count("activate"), 0); // the open is reported later, never inside the call
    pump();
    EXPECT_EQ(log.events(), std::vector<std::string>{"activate"});
    // With no format set, the device opens with the default format, 8000 samples per second.
    EXPECT_EQ(device->openedFormat().samplesPerSec, 8000u);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], 1600u);
    ASSERT_EQ(device->written().size(), 2u);
    EXPECT_EQ(device->written()[0], std::string(400, '\x11'));
    EXPECT_EQ(device->queuedCount(), 2u);

    // Each returned buffer is refilled and queued again; the queue stays at BufferCount.
    EXPECT_TRUE(device->complete());
    pump();
    EXPECT_EQ(offered.size(), 3u);
    EXPECT_EQ(device->queuedCount(), 2u);
}

TEST_F(PlayerTest, SilenceWhenNothingElseIsQueued)
{
    // Ten milliseconds of Stereo8bit48000Hz is 48000 × 2 × 0.01 = 960 bytes, each 0x80 for
    // unsigned 8-bit silence.
    player->SetPCMFormat(Stereo8bit48000Hz);
    // With one buffer nothing else is ever queued when silence is asked for, so each silence
    // answer is written.
    player->SetBufferCount(1);
    scriptDataPtr({{"", 10}, {"", 10}});
    player->SetActive(true);
    pump();
    ASSERT_EQ(device->written().size(), 1u);
    EXPECT_EQ(device->written()[0], std::string(960, '\x80'));
    device->complete();
    pump();
    ASSERT_EQ(device->written().size(), 2u);
    EXPECT_EQ(device->written()[1], std::string(960, '\x80'));
    EXPECT_TRUE(player->Active());
    EXPECT_TRUE(device->isOpen());
}

TEST_F(PlayerTest, NoSilenceWhileAnotherBufferPlays)
{
    player->SetPCMFormat(Stereo8bit48000Hz);
    scriptDataPtr({{"abcd"}, {"", 10}, {"efgh"}});
    player->SetActive(true);
    pump();
    // First buffer queued; the silence request found it still queued: nothing played.
    ASSERT_EQ(device->written().size(), 1u);
    // Two requests were made but only "abcd" went out: the silence came while a buffer was still
    // queued, so no silent buffer was added.
    EXPECT_EQ(device->queuedCount(), 1u);
    EXPECT_EQ(dataPtrCalls, 2);
    EXPECT_TRUE(player->Active());
    device->complete();
    pump();
    ASSERT_EQ(device->written().size(), 2u);
    EXPECT_EQ(device->written()[1], "efgh");
    EXPECT_TRUE(player->Active());
}

TEST_F(PlayerTest, EmptyAnswerEndsTheStreamAfterQueuedBuffersPlay)
{
    // The second answer has no bytes and 0 ms, so OnDataPtr returns 0 and the stream ends.
    scriptDataPtr({{"abcd"}, {""}});
    player->SetActive(true);
    pump();
    // The end waits for "abcd" to play: the device stays open and no deactivate is logged yet.
    EXPECT_EQ(device->queuedCount(), 1u);
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(log.count("deactivate"), 0);
    device->complete();
    pump();
    EXPECT_FALSE(device->isOpen());
    EXPECT_FALSE(player->Active());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "deactivate"}));
    // When the stream ends the level reads 0, and the device is closed exactly once.
    EXPECT_EQ(lastLevel, 0);
    EXPECT_EQ(device->count("close"), 1);
}

// The stream ends by itself on the callback thread (the last queued buffer plays out) while the
// owner stops the player: SetActive(false) finds it active, and by the time it closes the
// device has closed. That is a stop that has already happened, not a misuse.
TEST_F(PlayerTest, StopWhileTheStreamEndsByItselfOnTheCallbackThread)
{
    std::atomic<bool> feed{true};
    player->SetAsync(true);
    player->OnData = [&](QObject*, void*, std::uint32_t size, std::uint32_t&) {
        return feed ? size : 0u;
    };
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    // From now on OnData returns 0. The completion below makes the player ask for data, get none
    // and end the stream after the other buffer.
    feed = false;
    device->complete(); // no more data: the stream ends once the other buffer has played
    // One header is still with the device, so the stream has not ended yet.
    ASSERT_TRUE(testsupport::waitUntil([&] { return player->BuffersHeld() == 1; }));
    ASSERT_EQ(log.count("deactivate"), 0);

    // Fires on SetActive's own read of Active: it lets the last buffer play out, and the callback
    // thread closes and reports deactivate before SetActive goes on.
    player->setAfterActiveRead([&] {
        device->complete();
        EXPECT_TRUE(testsupport::waitUntil([&] { return log.count("deactivate") == 1; }));
    });
    // SetActive saw an active player but finds the device already closed. The stop must be treated
    // as done: no throw and no second close.
    EXPECT_NO_THROW(player->SetActive(false));
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->count("close"), 1);
    EXPECT_EQ(log.count("deactivate"), 1);
    EXPECT_EQ(player->BuffersHeld(), 0u);

    // A close of a player that was never started again is still the caller's mistake.
    audiotest::expectError<EWaveInvalidOperation>([&] { player->CloseDevice(); }, "Device is aleardy close");
    // And it starts again.
    feed = true;
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    EXPECT_EQ(log.count("activate"), 2);
}

// The owner starts the player while its deactivate handler starts it again on the callback
// thread: the owner's start finds it inactive, and by the time it opens the handler's open
// has been made. The player stays open once, on the callback its stream posts to.
TEST_F(PlayerTest, StartWhileTheCallbackThreadStartsItAgain)
{
    player->SetAsync(true);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    // inHandler tells the test that the deactivate handler has started; release holds that handler
    // until the owner's start is under way.
    Gate inHandler;
    Gate release;
    std::atomic<bool> restart{true};
    player->OnDeactivate = [&](QObject*) {
        log.add("deactivate");
        // Only the first deactivation restarts the player, so the final stop at the end of the
        // test stays stopped.
        if (!restart.exchange(false))
            return;
        inHandler.open();
        EXPECT_TRUE(release.wait());
        player->SetActive(true);
    };
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    player->SetActive(false);
    ASSERT_TRUE(inHandler.wait()); // closed, inactive, and the handler is about to start it

    // Opening release lets the handler's SetActive(true) run on the callback thread, and the hook
    // waits until that open has been reported. The owner's open then finds the device already
    // open.
    player->setAfterActiveRead(
        [&] {
            release.open();
            EXPECT_TRUE(testsupport::waitUntil([&] { return log.count("activate") == 2; }));
        },
        1); // the second read: the open's own look, after SetActive's
    EXPECT_NO_THROW(player->SetActive(true));
    EXPECT_TRUE(player->Active());
    // Two opens and one close in total, with no error logged: the owner's start added neither an
    // open nor a close.
    EXPECT_EQ(device->count("open"), 2);
    EXPECT_EQ(device->count("close"), 1);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;

    // The stream plays on through the callback it was opened with, and stops once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    device->complete();
    // Five writes: two for the first stream, two for the reopened one and one refill after the
    // completion. All of them come through the stream's callback.
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2 && device->count("write") == 5; }));
    player->SetActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->Active(); }));
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->count("close"), 2);
    EXPECT_EQ(player->BuffersHeld(), 0u);
}

TEST_F(PlayerTest, FormatCannotChangeWhilePlaying)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    audiotest::expectError<EWaveInvalidOperation>(
        [&] { player->SetPCMFormat(Stereo16bit44100Hz); },
        "Audio format cannot be changed while device is open");
    // Setting the format it already has while open is accepted and changes nothing.
    player->SetPCMFormat(Mono16bit8000Hz); // the same value is no change
    EXPECT_EQ(player->PCMFormat(), Mono16bit8000Hz);
}

TEST_F(PlayerTest, MisuseMessages)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    // Closing a player that was never opened and opening one already open are caller errors,
    // raised as EWaveInvalidOperation with these messages.
    audiotest::expectError<EWaveInvalidOperation>(
        [&] { player->CloseDevice(); }, "Device is aleardy close");
    player->SetActive(true);
    pump();
    audiotest::expectError<EWaveInvalidOperation>(
        [&] { player->OpenDevice(); }, "Device is aleardy open");
}

TEST_F(PlayerTest, PitchTravelsAsFixedPoint)
{
    // Pitch travels as 16.16 fixed point: 1.5 is integer part 1 in the high half and 0x8000 (one
    // half) in the low half. 0xFFFF4000 read as a signed word is -0xC000 / 65536 = -0.75.
    EXPECT_EQ(TWaveOut::DoubleToFixed(1.5), 0x00018000u);
    EXPECT_EQ(TWaveOut::FixedToDouble(0x00018000u), 1.5);
    EXPECT_EQ(TWaveOut::FixedToDouble(0xFFFF4000u), -0.75);
    device->caps.support = platform::SupportPitch | platform::SupportPlaybackRate;
    player->SetOptions(woSetPitch);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    player->SetPitch(1.5);
    EXPECT_EQ(device->pitch, 0x00018000u);
    EXPECT_EQ(player->Pitch(), 1.5);
    // Without woSetPlaybackRate the rate is stored only.
    player->SetPlaybackRate(2.0);
    // 0x10000 is 1.0: the device still has the default rate because only woSetPitch is set.
    EXPECT_EQ(device->playbackRate, 0x10000u);
    player->SetOptions(woSetPitch | woSetPlaybackRate); // re-applies all three
    // Setting the options again sends the stored values, and the device gets 2.0 as 0x20000.
    EXPECT_EQ(device->playbackRate, 0x20000u);
}

TEST_F(PlayerTest, PitchOfADeviceWithoutItReadsOne)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetPitch(2.0);
    EXPECT_EQ(player->Pitch(), 2.0); // stored while closed
    player->SetActive(true);
    pump();
    // Once open on a device that does not report pitch support, Pitch reads 1.0 and nothing is
    // sent to the device.
    EXPECT_EQ(player->Pitch(), 1.0);
    EXPECT_EQ(device->count("setPitch"), 0);
}

TEST_F(PlayerTest, VolumeOnBothChannels)
{
    device->caps.support = platform::SupportVolume | platform::SupportLRVolume;
    player->SetOptions(woSetVolume);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    // Each half carries one channel as MulDiv(percent, 65535, 100): 75 % gives 49151.
    EXPECT_EQ(device->volume, (49151u << 16) | 49151u); // 75 % applied at the open
    player->SetVolume(60);
    EXPECT_EQ(device->volume, (39321u << 16) | 39321u);
    EXPECT_EQ(player->Volume(), 60);
    player->SetVolumeRight(100);
    // Only the high half changed, so the high half is the right channel. Volume reads the mean of
    // the channels: (60 + 100) / 2 = 80.
    EXPECT_EQ(device->volume, (65535u << 16) | 39321u);
    EXPECT_EQ(player->VolumeLeft(), 60);
    EXPECT_EQ(player->VolumeRight(), 100);
    EXPECT_EQ(player->Volume(), 80);
}

TEST_F(PlayerTest, VolumeWithoutSeparateChannelsIsTheAverage)
{
    device->caps.support = platform::SupportVolume;
    player->SetOptions(woSetVolume);
    player->SetVolumeLeft(40);
    player->SetVolumeRight(80);
    EXPECT_EQ(device->count("setVolume"), 0); // closed: only stored
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    // Without SupportLRVolume both halves carry the mean, (40 + 80) / 2 = 60, i.e. 39321, and both
    // channels then read 60.
    EXPECT_EQ(device->volume, (39321u << 16) | 39321u);
    EXPECT_EQ(player->VolumeLeft(), 60);
    EXPECT_EQ(player->VolumeRight(), 60);
}

TEST_F(PlayerTest, VolumeIsNotSentWithoutTheOption)
{
    device->caps.support = platform::SupportVolume | platform::SupportLRVolume;
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    player->SetVolume(10);
    // Without woSetVolume the value is only stored: no call reaches the device, and its word keeps
    // what it held.
    EXPECT_EQ(device->count("setVolume"), 0);
    EXPECT_EQ(device->volume, 0xFFFFFFFFu);
}

TEST_F(PlayerTest, PausedBeforeTheOpenStartsPaused)
{
    std::vector<std::string> seen;
    player->OnPause = [&](QObject*) { seen.push_back("pause"); };
    player->OnResume = [&](QObject*) { seen.push_back("resume"); };
    player->SetPaused(true);
    EXPECT_TRUE(player->Paused());
    // A pause asked while closed is only stored; it is applied to the device at the open.
    EXPECT_EQ(device->count("pause"), 0);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    EXPECT_TRUE(device->paused());
    EXPECT_TRUE(player->Paused());
    // complete returns false because the paused fake device gives no buffer back.
    EXPECT_FALSE(device->complete()); // nothing plays while paused
    player->SetPaused(false);
    EXPECT_FALSE(device->paused());
    EXPECT_TRUE(device->complete());
    EXPECT_EQ(seen, (std::vector<std::string>{"pause", "resume"}));
}

TEST_F(PlayerTest, FailedPauseKeepsPlaying)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    device->fail(WaveCall::Pause, platform::WaveNotSupported);
    player->SetPaused(true);
    // The pause failed on the device, so Paused stays false and OnError reports the failing code.
    EXPECT_FALSE(player->Paused());
    EXPECT_EQ(log.events().back(), "error 8");
}

TEST_F(PlayerTest, StopWithBuffersQueuedResetsAndClosesWhenTheyReturn)
{
    player->OnData = [](QObject*, void* b, std::uint32_t size, std::uint32_t&) {
        std::memset(b, 0xFF, size);
        return size;
    };
    player->SetActive(true);
    pump();
    EXPECT_EQ(lastLevel, 0); // 16-bit 0xFFFF is -1: a peak of 0
    EXPECT_EQ(device->queuedCount(), 2u);
    player->SetActive(false);
    // The stop resets the device, but the player counts as active until the returned buffers have
    // been handled and the close is reported.
    EXPECT_TRUE(player->Active()); // until the device reports the close
    pump();
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
    const auto calls = device->calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "close");
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_EQ(log.count("error 5"), 0);
}

TEST_F(PlayerTest, QuickStartAndStopClosesOnce)
{
    // The open report and the first buffer request are still queued when the stop comes.
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    // The stop arrives before any posted notification is delivered; the stale notifications must
    // not close the device a second time or report an error.
    player->SetActive(true);
    player->SetActive(false);
    pump();
    EXPECT_FALSE(player->Active());
    EXPECT_EQ(device->count("close"), 1);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
    EXPECT_EQ(log.count("deactivate"), 1);

    // The same with the first buffer request already queued by the open report.
    player->SetActive(true);
    // Delivers only what is already posted (the open report), so the buffer request it posts is
    // still waiting when the stop comes.
    QCoreApplication::sendPostedEvents(); // open report only
    player->SetActive(false);
    pump();
    EXPECT_EQ(device->count("close"), 2);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
    EXPECT_FALSE(player->Active());
}

TEST_F(PlayerTest, AReturnedBufferIsNeverReplayedStale)
{
    player->SetBufferCount(3);
    int fills = 0;
    player->OnData = [&](QObject*, void* b, std::uint32_t size, std::uint32_t&) {
        std::memset(b, 'a' + fills++, size);
        return size;
    };
    player->SetActive(true);
    pump();
    ASSERT_EQ(device->queuedCount(), 3u);
    // Three buffers were filled 'a', 'b', 'c'. With the count lowered to 1, the next two
    // completions drop their buffers instead of refilling them.
    player->SetBufferCount(1);
    device->complete(); // three headers in use, only one wanted: this one goes
    pump();
    EXPECT_EQ(device->written().size(), 3u);
    EXPECT_EQ(device->queuedCount(), 2u);
    device->complete();
    pump();
    EXPECT_EQ(device->written().size(), 3u);
    EXPECT_EQ(device->queuedCount(), 1u);
    // Only the last header is refilled: fills is 3 by now, so the new data is 'a' + 3 = 'd' and
    // not a replay of an old fill.
    device->complete(); // the last one is refilled with new data
    pump();
    ASSERT_EQ(device->written().size(), 4u);
    EXPECT_EQ(device->written()[3][0], 'd');
    EXPECT_EQ(device->queuedCount(), 1u);
}

TEST_F(PlayerTest, FailedWriteDropsTheBufferAndPlayingGoesOn)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    ASSERT_EQ(device->queuedCount(), 2u);
    // The refill's write fails: that buffer is dropped, OnError reports the code and the other
    // buffer keeps playing.
    device->fail(WaveCall::Write, platform::WaveNoMemory);
    device->complete();
    pump();
    EXPECT_EQ(log.count("error 7"), 1);
    EXPECT_EQ(device->queuedCount(), 1u);
    // The next completion refills its own buffer and also creates a replacement for the dropped
    // one, restoring BufferCount.
    device->complete(); // refilled, and the missing buffer is made again
    pump();
    EXPECT_EQ(device->queuedCount(), 2u);
    EXPECT_TRUE(player->Active());
}

TEST_F(PlayerTest, FailedWriteOfTheOnlyBufferEndsTheStream)
{
    player->SetBufferCount(1);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    device->fail(WaveCall::Write, platform::WaveNoMemory);
    player->SetActive(true);
    pump();
    // With its only buffer lost nothing is left queued, so the stream ends right after the
    // activate report.
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "error 7", "deactivate"}));
    EXPECT_FALSE(device->isOpen());
    EXPECT_FALSE(player->Active());
}

TEST_F(PlayerTest, AThrowingDataHandlerIsReportedAndEndsAnEmptyStream)
{
    std::vector<std::string> reported;
    // The reporter captures the local vector, so it is cleared again before the function returns.
    platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
    player->SetBufferCount(1);
    player->OnData = [](QObject*, void*, std::uint32_t, std::uint32_t&) -> std::uint32_t {
        // The exception goes to the error reporter, not out of pump. With one buffer and no data
        // queued the stream ends.
        throw EWaveError("no data today");
    };
    player->SetActive(true);
    pump();
    platform::SetErrorReporter({});
    EXPECT_EQ(reported, std::vector<std::string>{"no data today"});
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
}

TEST_F(PlayerTest, DeviceErrorsInTheBufferCycleAreReportedAndTheCloseStillCompletes)
{
    // Without OnError a failing device call inside the cycle is reported, never thrown out of
    // it: the returned buffer is freed or queued again, and closing afterwards completes.
    const struct {
        WaveCall call;
        std::uint32_t code;
        std::uint32_t queuedAfter;
    } rows[] = {
        {WaveCall::Unprepare, platform::WaveInvalidParam, 2}, // refilled and queued again
        {WaveCall::Prepare, platform::WaveNoMemory, 1},       // this buffer goes
        {WaveCall::Write, platform::WaveNotEnabled, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.call));
        // A fresh device and player for each row, so an earlier row's failure cannot affect the
        // next one.
        auto dev = std::make_shared<FakeWaveOutDevice>();
        TLiveAudioPlayer p(nullptr, dev);
        int deactivations = 0;
        p.OnDeactivate = [&](QObject*) { ++deactivations; };
        p.OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
        ReportedErrors reported;
        p.SetActive(true);
        pump();
        ASSERT_EQ(dev->queuedCount(), 2u);
        dev->fail(row.call, row.code);
        ASSERT_TRUE(dev->complete());
        EXPECT_NO_THROW(pump());
        EXPECT_EQ(reported.messages(), std::vector<std::string>{platform::WaveErrorText(row.code)});
        EXPECT_EQ(dev->queuedCount(), row.queuedAfter);
        EXPECT_TRUE(p.Active());
        p.SetActive(false);
        pump();
        EXPECT_FALSE(p.Active());
        EXPECT_FALSE(dev->isOpen());
        EXPECT_EQ(deactivations, 1);
    }
}

TEST_F(PlayerTest, AFailedCloseAtTheEndOfTheStreamCanBeRepeated)
{
    scriptDataPtr({{"abcd"}, {""}});
    player->SetActive(true);
    pump();
    // The close at the end of the stream fails: OnError reports it, and the player stays active
    // with the device open.
    device->fail(WaveCall::Close, platform::WaveErrorUnspecified);
    device->complete();
    pump();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "error 1"}));
    EXPECT_TRUE(device->isOpen());
    EXPECT_TRUE(player->Active());
    // Nothing is queued any more, so the stop closes at once without waiting for buffers.
    player->SetActive(false); // nothing is queued any more: closes at once
    pump();
    EXPECT_FALSE(device->isOpen());
    EXPECT_FALSE(player->Active());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "error 1", "deactivate"}));
}

TEST_F(PlayerTest, AStartWaitingForAFailedCloseIsDropped)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    device->fail(WaveCall::Close, platform::WaveErrorUnspecified);
    player->SetActive(false);
    // This start would open once the pending close is done. When the close fails the start is
    // dropped, not kept for later.
    player->SetActive(true); // waits for the close, which fails
    pump();
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "error 1"}));
    // A later successful close must not trigger the dropped start: the player ends inactive with
    // one activate.
    player->SetActive(false); // the later close does not open again
    pump();
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "error 1", "deactivate"}));
}

TEST_F(PlayerTest, AsyncCycleErrorsAreReportedOnTheOwnersThread)
{
    ReportedErrors reported;
    player->SetAsync(true);
    // Without OnError a device failure goes to the application's error reporter.
    player->OnError = nullptr;
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    device->fail(WaveCall::Unprepare, platform::WaveInvalidParam);
    device->complete();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !reported.messages().empty(); }));
    // The failure happened on the callback thread but is reported on the owner's thread, this one.
    EXPECT_EQ(reported.threads(), std::vector<QThread*>{QThread::currentThread()});
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    player->SetActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->Active(); }));
}

TEST_F(PlayerTest, StartingAgainWhileTheCloseIsPendingOpensAfterIt)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    // Stopping resets the device and posts the notifications of the returned buffers; the close
    // waits for them.
    player->SetActive(false); // the reset returned the buffers; their notifications are queued
    // Starting while that close is pending is not an error: the open follows the close, giving one
    // close and a second activate.
    EXPECT_NO_THROW(player->SetActive(true));
    pump();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "deactivate", "activate"}));
    EXPECT_TRUE(player->Active());
    EXPECT_TRUE(device->isOpen());
    EXPECT_EQ(device->count("close"), 1);
    EXPECT_EQ(device->queuedCount(), 2u);

    // Stop, start, stop: the last word counts.
    player->SetActive(false);
    // Stop, start, stop before any notification is delivered: only the last request takes effect,
    // so no extra open or activate happens.
    player->SetActive(true);
    player->SetActive(false);
    pump();
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(log.count("activate"), 2);
    EXPECT_EQ(log.count("deactivate"), 2);
}

TEST_F(PlayerTest, AsyncQuickStopAndStartKeepsPlaying)
{
    std::atomic<int> activations{0};
    player->SetAsync(true);
    player->OnActivate = [&](QObject*) { ++activations; };
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    // Five quick stop/start rounds on the callback thread: each round closes once and activates
    // again, so after i = 6 there are five closes.
    for (int i = 2; i <= 6; ++i) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
        player->SetActive(false);
        player->SetActive(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return activations == i; }));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(device->count("close"), 5);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

TEST_F(PlayerTest, FailedOpenWithoutOnErrorRaisesTheDeviceText)
{
    player->OnError = nullptr;
    // A failure in either the format query or the open raises the device's text when OnError is
    // not set. The player stays inactive and nothing is reported later.
    for (WaveCall call : {WaveCall::Query, WaveCall::Open}) {
        device->fail(call, platform::WaveAllocated);
        audiotest::expectError<EWaveSysError>(
            [&] { player->SetActive(true); }, platform::WaveErrorText(platform::WaveAllocated));
        EXPECT_FALSE(player->Active());
        pump();
        EXPECT_EQ(log.count("activate"), 0);
    }
    EXPECT_FALSE(device->isOpen());
}

TEST_F(PlayerTest, VolumeRoundTripsThroughTheDeviceWord)
{
    device->caps.support = platform::SupportVolume | platform::SupportLRVolume;
    player->SetOptions(woSetVolume);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    // For every percent the word is MulDiv(v, 65535, 100) in both halves, and converting it back
    // gives the same percent again.
    for (std::uint16_t v = 0; v <= 100; ++v) {
        player->SetVolume(v);
        const auto word = static_cast<std::uint32_t>(platform::MulDiv(v, 65535, 100));
        ASSERT_EQ(device->volume, (word << 16) | word) << v;
        ASSERT_EQ(player->Volume(), v);
        ASSERT_EQ(player->VolumeLeft(), v);
        ASSERT_EQ(player->VolumeRight(), v);
    }
}

TEST_F(PlayerTest, BufferCycleKeepsItsInvariants)
{
    // Never more than BufferCount buffers queued (a lowered count drains, it never grows past
    // it), and every write carries a fresh fill.
    int fills = 0;
    player->OnData = [&](QObject*, void* b, std::uint32_t size, std::uint32_t&) {
        std::memset(b, 'A' + fills++ % 50, size);
        return size;
    };
    player->SetBufferLength(10);
    player->SetActive(true);
    pump();
    const std::uint16_t counts[] = {3, 1, 4, 2, 2, 5, 1};
    std::uint32_t before = device->queuedCount();
    for (int step = 0; step < 70; ++step) {
        if (step % 10 == 0)
            player->SetBufferCount(counts[step / 10]);
        device->complete();
        pump();
        const std::uint32_t now = device->queuedCount();
        // A lowered count drains by one per completion. For example, going from 3 to 1 the queue
        // goes 3, 2, 1 and never higher than before - 1.
        ASSERT_LE(now, std::max<std::uint32_t>(player->BufferCount(), before - 1)) << step;
        if (step % 10 == 9) {
            ASSERT_EQ(now, player->BufferCount()) << step;
        }
        before = now;
        ASSERT_GE(device->queuedCount(), 1u) << step;
        // Every fill ends up in exactly one write: a dropped buffer never consumed data, and none
        // was written twice.
        ASSERT_EQ(static_cast<int>(device->written().size()), fills) << step;
    }
    const auto written = device->written();
    for (std::size_t i = 1; i < written.size(); ++i)
        ASSERT_NE(written[i], written[i - 1]) << i; // no buffer went out twice
    player->SetActive(false);
    pump();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "deactivate"}));
}

TEST(PlayerLifetime, DestroyedWhileActiveAgainAndAgain)
{
    auto device = std::make_shared<FakeWaveOutDevice>();
    // i % 2 chooses Async, i % 4 chooses internal buffering or OnDataPtr, and i % 3 chooses
    // destruction right after the start, once buffers are queued, or while closing.
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        auto p = std::make_unique<TLiveAudioPlayer>(nullptr, device);
        p->SetAsync(i % 2 == 0);
        p->SetBufferInternally(i % 4 < 2);
        p->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
        p->OnDataPtr = [](QObject*, void*& b, std::uint32_t&, bool&) -> std::uint32_t {
            b = std::malloc(32);
            return 32;
        };
        p->SetActive(true);
        if (i % 3 == 1)
            testsupport::waitUntil([&] { return device->queuedCount() == 2; });
        if (i % 3 == 2) {
            testsupport::waitUntil([&] { return device->queuedCount() == 2; });
            device->complete();
            p->SetActive(false); // destroyed while closing
        }
        p.reset();
        EXPECT_FALSE(device->isOpen());
        // Posted notifications for the destroyed player must be dropped, not delivered to freed
        // memory.
        pump(); // nothing left over for the freed player
    }
}

TEST_F(PlayerTest, FailedOpenLeavesItInactive)
{
    device->fail(WaveCall::Open, platform::WaveAllocated);
    player->SetActive(true);
    EXPECT_FALSE(player->Active());
    // With OnError set, the failed open is reported through it and nothing is thrown. No activate
    // follows.
    EXPECT_EQ(log.events(), std::vector<std::string>{"error 4"});
    pump();
    EXPECT_EQ(log.count("activate"), 0);
}

TEST_F(PlayerTest, RefusedFormatRaisesTheDeviceText)
{
    player->OnError = nullptr;
    device->fail(WaveCall::Query, platform::WaveBadFormat);
    audiotest::expectError<EWaveSysError>(
        [&] { player->SetActive(true); }, platform::WaveErrorText(platform::WaveBadFormat));
    EXPECT_FALSE(player->Active());
    // A format refused by the query stops the start before any open call.
    EXPECT_EQ(device->count("open"), 0);
}

TEST_F(PlayerTest, NoFormatNoOpen)
{
    // With nonePCM and no OnFormat handler there is no format to ask the device about, so the
    // start does nothing.
    player->SetPCMFormat(nonePCM);
    player->SetActive(true);
    EXPECT_FALSE(player->Active());
    EXPECT_EQ(device->count("query"), 0);

    TWaveFormatEx* handed = nullptr;
    player->OnFormat = [&](QObject*, TWaveFormatEx*& f, bool& FreeIt) {
        EXPECT_TRUE(FreeIt);
        handed = new TWaveFormatEx{};
        FillPCMFormat(*handed, Stereo8bit48000Hz);
        f = handed;
    };
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    // The handler leaves FreeIt true, so the record it allocated is the player's to release.
    player->SetActive(true); // the record is freed by the player
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(device->openedFormat().samplesPerSec, 48000u);
    EXPECT_EQ(device->openedFormat().channels, 2);
}

TEST_F(PlayerTest, StartingAtNoFormatAsksTheFormatEventOnEveryStart)
{
    // The voice player: no named format, its format and its data from the owner.
    player->SetPCMFormat(nonePCM);
    EXPECT_EQ(player->PCMFormat(), nonePCM);
    player->SetBufferInternally(false);
    player->SetBufferLength(100);
    player->SetBufferCount(10);
    int formatRequests = 0;
    std::uint16_t blockAlign = 0;
    player->OnFormat = [&](QObject*, TWaveFormatEx*& format, bool& FreeIt) {
        ++formatRequests;
        format = new TWaveFormatEx{};
        FillPCMFormat(*format, Stereo8bit48000Hz);
        blockAlign = format->blockAlign;
        FreeIt = true; // the player releases it
    };
    player->OnDataPtr = [](QObject*, void*& buffer, std::uint32_t&, bool&) -> std::uint32_t {
        buffer = nullptr;
        return 10; // nothing received yet: 10 ms of silence
    };
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        device->clearCalls();
        player->SetActive(true);
        EXPECT_TRUE(player->Active());
        pump();
        EXPECT_EQ(formatRequests, start);
        // Stereo 8-bit has a block of 2 channels × 1 byte = 2. A 10 ms silence answer is 960 bytes
        // of 0x80.
        EXPECT_EQ(blockAlign, 2);
        EXPECT_EQ(device->openedFormat().samplesPerSec, 48000u);
        EXPECT_EQ(device->openedFormat().channels, 2);
        ASSERT_FALSE(device->written().empty());
        EXPECT_EQ(device->written().back(), std::string(960, '\x80'));
        player->SetActive(false);
        pump();
        EXPECT_FALSE(player->Active());
        EXPECT_FALSE(device->isOpen());
    }
    // The format comes from OnFormat only for each start; the component's own setting stays
    // nonePCM.
    EXPECT_EQ(player->PCMFormat(), nonePCM);
}

TEST_F(PlayerTest, PositionAndTimeRecords)
{
    player->SetPCMFormat(Mono8bit11025Hz);
    player->SetBufferLength(100);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    platform::WaveTime t;
    t.type = platform::TimeSamples;
    t.sample = 22050;
    // By samples: 22050 / 11025 = 2 s. By bytes at one byte per sample: 5512 / 11025 = 0.49995 s,
    // truncated to 499 ms. SMPTE: 1 h 2 min 3 s = 3723 s. A MIDI record gives 0.
    EXPECT_EQ(player->MMTimeToMS(t), 2000u);
    t.type = platform::TimeBytes;
    t.bytes = 5512;
    EXPECT_EQ(player->MMTimeToMS(t), 499u);
    t.type = platform::TimeSmpte;
    t.smpte.hour = 1;
    t.smpte.min = 2;
    t.smpte.sec = 3;
    EXPECT_EQ(player->MMTimeToMS(t), 3723000u);
    t.type = platform::TimeMidi;
    EXPECT_EQ(player->MMTimeToMS(t), 0u);
    t.type = platform::TimeMs;
    t.ms = 17;
    EXPECT_EQ(player->MMTimeToMS(t), 17u);

    // One completed 100 ms buffer makes the position 100 ms. SetPosition is ignored by the live
    // player.
    device->complete(); // 1103 bytes at 11025 bytes per second
    EXPECT_EQ(player->Position(), 100u);
    player->SetPosition(5000); // the live player has no position to set
    EXPECT_EQ(player->Position(), 100u);
}

TEST_F(PlayerTest, LoopsAreHandedToTheDevice)
{
    player->SetBufferCount(1);
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t& NumLoops) {
        NumLoops = 3;
        return size;
    };
    player->SetActive(true);
    pump();
    ASSERT_EQ(device->queuedCount(), 1u);
    const platform::WaveHeader* h = device->queued()[0];
    // NumLoops goes into the header together with the begin and end loop flags, so the device
    // repeats the block.
    EXPECT_EQ(h->loops, 3u);
    EXPECT_TRUE(h->flags & platform::WaveHeaderBeginLoop);
    EXPECT_TRUE(h->flags & platform::WaveHeaderEndLoop);
}

TEST_F(PlayerTest, AsyncNotificationsRunOnTheCallbackThread)
{
    std::atomic<QThread*> activateThread{nullptr};
    std::atomic<QThread*> dataThread{nullptr};
    std::atomic<int> deactivations{0};
    player->SetAsync(true);
    player->OnActivate = [&](QObject*) { activateThread = QThread::currentThread(); };
    player->OnDeactivate = [&](QObject*) { ++deactivations; };
    player->OnData = [&](QObject*, void*, std::uint32_t size, std::uint32_t&) {
        dataThread = QThread::currentThread();
        return size;
    };
    player->SetActive(true);
    // The mode cannot change while active; the request is ignored and Async still reads true.
    player->SetAsync(false); // ignored while active
    EXPECT_TRUE(player->Async());
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    EXPECT_NE(activateThread.load(), nullptr);
    EXPECT_NE(activateThread.load(), QThread::currentThread());
    // Activate and data handlers share one callback thread, which is not the test's thread.
    EXPECT_EQ(dataThread.load(), activateThread.load());
    player->SetActive(false);
    // The callback thread reports the end after the player has become inactive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player->Active() && deactivations.load() > 0; }));
    EXPECT_EQ(deactivations.load(), 1);
    EXPECT_FALSE(device->isOpen());
}

TEST_F(PlayerTest, DestroyingAnActiveAsyncPlayerClosesFirst)
{
    player->SetAsync(true);
    std::atomic<int> dataCalls{0};
    player->OnData = [&](QObject*, void*, std::uint32_t size, std::uint32_t&) {
        ++dataCalls;
        return size;
    };
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    player.reset();
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->calls().back(), "close");
    // Destruction closes the device without reporting deactivate to the handlers.
    EXPECT_EQ(log.count("deactivate"), 0); // no events while being destroyed
}

TEST_F(PlayerTest, DestroyingAnActiveWindowPlayerClosesFirst)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    pump();
    player.reset();
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->calls().back(), "close");
}

TEST_F(PlayerTest, ReopensAfterAClose)
{
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    // Alternating modes across reopen shows that each close leaves the player ready for the other
    // mode: three rounds, three closes.
    for (bool async : {false, true, false}) {
        player->SetAsync(async);
        player->SetActive(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
        player->SetActive(false);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player->Active(); }));
    }
    EXPECT_EQ(device->count("close"), 3);
}

TEST_F(PlayerTest, AStartAskedWhileTheDeviceRefusesTheCloseIsNotKeptForLater)
{
    // The device refuses the close and the error handler asks for a start: the device, still
    // open, already meets it. When the stream later ends by itself, it stays ended.
    bool more = true;
    player->OnData = [&](QObject*, void*, std::uint32_t size, std::uint32_t&) { return more ? size : 0u; };
    // Reached when the reset of the stop fails. Its start request finds the device still open and
    // must not be kept as a pending reopen.
    player->OnError = [&](QObject* sender) {
        log.add("error");
        static_cast<TLiveAudioPlayer*>(sender)->SetActive(true);
    };
    player->SetActive(true);
    pump();
    ASSERT_EQ(device->queuedCount(), 2u);
    device->fail(WaveCall::Reset, platform::WaveErrorUnspecified);
    player->SetActive(false);
    EXPECT_EQ(log.count("error"), 1);
    EXPECT_TRUE(player->Active());

    more = false;
    // With no more data, completions let the queued buffers play out until the stream ends by
    // itself. The device must then stay closed, with a single open.
    while (device->complete())
        pump();
    pump();
    EXPECT_FALSE(player->Active());
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->count("open"), 1);
    EXPECT_EQ(log.count("activate"), 1);
    EXPECT_EQ(log.count("deactivate"), 1);
}

TEST_F(PlayerTest, BlocksTheOwnerKeepsAreNotFreed)
{
    static char owned[2][64];
    int next = 0;
    player->SetBufferInternally(false);
    player->OnDataPtr = [&](QObject*, void*& buffer, std::uint32_t&, bool& FreeIt) -> std::uint32_t {
        // Static blocks handed over with FreeIt false stay the caller's: the player must not free
        // them when their buffers return or at the close.
        buffer = owned[next++ % 2];
        FreeIt = false;
        return 64;
    };
    player->SetActive(true);
    pump();
    device->complete();
    pump();
    EXPECT_EQ(device->written().size(), 3u);
    player->SetActive(false);
    pump();
    EXPECT_FALSE(player->Active()); // freeing a static block would have crashed here
}

TEST_F(PlayerTest, AsyncPlayerReopenedFromItsDeactivateHandler)
{
    std::atomic<int> activations{0};
    std::atomic<int> deactivations{0};
    player->SetAsync(true);
    player->OnActivate = [&](QObject*) { ++activations; };
    player->OnDeactivate = [&](QObject* sender) {
        // Only the first deactivation restarts, from the callback thread. The reopen adds a second
        // activate without a second close.
        if (++deactivations == 1)
            static_cast<TLiveAudioPlayer*>(sender)->SetActive(true);
    };
    player->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    player->SetActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return activations == 2 && device->queuedCount() == 2; }));
    EXPECT_TRUE(player->Active());
    EXPECT_EQ(device->count("close"), 1);
    player.reset();
    EXPECT_FALSE(device->isOpen());
}

TEST_F(PlayerTest, WindowNotificationsRunOnTheActivatingThread)
{
    QThread worker;
    worker.start();
    QObject context;
    // The player is started, stopped and destroyed on the worker through this context, so its
    // notifications post to the worker thread.
    context.moveToThread(&worker);
    std::atomic<QThread*> activateThread{nullptr};
    std::atomic<QThread*> dataThread{nullptr};
    std::atomic<bool> deactivated{false};
    player->OnActivate = [&](QObject*) { activateThread = QThread::currentThread(); };
    player->OnDeactivate = [&](QObject*) { deactivated = true; };
    player->OnData = [&](QObject*, void*, std::uint32_t size, std::uint32_t&) {
        dataThread = QThread::currentThread();
        return size;
    };
    QMetaObject::invokeMethod(&context, [&] { player->SetActive(true); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->queuedCount() == 2; }));
    EXPECT_EQ(activateThread.load(), &worker);
    EXPECT_EQ(dataThread.load(), &worker);
    QMetaObject::invokeMethod(&context, [&] { player->SetActive(false); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return deactivated.load(); }));
    // The player is destroyed on the worker too, the thread that started it, before the worker
    // thread is stopped.
    QMetaObject::invokeMethod(&context, [&] { player.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

// A bare output component with a fixed format, to show what the live player leaves out.
class PlainWaveOut : public TWaveOut {
public:
    using TWaveOut::TWaveOut;
    // Shutdown runs while this class's overrides still exist; once the base destructor runs they
    // are no longer called.
    ~PlainWaveOut() override { Shutdown(); }

protected:
    // A fixed Mono8Bit8000Hz format with FreeIt true, so the component releases the record.
    void GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt) override
    {
        format = new TWaveFormatEx{};
        FillPCMFormat(*format, Mono8Bit8000Hz);
        FreeIt = true;
    }
    // Fills the whole offered buffer with 0x80, unsigned 8-bit silence, and returns its full size.
    std::uint32_t GetData(void* buffer, std::uint32_t size, std::uint32_t&) override
    {
        std::memset(buffer, 0x80, size);
        return size;
    }
};

TEST(WaveOutPosition, SettingThePositionRestartsFromIt)
{
    auto device = std::make_shared<FakeWaveOutDevice>();
    PlainWaveOut out(nullptr, device);
    out.SetBufferLength(100);
    out.SetActive(true);
    pump();
    // 800 bytes at 8000 one-byte samples per second is 100 ms.
    device->complete(); // 800 bytes: 100 ms
    EXPECT_EQ(out.Position(), 100u);
    out.SetPaused(true);
    // Setting the position resets the device once, pauses it again because it was paused, and
    // counts the position from 5000 ms after the refills.
    out.SetPosition(5000);
    EXPECT_EQ(device->count("reset"), 1);
    EXPECT_TRUE(device->paused()); // paused again after the reset
    pump();
    EXPECT_EQ(out.Position(), 5000u);
    EXPECT_EQ(device->queuedCount(), 2u); // the returned buffers were refilled
    out.SetActive(false);
    pump();
    // After the close the position is back to 0.
    EXPECT_EQ(out.Position(), 0u);
}

TEST_F(PlayerTest, DeviceInformation)
{
    device->numDevs = 2;
    device->caps.productName = "Speakers";
    device->caps.formats = platform::Format2S16;
    EXPECT_EQ(player->GetNumDevs(), 2u);
    EXPECT_EQ(player->GetDeviceName(), "Speakers");
    const TPCMFormats formats = player->GetDeviceFormats();
    // The formats list is built from the capability bits the fake device reports.
    EXPECT_TRUE(formats.contains(Stereo16bit22050Hz));
    EXPECT_TRUE(formats.contains(Mono8Bit8000Hz));
    EXPECT_FALSE(formats.contains(Mono16bit44100Hz));
    EXPECT_EQ(player->ValidateDeviceID(1), 0u);
    // With two devices, ID 1 is valid (0) and ID 5 gets the bad-ID code.
    EXPECT_EQ(player->ValidateDeviceID(5), platform::WaveBadDeviceId);
    EXPECT_TRUE(player->IsPCMFormatSupported(Stereo8bit48000Hz));
    device->fail(WaveCall::Query, platform::WaveBadFormat);
    // IsPCMFormatSupported follows the format query: a refused query means unsupported.
    EXPECT_FALSE(player->IsPCMFormatSupported(Stereo8bit48000Hz));
    device->fail(WaveCall::Caps, platform::WaveNoDriver);
    // A failing capabilities call gives an empty device name instead of an exception.
    EXPECT_EQ(player->GetDeviceName(), "");
    EXPECT_EQ(player->GetErrorText(platform::WaveStillPlaying).rfind("Cannot perform", 0), 0u);
}

} // namespace
