// The wave-in device over ALSA: one worker thread per open device reads from the PCM into the
// head buffer at the pace of the clock and posts each buffer back when it is full.

#include "platform/clock.h"
#include "platform/wave/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::wave {
namespace {

class InStream {
public:
    InStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback)
        : m_pcm(pcm), m_format(format), m_callback(callback), m_pacer(format.samplesPerSec)
    {
        m_worker = std::thread([this] { run(); });
    }

    ~InStream()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_worker.join();
        snd_pcm_close(m_pcm);
    }

    std::uint32_t addBuffer(WaveHeader* h)
    {
        std::lock_guard lock(m_mutex);
        if (!(h->flags & WaveHeaderPrepared))
            return WaveUnprepared;
        if (h->flags & WaveHeaderInQueue)
            return WaveStillPlaying;
        h->flags = (h->flags & ~WaveHeaderDone) | WaveHeaderInQueue;
        h->bytesRecorded = 0;
        m_queue.push_back(h);
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t start()
    {
        std::lock_guard lock(m_mutex);
        if (!m_pacer.running()) {
            snd_pcm_prepare(m_pcm);
            snd_pcm_start(m_pcm);
            m_pacer.run(now(), m_captured);
        }
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t stop()
    {
        std::lock_guard lock(m_mutex);
        haltLocked();
        if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0) {
            finishLocked(m_queue.front());
            m_queue.pop_front();
        }
        return WaveNoError;
    }

    std::uint32_t reset()
    {
        std::lock_guard lock(m_mutex);
        haltLocked();
        for (WaveHeader* h : m_queue)
            finishLocked(h);
        m_queue.clear();
        m_captured = 0;
        m_pacer = StreamPacer(m_format.samplesPerSec);
        return WaveNoError;
    }

    bool busy()
    {
        std::lock_guard lock(m_mutex);
        return !m_queue.empty();
    }

    void postClose()
    {
        std::lock_guard lock(m_mutex);
        m_callback->post(WimClose, nullptr);
    }

    std::uint32_t position(WaveTime& time)
    {
        std::lock_guard lock(m_mutex);
        const std::uint64_t frames = m_captured;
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

private:
    static std::uint64_t now() { return SystemClock::instance().nowMs(); }

    void haltLocked()
    {
        if (m_pacer.running()) {
            m_pacer.hold(m_captured);
            snd_pcm_drop(m_pcm);
        }
    }

    void finishLocked(WaveHeader* h)
    {
        h->flags = (h->flags & ~WaveHeaderInQueue) | WaveHeaderDone;
        m_callback->post(WimData, h);
    }

    // Reads up to `frames` frames into dest, which is first filled with silence; returns the
    // frames the device delivered.
    std::uint64_t readInto(char* dest, std::uint64_t frames)
    {
        fillFormatSilence(dest, frames * m_format.blockAlign, m_format);
        snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, dest, frames);
        if (n == -EPIPE || n == -ESTRPIPE) {
            snd_pcm_recover(m_pcm, static_cast<int>(n), 1);
            snd_pcm_start(m_pcm);
            n = snd_pcm_readi(m_pcm, dest, frames);
        }
        return n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }

    // Moves what the clock says has arrived into the queued buffers.
    void captureSome(std::uint64_t nowMs)
    {
        const std::uint32_t align = m_format.blockAlign;
        while (m_pacer.running()) {
            const std::uint64_t due = m_pacer.frames(nowMs);
            if (due <= m_captured)
                return;
            std::uint64_t want = std::min<std::uint64_t>(due - m_captured, 4096);
            std::uint64_t got = 0;
            if (m_queue.empty()) {
                m_scratch.resize(want * align);
                got = readInto(m_scratch.data(), want); // nowhere to put it: lost
            } else {
                WaveHeader* h = m_queue.front();
                const std::uint64_t room = (h->bufferLength - h->bytesRecorded) / align;
                want = std::min(want, room);
                got = want ? readInto(h->data + h->bytesRecorded, want) : 0;
                h->bytesRecorded += static_cast<std::uint32_t>(got * align);
                if ((h->bufferLength - h->bytesRecorded) / align == 0) {
                    finishLocked(h);
                    m_queue.pop_front();
                }
            }
            if (got == 0 && want != 0)
                return; // the device has nothing yet
            m_captured += got;
        }
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop) {
            std::chrono::milliseconds wait(1000);
            if (m_pacer.running()) {
                const std::uint64_t t = now();
                captureSome(t);
                std::uint64_t until = 10;
                if (!m_queue.empty()) {
                    const WaveHeader* h = m_queue.front();
                    const std::uint64_t room = (h->bufferLength - h->bytesRecorded) / m_format.blockAlign;
                    until = m_pacer.msUntil(t, m_captured + room);
                }
                wait = std::chrono::milliseconds(std::clamp<std::uint64_t>(until, 1, 10));
            }
            m_wake.wait_for(lock, wait);
        }
    }

    snd_pcm_t* m_pcm;
    WaveFormatEx m_format;
    WaveCallback* m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<WaveHeader*> m_queue;
    std::vector<char> m_scratch;
    StreamPacer m_pacer;
    std::uint64_t m_captured = 0;
    bool m_stop = false;
    std::thread m_worker;
};

