// The voice audio's incoming stream: what keeps waiting longer than the stream needs is cut
// back (a sender whose clock runs fast, a stall that left the stream behind), while a block that
// comes late and is then followed by the usual pace drops nothing; and only whole frames play.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <QWidget>

#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_setup.h"
#include "platform/client_socket.h"
#include "audio/wave_players.h"
#include "support/fake_wave_device.h"
#include "support/wait.h"

using conversations::VoiceAudio;

namespace {

constexpr std::size_t BytesPerMs = 96; // Stereo8bit48000Hz

struct Audio {
    Audio()
    {
        conversations::VoiceDevices devices;
        devices.input = [this] { return in; };
        devices.output = [this] { return out; };
        audio = std::make_unique<VoiceAudio>(owner, devices, VoiceAudio::Events{});
        // The player's thread asks for data; the test counts its asks.
        audio->player()->OnDataPtr = [this, ask = audio->player()->OnDataPtr](QObject* sender, void*& buffer,
                                                                             std::uint32_t& loops, bool& freeIt) {
            const std::uint32_t n = ask(sender, buffer, loops, freeIt);
            ++asks;
            return n;
        };
        std::string error;
        EXPECT_TRUE(audio->Start(link, error)) << error;
        // The player has asked for its format and queued its first (silent) buffer.
        EXPECT_TRUE(testsupport::waitUntil([&] { return audio->BlockAlign() == 2 && out->queuedCount() > 0; }));
        // Right after that buffer its thread asks once more, finds nothing and rests until a
        // buffer has played. What arrives before that second ask would be taken by it, so the
        // test waits for it.
        EXPECT_TRUE(testsupport::waitUntil([&] { return asks >= 2; }));
        EXPECT_EQ(out->queuedCount(), 1u) << "the one silent buffer";
    }
    ~Audio() { audio->Stop(); }
    void arrive(std::size_t ms)
    {
        const std::string bytes(ms * BytesPerMs, '\x10');
        audio->Receive(bytes.data(), bytes.size());
    }
    // The player takes ms of audio.
    void play(std::size_t ms)
    {
        std::string sink(ms * BytesPerMs, '\0');
        audio->incoming().Read(sink.data(), sink.size());
    }
    std::size_t waitingMs() { return audio->incoming().Size() / BytesPerMs; }
    // The device plays its head buffer (10 ms) and the player answers: it writes the next
    // buffer, or lets the played one go when it has nothing and others are still queued.
    bool deviceTicks()
    {
        const std::size_t written = out->written().size();
        const std::size_t held = audio->player()->BuffersHeld();
        if (!out->complete())
            return false;
        return testsupport::waitUntil(
            [&] { return out->written().size() > written || audio->player()->BuffersHeld() < held; });
    }
    // What waits to be heard: the incoming buffer and the player's queue.
    std::size_t delayMs() { return waitingMs() + audio->player()->BuffersHeld() * VoiceAudio::PlayChunkMs; }

