// The wave-out device over ALSA: one worker thread per open device writes the queued buffers
// to the PCM and posts each one back once the clock says it has played.

#include "platform/clock.h"
#include "platform/wave/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::wave {
namespace {

class OutStream {
public:
    OutStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback,
              std::uint64_t bufferFrames, bool canPause)
        : m_pcm(pcm), m_format(format), m_callback(callback), m_pacer(format.samplesPerSec),
          m_lead(std::max<std::uint64_t>(bufferFrames, format.samplesPerSec / 20)),
          m_canPause(canPause)
    {
        m_worker = std::thread([this] { run(); });
    }

    ~OutStream()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
        snd_pcm_close(m_pcm);
    }

    void postLocked(std::uint32_t message, WaveHeader* header) { m_callback->post(message, header); }

    std::uint32_t write(WaveHeader* h)
    {
        std::lock_guard lock(m_mutex);
        if (!(h->flags & WaveHeaderPrepared))
            return WaveUnprepared;
        if (h->flags & WaveHeaderInQueue)
            return WaveStillPlaying;
        h->flags = (h->flags & ~WaveHeaderDone) | WaveHeaderInQueue;
        std::uint64_t frames = h->bufferLength / m_format.blockAlign;
        const bool loop = (h->flags & WaveHeaderBeginLoop) && (h->flags & WaveHeaderEndLoop);
        if (loop && h->loops > 1)
            frames *= h->loops;
        m_queuedFrames += frames;
        m_entries.push_back({h, m_queuedFrames, frames});
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t pause()
    {
        std::lock_guard lock(m_mutex);
        if (!m_paused) {
            m_paused = true;
            m_pacer.hold(playedLocked(now()));
            if (snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING) {
                if (!m_canPause || snd_pcm_pause(m_pcm, 1) < 0) {
                    // The device cannot hold: drop what it has and write it again on restart.
                    snd_pcm_drop(m_pcm);
                    snd_pcm_prepare(m_pcm);
                    m_writtenFrames = m_pacer.frames(0);
                } else {
                    m_devicePaused = true;
                }
            }
        }
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t restart()
    {
        std::lock_guard lock(m_mutex);
        if (m_paused) {
            m_paused = false;
            if (m_devicePaused) {
                snd_pcm_pause(m_pcm, 0);
                m_devicePaused = false;
            }
            if (m_pacer.frames(0) < m_writtenFrames)
                m_pacer.run(now(), m_pacer.frames(0));
        }
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t reset()
    {
        std::lock_guard lock(m_mutex);
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        m_devicePaused = false;
        m_paused = false;
        for (Entry& e : m_entries)
            finishLocked(e.header);
        m_entries.clear();
        m_headWritten = 0;
        m_writtenFrames = 0;
        m_queuedFrames = 0;
        m_pacer = StreamPacer(m_format.samplesPerSec);
        m_wake.notify_all();
        return WaveNoError;
    }

    bool busy()
    {
        std::lock_guard lock(m_mutex);
        return !m_entries.empty();
    }

    void postClose()
    {
        std::lock_guard lock(m_mutex);
        postLocked(WomClose, nullptr);
    }

    std::uint32_t position(WaveTime& time)
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t frames = playedLocked(now());
        switch (time.type) {
        case TimeMs:
            time.ms = static_cast<std::uint32_t>(frames * 1000 / m_format.samplesPerSec);
            break;
        case TimeSamples:
            time.sample = static_cast<std::uint32_t>(frames);
            break;
        default:
            time.type = TimeBytes;
            time.bytes = static_cast<std::uint32_t>(frames * m_format.blockAlign);
            break;
        }
        return WaveNoError;
    }

    std::uint32_t volume() const { return m_volume.load(); }
    void setVolume(std::uint32_t v) { m_volume = v; }

private:
    struct Entry {
        WaveHeader* header;
        std::uint64_t endFrame; // stream frame at which this buffer has played
        std::uint64_t frames;
    };

    static std::uint64_t now() { return SystemClock::instance().nowMs(); }

    std::uint64_t playedLocked(std::uint64_t nowMs) const
    {
        return std::min(m_pacer.frames(nowMs), m_writtenFrames);
    }

    void finishLocked(WaveHeader* h)
    {
        h->flags = (h->flags & ~WaveHeaderInQueue) | WaveHeaderDone;
        postLocked(WomDone, h);
    }

    // Copies frames of the head buffer into the scratch block with the volume applied.
    std::size_t fillScratch(const Entry& e, std::uint64_t frames)
    {
        const std::uint32_t align = m_format.blockAlign;
        const std::uint64_t perLoop = e.header->bufferLength / align;
        m_scratch.resize(frames * align);
        const std::uint32_t vol = m_volume.load();
        const std::uint32_t gain[2] = {vol & 0xFFFF, vol >> 16};
        for (std::uint64_t i = 0; i < frames; ++i) {
            const std::uint64_t src = ((m_headWritten + i) % perLoop) * align;
            for (std::uint32_t c = 0; c < m_format.channels; ++c) {
                const std::uint32_t g = gain[c];
                if (m_format.bitsPerSample == 8) {
                    const int s = static_cast<unsigned char>(e.header->data[src + c]) - 128;
                    m_scratch[i * align + c] = static_cast<char>(s * static_cast<int>(g) / 65535 + 128);
                } else {
                    std::int16_t s;
                    std::memcpy(&s, e.header->data + src + 2 * c, 2);
                    const auto v = static_cast<std::int16_t>(s * static_cast<std::int64_t>(g) / 65535);
                    std::memcpy(&m_scratch[i * align + 2 * c], &v, 2);
                }
            }
        }
        return m_scratch.size();
    }

    void writeSome(std::uint64_t nowMs)
    {
        while (!m_entries.empty()) {
            const std::uint64_t played = playedLocked(nowMs);
            if (m_writtenFrames - played >= m_lead)
                return;
            // The buffer being written: the first one whose end lies beyond what was written.
            auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.endFrame > m_writtenFrames; });
            if (it == m_entries.end())
                return;
            const std::uint64_t startFrame = it->endFrame - it->frames;
            m_headWritten = m_writtenFrames - startFrame;
            std::uint64_t count = std::min<std::uint64_t>(it->endFrame - m_writtenFrames,
                                                          m_lead - (m_writtenFrames - played));
            count = std::min<std::uint64_t>(count, 4096);
            fillScratch(*it, count);
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, m_scratch.data(), count);
            if (n == -EPIPE || n == -ESTRPIPE) {
                snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
                n = snd_pcm_writei(m_pcm, m_scratch.data(), count);
            }
            if (n <= 0)
                return; // the device is full (or failing): try again later
            if (played == m_writtenFrames) // the stream had run dry: the clock starts again here
                m_pacer.run(nowMs, m_writtenFrames);
            m_writtenFrames += static_cast<std::uint64_t>(n);
        }
    }

    void completeSome(std::uint64_t nowMs)
    {
        std::uint64_t played = playedLocked(nowMs);
        if (snd_pcm_state(m_pcm) == SND_PCM_STATE_RUNNING) {
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(m_pcm, &delay) == 0 && delay > 0)
                played = std::min(played, m_writtenFrames - std::min<std::uint64_t>(m_writtenFrames, delay));
        }
        while (!m_entries.empty() && m_entries.front().endFrame <= played) {
            finishLocked(m_entries.front().header);
            m_entries.pop_front();
        }
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            std::chrono::milliseconds wait(1000);
            if (!m_paused && !m_entries.empty()) {
                const std::uint64_t t = now();
                completeSome(t);
                writeSome(t);
                completeSome(t);
                if (!m_entries.empty()) {
                    const std::uint64_t until = m_pacer.msUntil(t, m_entries.front().endFrame);
                    wait = std::chrono::milliseconds(std::clamp<std::uint64_t>(until, 1, 10));
                }
            }
            m_wake.wait_for(lock, wait);
        }
    }

    snd_pcm_t* m_pcm;
    WaveFormatEx m_format;
    WaveCallback* m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_entries;
    std::vector<char> m_scratch;
    StreamPacer m_pacer;
    std::uint64_t m_lead;
    std::uint64_t m_queuedFrames = 0;
    std::uint64_t m_writtenFrames = 0;
    std::uint64_t m_headWritten = 0;
    std::atomic<std::uint32_t> m_volume{0xFFFFFFFF};
    bool m_canPause;
    bool m_paused = false;
    bool m_devicePaused = false;
    bool m_stop = false;
    std::thread m_worker;
};

