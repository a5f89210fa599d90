/*
 * Plays WAVE sounds on one worker thread. parseWaveFile walks the RIFF chunks, accepts only 8- or
 * 16-bit mono or stereo PCM, and keeps whole frames of the data chunk. play() replaces the queued
 * Job under m_mutex and bumps m_generation. The worker takes the job, and playJob writes chunks to
 * a SoundOutput from the factory, pausing on the condition variable until the sound ends, fails or
 * sees the generation change. Each queued sound is then counted once as completed, stopped or
 * failed.
 */
#include "platform/sound.h"

#include "platform/clock.h"
#include "platform/wave/alsa_pcm.h"
#include "platform/wave/alsa_stream.h"
#include "platform/wave_device.h"

#include <alsa/asoundlib.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

std::uint16_t le16(std::string_view b, std::size_t at)
{
    // The value is built byte by byte, so the host's byte order does not matter; callers check the
    // bounds first.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(le16(b, at)) |
           static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

constexpr std::uint16_t FormatTagPcm = 1;
constexpr std::uint16_t FormatTagExtensible = 0xFFFE;
// The sub-format GUID of PCM in an extensible format record, after its first two bytes (1, 0).
constexpr char PcmSubFormatTail[] = "\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71";

// Reads a "fmt " chunk body into the sound's format; false when it is not plain PCM we play.
bool readFormat(std::string_view body, WaveSound& sound)
{
    // 16 bytes is the basic PCM format record; the extensible form needs 40.
    if (body.size() < 16)
        return false;
    const std::uint16_t tag = le16(body, 0);
    if (tag == FormatTagExtensible) {
        // cbSize (>= 22), valid bits, channel mask, then the sub-format GUID.
        if (body.size() < 40 || le16(body, 16) < 22 || le16(body, 24) != FormatTagPcm ||
            std::memcmp(body.data() + 26, PcmSubFormatTail, 14) != 0)
            return false;
    } else if (tag != FormatTagPcm) {
        return false;
    }
    sound.channels = le16(body, 2);
    sound.samplesPerSec = le32(body, 4);
    const std::uint16_t blockAlign = le16(body, 12);
    sound.bitsPerSample = le16(body, 14);
    // Only these shapes are accepted, matching the two ALSA sample formats open() chooses from.
    if (sound.channels != 1 && sound.channels != 2)
        return false;
    if (sound.bitsPerSample != 8 && sound.bitsPerSample != 16)
        return false;
    if (sound.samplesPerSec < 1000 || sound.samplesPerSec > 384000)
        return false;
    // The file's block size must agree with frameBytes(), which is also what cuts the data into
    // whole frames.
    return blockAlign == sound.frameBytes();
}

} // namespace

std::optional<WaveSound> parseWaveFile(std::string_view bytes)
{
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
        return std::nullopt;
    WaveSound sound;
    bool haveFormat = false;
    // 64-bit positions keep pos + 8 + a 32-bit size from overflowing.
    std::uint64_t pos = 12;
    const std::uint64_t end = bytes.size();
    while (pos + 8 <= end) {
        const std::string_view id = bytes.substr(pos, 4);
        const std::uint64_t size = le32(bytes, pos + 4);
        const std::uint64_t body = pos + 8;
        const std::uint64_t available = end - body;
        if (id == "data") {
            // A data chunk before any format chunk is refused, since its frame size is unknown.
            if (!haveFormat)
                return std::nullopt;
            // A data chunk cut short (or claiming more than the file) keeps its whole frames.
            const std::uint64_t length = std::min(size, available);
            // With 1003 bytes left and a frame size of 4, 1000 bytes are kept.
            sound.data.assign(bytes.substr(body, length - length % sound.frameBytes()));
            return sound;
        }
        if (size > available)
            return std::nullopt; // nothing can follow a chunk that runs past the end
        // Only the first format chunk is read; later ones are skipped.
        if (id == "fmt " && !haveFormat) {
            if (!readFormat(bytes.substr(body, size), sound))
                return std::nullopt;
            haveFormat = true;
        }
        // Chunks are padded to an even length: a size of 7 moves on by 8.
        pos = body + size + (size & 1);
    }
    return std::nullopt;
}

