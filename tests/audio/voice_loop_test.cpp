// The recorder and the player together on the ALSA null device, as voice chat uses them:
// Stereo8bit48000Hz, 100 ms buffers, ten of them; the recorder asynchronous, the player fed
// by handed-over blocks and bridging gaps with silence.

#include "audio/wave_players.h"
#include "audio/wave_recorders.h"

#include "support/fake_wave_device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// The recorder's handler appends each block to pending under the mutex, and the player's handler
// takes them from the front; the two run on different threads.
TEST(VoiceLoop, RecordedAudioPlaysBackOnTheNullDevice)
{
    // The override holds for the scope of the test, so both devices open on the null device.
    testsupport::PcmOverride null("null");
    std::mutex mutex;
    std::deque<std::string> pending; // recorded, not yet played
    std::size_t recordedBytes = 0, playedBytes = 0, silenceRequests = 0;
    std::atomic<int> errors{0};

    TLiveAudioRecorder recorder;
    recorder.SetPCMFormat(Stereo8bit48000Hz);
    recorder.SetBufferLength(100);
    recorder.SetBufferCount(10);
    recorder.SetAsync(true);
    recorder.OnError = [&](QObject*) { ++errors; };
    recorder.OnData = [&](QObject*, void* buffer, std::uint32_t size, bool&) {
        std::lock_guard lock(mutex);
        pending.emplace_back(static_cast<const char*>(buffer), size);
        recordedBytes += size;
    };

    TLiveAudioPlayer player;
    // With nonePCM the player takes its format from OnFormat, which fills a new record and sets
    // FreeIt so the player releases it.
    player.SetPCMFormat(nonePCM);
    player.SetBufferLength(100);
    player.SetBufferCount(10);
    player.SetBufferInternally(false);
    player.OnError = [&](QObject*) { ++errors; };
    player.OnFormat = [](QObject*, TWaveFormatEx*& format, bool& FreeIt) {
        format = new TWaveFormatEx{};
        FillPCMFormat(*format, Stereo8bit48000Hz);
        FreeIt = true;
    };
    player.OnDataPtr = [&](QObject*, void*& buffer, std::uint32_t&, bool& FreeIt) -> std::uint32_t {
        std::lock_guard lock(mutex);
        // With nothing recorded yet the handler returns a null buffer and a count of 10 and counts
        // the request, which the test later requires to have happened at least once.
        if (pending.empty()) {
            ++silenceRequests;
            buffer = nullptr;
            return 10;
        }
        // The block is copied before it is popped, and the malloc copy is handed over with FreeIt
        // set so the player frees it.
        const std::string block = pending.front();
        pending.pop_front();
        buffer = std::malloc(block.size());
        std::memcpy(buffer, block.data(), block.size());
        FreeIt = true;
        playedBytes += block.size();
        return static_cast<std::uint32_t>(block.size());
    };

    recorder.SetActive(true);
    player.SetActive(true);
    ASSERT_TRUE(recorder.Active());
    ASSERT_TRUE(player.Active());
    // Three full 100 ms blocks of 9600 bytes have been played.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return playedBytes >= 3 * 9600;
    }));
    recorder.SetActive(false);
    player.SetActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.Active() && !player.Active(); }));
    EXPECT_EQ(errors.load(), 0);
    std::lock_guard lock(mutex);
    EXPECT_GT(silenceRequests, 0u); // the player started before anything was recorded
    // The player only ever plays what the recorder handed over, so recorded bytes bound played
    // bytes.
    EXPECT_GE(recordedBytes, playedBytes);
    for (const std::string& block : pending)
        EXPECT_EQ(block, std::string(block.size(), '\x80')); // null capture is silence
}

} // namespace