class AlsaWaveIn final : public WaveInDevice {
public:
    std::uint32_t getNumDevs() override { return alsaNumDevs(); }
    std::uint32_t getDevCaps(int deviceId, WaveCaps& caps) override
    {
        return alsaDevCaps(deviceId, false, caps);
    }

    std::uint32_t open(WaveHandle* handle, int deviceId, const WaveFormatEx& format,
                       WaveCallback* callback, std::uint32_t flags) override
    {
        if (flags & WaveFormatQuery)
            return openAlsaPcm(deviceId, false, format, nullptr, nullptr, nullptr);
        if (!handle || !callback)
            return WaveInvalidParam;
        snd_pcm_t* pcm = nullptr;
        if (const std::uint32_t r = openAlsaPcm(deviceId, false, format, &pcm, nullptr, nullptr))
            return r;
        std::lock_guard lock(m_mutex);
        const WaveHandle h = m_next++;
        m_streams.emplace(h, std::make_shared<InStream>(pcm, format, callback));
        callback->post(WimOpen, nullptr);
        *handle = h;
        return WaveNoError;
    }

    std::uint32_t close(WaveHandle handle) override
    {
        std::shared_ptr<InStream> stream;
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
        stream.reset();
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

    std::uint32_t addBuffer(WaveHandle handle, WaveHeader* h) override
    {
        auto s = find(handle);
        if (!s)
            return WaveInvalidHandle;
        if (!h)
            return WaveInvalidParam;
        return s->addBuffer(h);
    }

    std::uint32_t start(WaveHandle handle) override { return call(handle, &InStream::start); }
    std::uint32_t stop(WaveHandle handle) override { return call(handle, &InStream::stop); }
    std::uint32_t reset(WaveHandle handle) override { return call(handle, &InStream::reset); }

    std::uint32_t getPosition(WaveHandle handle, WaveTime& time) override
    {
        auto s = find(handle);
        return s ? s->position(time) : WaveInvalidHandle;
    }

    ~AlsaWaveIn() override
    {
        std::map<WaveHandle, std::shared_ptr<InStream>> streams;
        {
            std::lock_guard lock(m_mutex);
            streams.swap(m_streams);
        }
    }

private:
    std::shared_ptr<InStream> find(WaveHandle handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_streams.find(handle);
        return it == m_streams.end() ? nullptr : it->second;
    }

    std::uint32_t call(WaveHandle handle, std::uint32_t (InStream::*fn)())
    {
        auto s = find(handle);
        return s ? ((*s).*fn)() : WaveInvalidHandle;
    }

    std::mutex m_mutex;
    std::map<WaveHandle, std::shared_ptr<InStream>> m_streams;
    WaveHandle m_next = 1;
};

} // namespace
} // namespace platform::wave

namespace platform {
std::shared_ptr<WaveInDevice> makeAlsaWaveInDevice()
{
    return std::make_shared<wave::AlsaWaveIn>();
}
} // namespace platform
