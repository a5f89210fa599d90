#pragma once
// The audio of one voice chat: a live recorder whose blocks go to the connection, and a live
// player fed from what the connection brings, both in the voice format (Stereo8bit48000Hz,
// raw PCM, no framing), both with 100 ms buffers, ten of them.
//
// Threads. The devices call back on threads of their own. The recorder's callback only copies
// the block into the outgoing buffer and posts a write to this object's thread; level changes
// are posted the same way (at most one of each waits in the queue). The player's data request
// takes from the incoming buffer under the buffer's own lock and looks at nothing else but an
// atomic word that the link is up. The sockets and the widgets are touched on the thread that
// owns this object only. The devices are destroyed before this object, so nothing they post
// can outlive it (a posted call whose object is gone is dropped by the event loop).
//
// Delay. Both buffers hold at most one second (the oldest audio goes first). The player takes
// at most PlayChunkMs at a time, so its device holds at most BufferCount chunks ahead of what
// it plays. What still waits when new audio arrives (in the incoming buffer and in the player's
// queue) is watched over BacklogWindow arrivals: when even the least of it stayed above
// BacklogLimitMs, the oldest audio not yet handed to the player is dropped until what waits is
// down to BacklogKeepMs (from the audio that arrives next when the buffer holds too little).
// When the least of it stayed above StallLimitMs over StallWindow arrivals (what a stall of the
// connection leaves behind) the same is done at once, so the delay is back within a second. So a sender whose clock runs faster than the
// player's, or a stall that left the stream behind, cannot make the delay grow, while a late
// block that is followed by the usual pace (network jitter) drops nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>

#include "audio/wave_utils.h"
#include "conversations/voice/audio_buffer.h"

class QWidget;
class TLiveAudioPlayer;
class TLiveAudioRecorder;

namespace platform {
class SocketConnection;
} // namespace platform

namespace conversations {

struct VoiceDevices;

class VoiceAudio final : public QObject {
    Q_OBJECT
public:
    static constexpr TPCMFormat Format = Stereo8bit48000Hz;
    static constexpr std::uint16_t BufferLengthMs = 100;
    static constexpr std::uint16_t BufferCount = 10;
    static constexpr std::uint32_t PlayChunkMs = 10;
    static constexpr std::uint32_t SilenceMs = 10;
    static constexpr std::uint32_t BacklogLimitMs = 40;
    static constexpr std::uint32_t BacklogKeepMs = 10;
    static constexpr int BacklogWindow = 20;
    static constexpr std::uint32_t StallLimitMs = 200;
    static constexpr int StallWindow = 4;
    // Recorded bytes handed to a connection that has not sent them yet, at most.
    static constexpr std::int64_t MaxUnsentBytes = 96000 / 5;

    struct Events {
        // The recording (out) or playing (in) level changed, 0 to 100.
        std::function<void(int in, int out)> levels;
        // A device failed while running.
        std::function<void(const std::string& message)> deviceFailed;
    };

    // Makes the recorder and the player (children of owner named LocalRecorder and LocalPlayer)
    // on the given devices.
    VoiceAudio(QWidget& owner, const VoiceDevices& devices, Events events);
    ~VoiceAudio() override;
    VoiceAudio(const VoiceAudio&) = delete;
    VoiceAudio& operator=(const VoiceAudio&) = delete;

    TLiveAudioRecorder* recorder() const { return m_recorder; }
    TLiveAudioPlayer* player() const { return m_player; }

    // Starts recording into link and playing what Receive gets. False, with both devices
    // stopped and the reason in error, when either device cannot be opened.
    bool Start(platform::SocketConnection& link, std::string& error);
    // Recorded audio goes to link from now on (the devices run on, the buffers stay).
    void MoveTo(platform::SocketConnection& link);
    // Stops both devices and forgets the link and the buffered audio.
    void Stop();
    bool Running() const { return m_link != nullptr; }

    // Everything the link has to read now, appended in whole frames (a part frame waits for the
    // rest of it).
    void ReadFrom(platform::SocketConnection& link);
    // Bytes that came from the link some other way (after a hand-shake line in the same read).
    void Receive(const char* data, std::size_t count);
    // Sends what was recorded and not sent yet, as far as the link takes it.
    void Flush();

    // Bytes per frame of what the player plays (set when it opens), 1 before.
    std::size_t BlockAlign() const { return m_incoming.BlockAlign(); }
    TAudioBuffer& incoming() { return m_incoming; }
    TAudioBuffer& outgoing() { return m_outgoing; }
    // Bytes dropped from the incoming audio to keep the delay bounded, since the start.
    std::uint64_t droppedBytes() const { return m_dropped; }

private:
    void configure();
    // On a device thread.
    void recorded(const void* data, std::uint32_t size);
    std::uint32_t playData(void*& buffer, bool& freeIt);
    void levelChanged(bool in, int level);
    void failed(const std::string& message);
    // On this object's thread.
    void deliverLevels();
    void deliverFailure(std::uint64_t generation);

    TLiveAudioRecorder* m_recorder;
    TLiveAudioPlayer* m_player;
    Events m_events;
    TAudioBuffer m_incoming;
    TAudioBuffer m_outgoing;
    platform::SocketConnection* m_link = nullptr;
    std::atomic<bool> m_linkUp{false};
    std::atomic<std::uint32_t> m_chunkBytes{0};
    std::atomic<int> m_levelIn{0};
    std::atomic<int> m_levelOut{0};
    std::atomic<bool> m_levelsPosted{false};
    std::atomic<bool> m_flushPosted{false};
    std::atomic<bool> m_failurePosted{false};
    std::atomic<std::uint64_t> m_generation{0};
    std::string m_failure; // under m_failureLock
    std::mutex m_failureLock;
    std::vector<char> m_scratch;
    std::uint64_t m_dropped = 0;
    // The least audio found waiting at an arrival of the current window, and the arrivals.
    std::size_t m_leastWaiting = SIZE_MAX;
    int m_arrivals = 0;
    // The same over the short window that catches up after a stall.
    std::size_t m_leastWaitingShort = SIZE_MAX;
    int m_arrivalsShort = 0;
    // Bytes of surplus still to drop from the incoming audio.
    std::size_t m_backlogDebt = 0;
};

} // namespace conversations
