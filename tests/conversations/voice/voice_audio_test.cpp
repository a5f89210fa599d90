// The voice audio's incoming stream: what keeps waiting longer than the stream needs is cut
// back (a sender whose clock runs fast, a stall that left the stream behind), while a block that
// comes late and is then followed by the usual pace drops nothing; and only whole frames play.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QWidget>

#include "conversations/voice/voice_audio.h"
#include "conversations/voice/voice_setup.h"
#include "platform/client_socket.h"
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
        std::string error;
        EXPECT_TRUE(audio->Start(link, error)) << error;
        // The player has asked for its format and queued its first (silent) buffer.
        EXPECT_TRUE(testsupport::waitUntil([&] { return audio->BlockAlign() == 2 && out->queuedCount() > 0; }));
        // Right after that buffer its thread asks once more, finds nothing and rests until a
        // buffer has played. What arrives before that second ask would be taken by it, so the
        // test lets it pass first.
        testsupport::waitUntil([] { return false; }, 150);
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

    QWidget owner;
    platform::ClientSocket link; // never connected: nothing recorded goes anywhere
    std::shared_ptr<testsupport::FakeWaveInDevice> in = std::make_shared<testsupport::FakeWaveInDevice>();
    std::shared_ptr<testsupport::FakeWaveOutDevice> out = std::make_shared<testsupport::FakeWaveOutDevice>();
    std::unique_ptr<VoiceAudio> audio;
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
    EXPECT_EQ(a.audio->droppedBytes(), (60 - VoiceAudio::BacklogKeepMs) * BytesPerMs);
    EXPECT_EQ(a.waitingMs(), VoiceAudio::BacklogKeepMs + 100);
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
    EXPECT_EQ(a.waitingMs(), 1000u);
    EXPECT_EQ(a.audio->droppedBytes(), 500 * BytesPerMs);
}

} // namespace
