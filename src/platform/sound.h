#pragma once
// Playing a RIFF/WAVE PCM file asynchronously on ALSA, the way event sounds are played: the
// caller never waits for the device, a new sound stops the one playing, a file that is not a
// playable PCM wave plays nothing. The PCM is the one named by $QUORVALE_PCM, else "default".

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <QString>

namespace platform {

// The samples of a wave file with their format: 8-bit unsigned or 16-bit signed little-endian,
// one or two channels interleaved, whole frames only.
struct WaveSound {
    std::uint16_t channels = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint32_t samplesPerSec = 0;
    std::string data;

    std::uint32_t frameBytes() const { return channels * bitsPerSample / 8u; }
    std::uint64_t frames() const { return frameBytes() ? data.size() / frameBytes() : 0; }
};

// Reads the RIFF/WAVE bytes of a file. Chunks are walked within the bytes given (odd sizes are
// padded to even); "fmt " must come before "data"; a data chunk cut short keeps what is there.
// Empty when the bytes are not an uncompressed 8/16-bit mono/stereo wave.
std::optional<WaveSound> parseWaveFile(std::string_view bytes);

// Reads and parses a file; at most MaxSoundFileBytes are read (a longer file plays its head).
std::optional<WaveSound> loadWaveFile(const QString& path);
constexpr std::uint64_t MaxSoundFileBytes = 32ull << 20;

// Where the player's frames go: one object per sound, used by the player's worker only. The
// default writes to an ALSA PCM; tests may put their own.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // Prepares the device for the sound's format; false when it cannot be played.
    virtual bool open(const WaveSound& format) = 0;
    // Takes up to `frames` frames; returns the frames taken (0: no room yet), < 0 on failure.
    virtual std::int64_t write(const char* data, std::uint64_t frames) = 0;
    // Frames written but not yet heard (0 when done or unknown).
    virtual std::uint64_t pending() = 0;
    // Ends the sound and closes the device: after the last frame was heard (finished) or
    // dropping what is not yet heard.
    virtual void close(bool finished) = 0;
};

// The ALSA output: the PCM named by $QUORVALE_PCM (or "default"), non-blocking.
std::unique_ptr<SoundOutput> makeAlsaSoundOutput();

// How the sounds handed to a player ended, for whoever watches it (tests, diagnostics).
struct SoundCounts {
    std::uint64_t started = 0;   // accepted by play()
    std::uint64_t completed = 0; // played to the end
    std::uint64_t stopped = 0;   // cut short by stop(), a new sound or destruction
    std::uint64_t failed = 0;    // the device would not open or failed while writing
};

// Plays one sound at a time on a worker thread of its own, started by the constructor and
// joined by the destructor (which stops the sound).
class SoundPlayer {
public:
    using OutputFactory = std::function<std::unique_ptr<SoundOutput>()>;

    explicit SoundPlayer(OutputFactory factory = makeAlsaSoundOutput);
    ~SoundPlayer();
    SoundPlayer(const SoundPlayer&) = delete;
    SoundPlayer& operator=(const SoundPlayer&) = delete;

    // Starts playing the file and returns at once; the sound playing is stopped. A file that
    // cannot be read or is not a playable wave (or holds no frames) plays nothing, leaves the
    // current sound alone and returns false.
    bool play(const QString& path);
    // The same with a sound already in memory.
    bool play(WaveSound sound);
    // Stops the sound playing, if any; returns at once.
    void stop();

    // A sound is queued or playing.
    bool busy() const;
    SoundCounts counts() const;

private:
    struct Job {
        std::shared_ptr<const WaveSound> sound;
        std::uint64_t generation = 0;
    };
    void run();
    void playJob(const Job& job);
    // The job is no longer wanted (a newer play or stop, or the player is closing).
    bool cancelled(const Job& job) const;
    // Waits up to ms milliseconds or until the job is cancelled.
    void pause(const Job& job, std::uint64_t ms);

    OutputFactory m_factory;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<Job> m_next;
    bool m_playing = false;
    bool m_quit = false;
    std::atomic<std::uint64_t> m_generation{0};
    SoundCounts m_counts;
    std::thread m_worker;
};

} // namespace platform