std::optional<WaveSound> loadWaveFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file longer than MaxSoundFileBytes is parsed from its first part, and its data chunk is
    // kept as the whole frames within that part.
    const QByteArray bytes = file.read(static_cast<qint64>(MaxSoundFileBytes));
    return parseWaveFile(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

namespace {

class AlsaSoundOutput final : public SoundOutput {
public:
    ~AlsaSoundOutput() override
    {
        if (m_pcm)
            snd_pcm_close(m_pcm);
    }

    bool open(const WaveSound& format) override
    {
        wave::silenceAlsaErrors();
        const std::string name = alsaPcmName(WaveMapper);
        // Opened non-blocking, so neither the open nor the writes wait on the device; the player's
        // RetryMs pauses do the waiting.
        if (snd_pcm_open(&m_pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
            // Reset so the destructor does not close a handle that was never opened.
            m_pcm = nullptr;
            return false;
        }
        const snd_pcm_format_t pcmFormat =
            format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
        // Resampling allowed, 100 ms of latency.
        return snd_pcm_set_params(m_pcm, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                                  format.samplesPerSec, 1, 100000) >= 0;
    }

    std::int64_t write(const char* data, std::uint64_t frames) override
    {
        const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data, frames);
        if (n >= 0) {
            m_trouble.ok();
            return n;
        }
        // An underrun or a suspend is recovered and the frames are written again; nothing here
        // waits for a suspend to lift (alsa-lib's recover would, for ever), the player counts the
        // turns that move nothing, and a device gone or troubled for too long fails the sound.
        const wave::PcmTrouble::Action action = m_trouble.handle(
            n, SystemClock::instance().nowMs(), [this] { return snd_pcm_resume(m_pcm); },
            [this] { return snd_pcm_prepare(m_pcm); });
        // Any outcome other than failure reports zero frames, which the player counts toward
        // StallMs.
        return action == wave::PcmTrouble::Action::Failed ? -1 : 0;
    }

    std::uint64_t pending() override
    {
        // A sound shorter than the start threshold has not started yet.
        if (snd_pcm_state(m_pcm) == SND_PCM_STATE_PREPARED && snd_pcm_start(m_pcm) < 0)
            return 0;
        // A state other than running, such as after an underrun, counts as nothing pending, which
        // ends the player's drain loop.
        if (snd_pcm_state(m_pcm) != SND_PCM_STATE_RUNNING)
            return 0;
        snd_pcm_sframes_t delay = 0;
        // A failed or non-positive delay is treated as an empty buffer.
        if (snd_pcm_delay(m_pcm, &delay) < 0 || delay <= 0)
            return 0;
        return static_cast<std::uint64_t>(delay);
    }

    void close(bool finished) override
    {
        if (finished) {
            // Nothing is left to hear; the drain only lets the plugins finish (a file PCM
            // writes out its last frames).
            snd_pcm_nonblock(m_pcm, 0);
            snd_pcm_drain(m_pcm);
        } else {
            // A stopped or failed sound discards its queued frames at once.
            snd_pcm_drop(m_pcm);
        }
        snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }

private:
    snd_pcm_t* m_pcm = nullptr;
    wave::PcmTrouble m_trouble;
};

// A write offers at most this many frames, so cancellation is checked between chunks.
constexpr std::uint64_t ChunkFrames = 2048;
// With 10 ms pauses, StallMs allows 200 writes in a row that take nothing.
constexpr std::uint64_t RetryMs = 10;
// A device that takes nothing for this long has failed.
constexpr std::uint64_t StallMs = 2000;

} // namespace

std::unique_ptr<SoundOutput> makeAlsaSoundOutput()
{
    return std::make_unique<AlsaSoundOutput>();
}

SoundPlayer::SoundPlayer(OutputFactory factory) : m_factory(std::move(factory))
{
    // The worker sleeps in run() until a sound is queued or the player quits.
    m_worker = std::thread([this] { run(); });
}

SoundPlayer::~SoundPlayer()
{
    {
        std::lock_guard lock(m_mutex);
        m_quit = true;
        // The new generation stops the sound playing. A queued sound never runs, so it counts as
        // stopped, and join() waits for the current playJob to return.
        ++m_generation;
        if (m_next) {
            m_next.reset();
            ++m_counts.stopped;
        }
    }
    m_wake.notify_all();
    m_worker.join();
}

bool SoundPlayer::play(const QString& path)
{
    std::optional<WaveSound> sound = loadWaveFile(path);
    return sound && play(std::move(*sound));
}

bool SoundPlayer::play(WaveSound sound)
{
    if (sound.frames() == 0)
        return false;
    auto shared = std::make_shared<const WaveSound>(std::move(sound));
    {
        std::lock_guard lock(m_mutex);
        // A queued sound the worker has not taken yet is replaced and counted as stopped.
        if (m_next)
            ++m_counts.stopped;
        // The new generation also cancels the sound now playing, so the newest call wins.
        m_next = Job{std::move(shared), ++m_generation};
        ++m_counts.started;
    }
    m_wake.notify_all();
    return true;
}

void SoundPlayer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        if (m_next) {
            m_next.reset();
            ++m_counts.stopped;
        }
    }
    m_wake.notify_all();
}