    QWidget owner;
    platform::ClientSocket link; // never connected: nothing recorded goes anywhere
    std::shared_ptr<testsupport::FakeWaveInDevice> in = std::make_shared<testsupport::FakeWaveInDevice>();
    std::shared_ptr<testsupport::FakeWaveOutDevice> out = std::make_shared<testsupport::FakeWaveOutDevice>();
    std::unique_ptr<VoiceAudio> audio;
    std::atomic<int> asks{0};
};

TEST(VoiceAudioBacklog, AStreamThatStaysBehindIsCutBackAfterItsWindow)
{
    Audio a;
    // 100 ms blocks, each played before the next, with 60 ms more waiting all along.
    a.arrive(60); // the first window: it began with nothing waiting
    for (int i = 0; i < 2 * VoiceAudio::BacklogWindow - 2; ++i) {
        a.arrive(100);
        a.play(100);
    }
    EXPECT_EQ(a.audio->droppedBytes(), 0u);
    EXPECT_EQ(a.waitingMs(), 60u);
    a.arrive(100); // the second window's last arrival: 60 ms waited at every one of them
    // What waits counts the player's queue as well: the device holds the one silent buffer.
    ASSERT_EQ(a.out->queuedCount(), 1u);
    const std::size_t queuedMs = VoiceAudio::PlayChunkMs;
    EXPECT_EQ(a.audio->droppedBytes(), (60 + queuedMs - VoiceAudio::BacklogKeepMs) * BytesPerMs);
    EXPECT_EQ(a.waitingMs() + queuedMs, VoiceAudio::BacklogKeepMs + 100);
}

TEST(VoiceAudioBacklog, ALateBlockFollowedByTheUsualPaceDropsNothing)
{
    Audio a;
    for (int round = 0; round < 3 * VoiceAudio::BacklogWindow; ++round) {
        if (round % 7 == 3) {
            a.arrive(100); // this block is late: it comes together with the next one
            a.arrive(100);
            a.play(100);
        } else {
            a.arrive(100);
        }
        a.play(100);
    }
    EXPECT_EQ(a.audio->droppedBytes(), 0u);
}

TEST(VoiceAudioBacklog, NeverMoreThanASecondWaits)
{
    Audio a;
    for (int i = 0; i < 15; ++i)
        a.arrive(100);
    // The flood is cut back as it stays behind, and the buffer never holds more than its
    // second: every byte either waits or was counted as dropped.
    EXPECT_LE(a.waitingMs(), 1000u);
    EXPECT_GE(a.audio->droppedBytes(), 500 * BytesPerMs);
    EXPECT_EQ(a.waitingMs() * BytesPerMs + a.audio->droppedBytes(), 1500 * BytesPerMs);
}

// After a stall the piled-up audio comes at once, the player refills its whole queue from it,
// and the stream goes on at its usual pace. What waits (in the buffer and in the player's queue)
// must be back at the steady value within 3 s and above 300 ms for at most 1 s. A peer that
// floods many seconds at once (more than the buffer holds) is treated the same way.
TEST(VoiceAudioBacklog, TheDelayIsBackAtItsSteadyValueSoonAfterAStall)
{
    struct Case {
        const char* what;
        std::size_t burstMs;
    };
    const Case cases[] = {
        {"500 ms stall", 500},
        {"hostile flood of 30 s at once", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Audio a;
        a.arrive(c.burstMs);
        // The player fills its queue from the backlog.
        ASSERT_TRUE(a.deviceTicks());
        ASSERT_TRUE(testsupport::waitUntil([&] { return a.out->queuedCount() == VoiceAudio::BufferCount; }));
        std::size_t lastAbove300 = 0;
        std::size_t before = 0;
        for (std::size_t round = 1; round <= 30; ++round) { // 100 ms each: 3 s
            before = a.delayMs(); // what waits just before the next block arrives
            if (before + 100 > 300)
                lastAbove300 = round;
            a.arrive(100);
            for (int tick = 0; tick < 10; ++tick)
                ASSERT_TRUE(a.deviceTicks()) << "round " << round;
        }
        EXPECT_LE(lastAbove300, 10u) << "the delay stayed above 300 ms for more than 1 s";
        EXPECT_LE(before, std::size_t{VoiceAudio::BacklogLimitMs}) << "still behind after 3 s";
    }
}

} // namespace

// The audio buffers cost nothing until a call carries audio, and what a call made goes when it
// stops: a conversation window that is only open holds no voice storage.
TEST(VoiceAudioStorage, IsMadeByTheCallAndGivenBackWhenItStops)
{
    QWidget owner;
    conversations::VoiceDevices devices;
    devices.input = [] { return std::make_shared<testsupport::FakeWaveInDevice>(); };
    devices.output = [] { return std::make_shared<testsupport::FakeWaveOutDevice>(); };
    VoiceAudio idle(owner, devices, VoiceAudio::Events{});
    EXPECT_EQ(idle.incoming().StorageBytes(), 0u);
    EXPECT_EQ(idle.outgoing().StorageBytes(), 0u);

    auto a = std::make_unique<Audio>();
    a->arrive(20);
    EXPECT_EQ(a->audio->incoming().StorageBytes(), a->audio->incoming().Capacity());
    a->audio->Stop();
    EXPECT_EQ(a->audio->incoming().StorageBytes(), 0u);
    EXPECT_EQ(a->audio->outgoing().StorageBytes(), 0u);
    EXPECT_EQ(a->waitingMs(), 0u);
}