class AlsaWaveOut final : public WaveOutDevice {
public:
    std::uint32_t getNumDevs() override { return alsaNumDevs(); }
    std::uint32_t getDevCaps(int deviceId, WaveCaps& caps) override
    {
        return alsaDevCaps(deviceId, true, caps);
    }

    std::uint32_t open(WaveHandle* handle, int deviceId, const WaveFormatEx& format,
                       WaveCallback* callback, std::uint32_t flags) override
    {
        if (flags & WaveFormatQuery)
            return openAlsaPcm(deviceId, true, format, nullptr, nullptr, nullptr);
        if (!handle || !callback)
            return WaveInvalidParam;
        snd_pcm_t* pcm = nullptr;
        std::uint64_t bufferFrames = 0;
        bool canPause = false;
        if (const std::uint32_t r = openAlsaPcm(deviceId, true, format, &pcm, &bufferFrames, &canPause))
            return r;
        std::lock_guard lock(m_mutex);
        const WaveHandle h = m_next++;
        auto stream = std::make_shared<OutStream>(pcm, format, callback, bufferFrames, canPause);
        callback->post(WomOpen, nullptr);
        m_streams.emplace(h, std::move(stream));
        *handle = h;
        return WaveNoError;
    }

    std::uint32_t close(WaveHandle handle) override
    {
        std::shared_ptr<OutStream> stream;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_streams.find(handle);
            if (it == m_streams.end())
                return WaveInvalidHandle;
            if (it->second->busy())
                return WaveStillPlaying;
            stream = std::move(it->second);
            m_streams.erase(it);
        }
        stream->postClose();
        stream.reset(); // joins the worker, closes the PCM
        return WaveNoError;
    }

    std::uint32_t prepareHeader(WaveHandle handle, WaveHeader* h) override
    {
        if (!find(handle))
            return WaveInvalidHandle;
        if (!h || (!h->data && h->bufferLength))
            return WaveInvalidParam;
        if (h->flags & WaveHeaderInQueue)
            return WaveStillPlaying;
        h->flags |= WaveHeaderPrepared;
        return WaveNoError;
    }

    std::uint32_t unprepareHeader(WaveHandle handle, WaveHeader* h) override
    {
        if (!find(handle))
            return WaveInvalidHandle;
        if (!h)
            return WaveInvalidParam;
        if (h->flags & WaveHeaderInQueue)
            return WaveStillPlaying;
        h->flags &= ~WaveHeaderPrepared;
        return WaveNoError;
    }

    std::uint32_t write(WaveHandle handle, WaveHeader* h) override
    {
        auto s = find(handle);
        if (!s)
            return WaveInvalidHandle;
        if (!h)
            return WaveInvalidParam;
        return s->write(h);
    }

    std::uint32_t pause(WaveHandle handle) override { return call(handle, &OutStream::pause); }
    std::uint32_t restart(WaveHandle handle) override { return call(handle, &OutStream::restart); }
    std::uint32_t reset(WaveHandle handle) override { return call(handle, &OutStream::reset); }

    std::uint32_t getPosition(WaveHandle handle, WaveTime& time) override
    {
        auto s = find(handle);
        return s ? s->position(time) : WaveInvalidHandle;
    }

    std::uint32_t getVolume(WaveHandle handle, std::uint32_t& volume) override
    {
        auto s = find(handle);
        if (!s)
            return WaveInvalidHandle;
        volume = s->volume();
        return WaveNoError;
    }

    std::uint32_t setVolume(WaveHandle handle, std::uint32_t volume) override
    {
        auto s = find(handle);
        if (!s)
            return WaveInvalidHandle;
        s->setVolume(volume);
        return WaveNoError;
    }

    std::uint32_t getPitch(WaveHandle handle, std::uint32_t&) override { return unsupported(handle); }
    std::uint32_t setPitch(WaveHandle handle, std::uint32_t) override { return unsupported(handle); }
    std::uint32_t getPlaybackRate(WaveHandle handle, std::uint32_t&) override { return unsupported(handle); }
    std::uint32_t setPlaybackRate(WaveHandle handle, std::uint32_t) override { return unsupported(handle); }

    ~AlsaWaveOut() override
    {
        std::map<WaveHandle, std::shared_ptr<OutStream>> streams;
        {
            std::lock_guard lock(m_mutex);
            streams.swap(m_streams);
        }
    }

private:
    std::shared_ptr<OutStream> find(WaveHandle handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_streams.find(handle);
        return it == m_streams.end() ? nullptr : it->second;
    }

    std::uint32_t call(WaveHandle handle, std::uint32_t (OutStream::*fn)())
    {
        auto s = find(handle);
        return s ? ((*s).*fn)() : WaveInvalidHandle;
    }

    std::uint32_t unsupported(WaveHandle handle) { return find(handle) ? WaveNotSupported : WaveInvalidHandle; }

    std::mutex m_mutex;
    std::map<WaveHandle, std::shared_ptr<OutStream>> m_streams;
    WaveHandle m_next = 1;
};

} // namespace
} // namespace platform::wave

namespace platform {
std::shared_ptr<WaveOutDevice> makeAlsaWaveOutDevice()
{
    return std::make_shared<wave::AlsaWaveOut>();
}
} // namespace platform