bool SoundPlayer::busy() const
{
    std::lock_guard lock(m_mutex);
    // run() moves a job from m_next to m_playing under this lock, so busy() is true from play()
    // until playJob returns.
    return m_playing || m_next.has_value();
}

SoundCounts SoundPlayer::counts() const
{
    std::lock_guard lock(m_mutex);
    return m_counts;
}

void SoundPlayer::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // The predicate covers spurious wakeups and a notify that came before the wait.
        m_wake.wait(lock, [this] { return m_quit || m_next.has_value(); });
        if (m_quit)
            return;
        const Job job = std::move(*m_next);
        m_next.reset();
        m_playing = true;
        // Unlocked while playing, so play(), stop() and busy() do not wait on the sound.
        lock.unlock();
        playJob(job);
        lock.lock();
        m_playing = false;
    }
}

bool SoundPlayer::cancelled(const Job& job) const
{
    // Read with load(), so playJob can check it without the mutex. Any play(), stop() or
    // destruction after the job was taken changes it.
    return m_generation.load() != job.generation;
}

void SoundPlayer::pause(const Job& job, std::uint64_t ms)
{
    std::unique_lock lock(m_mutex);
    // Waits up to ms, but wakes early when a notify comes with a changed generation.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return cancelled(job); });
}

void SoundPlayer::playJob(const Job& job)
{
    const WaveSound& sound = *job.sound;
    enum { Completed, Stopped, Failed } outcome = Completed;
    // A missing factory or a null output counts the sound as failed.
    std::unique_ptr<SoundOutput> out = m_factory ? m_factory() : nullptr;
    if (!out || !out->open(sound)) {
        outcome = Failed;
    } else {
        const std::uint64_t frameBytes = sound.frameBytes();
        const std::uint64_t total = sound.frames();
        std::uint64_t done = 0;
        std::uint64_t idleMs = 0;
        while (done < total && outcome == Completed) {
            if (cancelled(job)) {
                outcome = Stopped;
                break;
            }
            const std::int64_t n = out->write(sound.data.data() + done * frameBytes,
                                              std::min(total - done, ChunkFrames));
            // A write error fails at once. Zero frames fail only after StallMs of pauses, for
            // example 200 retries of 10 ms.
            if (n < 0 || (n == 0 && idleMs >= StallMs)) {
                outcome = Failed;
            } else if (n == 0) {
                pause(job, RetryMs);
                idleMs += RetryMs;
            } else {
                // n is clamped, so an output reporting more than it was offered cannot push done
                // past total.
                done += std::min<std::uint64_t>(static_cast<std::uint64_t>(n), total - done);
                idleMs = 0;
            }
        }
        // The last frames are heard before the device closes, unless the sound is stopped.
        std::uint64_t waitedMs = 0;
        while (outcome == Completed) {
            if (cancelled(job)) {
                outcome = Stopped;
                break;
            }
            const std::uint64_t left = out->pending();
            if (left == 0)
                break;
            if (waitedMs >= StallMs) {
                outcome = Failed;
                break;
            }
            const std::uint64_t ms =
                std::clamp<std::uint64_t>(left * 1000 / sound.samplesPerSec, 1, 20);
            pause(job, ms);
            waitedMs += ms;
        }
        // Only a completed sound drains; a stopped or failed one drops its frames.
        out->close(outcome == Completed);
    }
    // Counted under the lock, so counts() sees a consistent set.
    std::lock_guard lock(m_mutex);
    switch (outcome) {
    case Completed: ++m_counts.completed; break;
    case Stopped: ++m_counts.stopped; break;
    case Failed: ++m_counts.failed; break;
    }
}

} // namespace platform
