// The wave-out device over ALSA: one worker thread per open device writes the queued buffers
// to the PCM and posts each one back once the clock says it has played. A loop runs from the
// buffer marked begin-loop (whose loop count applies) to the one marked end-loop, one buffer or
// several; its buffers come back when the last pass has played them.

#include "platform/wave/alsa_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <vector>

namespace platform::wave {
namespace {

class OutStream final : public PcmStream {
public:
    OutStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback,
              std::uint64_t bufferFrames, bool canPause)
        : PcmStream(pcm, format, callback, WomDone), m_pacer(format.samplesPerSec),
          m_lead(std::max<std::uint64_t>(bufferFrames, format.samplesPerSec / 20)),
          m_canPause(canPause)
    {
        startWorker();
    }

    ~OutStream() override { stopWorker(); }

    std::uint32_t queue(WaveHeader* h) override
    {
        std::lock_guard lock(m_mutex);
        if (const std::uint32_t r = enqueueWaveHeader(h))
            return r;
        const std::uint64_t frames = h->bufferLength / m_format.blockAlign;
        if (m_groups.empty() || m_groups.back().closed) {
            Group g;
            g.start = m_groups.empty() ? m_groupsEnd : m_groups.back().end();
            if (h->flags & WaveHeaderBeginLoop) {
                g.loops = std::max<std::uint32_t>(h->loops, 1);
                g.closed = (h->flags & WaveHeaderEndLoop) != 0;
            }
            m_groups.push_back(g);
        } else if (h->flags & WaveHeaderEndLoop) {
            m_groups.back().closed = true; // the open loop ends with this buffer
        }
        Group& g = m_groups.back();
        g.passFrames += frames;
        g.headers.push_back({h, g.passFrames, frames});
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

    std::uint32_t reset() override
    {
        std::lock_guard lock(m_mutex);
        snd_pcm_drop(m_pcm);
        snd_pcm_prepare(m_pcm);
        m_trouble.clear();
        m_devicePaused = false;
        m_paused = false;
        for (Group& g : m_groups)
            for (std::size_t i = g.finished; i < g.headers.size(); ++i)
                finishLocked(g.headers[i].header);
        m_groups.clear();
        m_groupsEnd = 0;
        m_writtenFrames = 0;
        m_pacer = StreamPacer(m_format.samplesPerSec);
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t volume() const { return m_volume.load(); }
    void setVolume(std::uint32_t v) { m_volume = v; }

private:
    struct Entry {
        WaveHeader* header;
        std::uint64_t passEnd; // frame within one pass at which this buffer ends
        std::uint64_t frames;
    };
    // Buffers played in turn, `loops` times over; a plain buffer is a group of its own played
    // once. Only the last group can be open (its end-loop buffer has not come yet); an open
    // group plays its first pass and then waits.
    struct Group {
        std::vector<Entry> headers;
        std::uint64_t start = 0; // stream frame where the group begins
        std::uint64_t passFrames = 0;
        std::uint32_t loops = 1;
        bool closed = true;
        std::size_t finished = 0; // headers already posted back
        std::uint64_t frames() const { return closed ? passFrames * loops : passFrames; }
        std::uint64_t end() const { return start + frames(); }
        // The stream frame at which header i has played its last pass.
        std::uint64_t doneFrame(std::size_t i) const
        {
            return start + passFrames * (loops - 1) + headers[i].passEnd;
        }
    };

    std::uint64_t playedLocked(std::uint64_t nowMs) const
    {
        return std::min(m_pacer.frames(nowMs), m_writtenFrames);
    }

    std::uint64_t positionLocked() override { return playedLocked(now()); }
    bool queuedLocked() const override { return !m_groups.empty(); }

    // Copies frames of a buffer, from a frame on, into the scratch block with the volume applied.
    std::size_t fillScratch(const Entry& e, std::uint64_t from, std::uint64_t frames)
    {
        const std::uint32_t align = m_format.blockAlign;
        m_scratch.resize(frames * align);
        const std::uint32_t vol = m_volume.load();
        const std::uint32_t gain[2] = {vol & 0xFFFF, vol >> 16};
        for (std::uint64_t i = 0; i < frames; ++i) {
            const std::uint64_t src = (from + i) * align;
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
        while (!m_groups.empty()) {
            const std::uint64_t played = playedLocked(nowMs);
            if (m_writtenFrames - played >= m_lead)
                return;
            // The group being written: the first one whose end lies beyond what was written.
            auto g = std::find_if(m_groups.begin(), m_groups.end(),
                                  [&](const Group& x) { return x.end() > m_writtenFrames; });
            if (g == m_groups.end())
                return;
            const std::uint64_t inPass = (m_writtenFrames - g->start) % g->passFrames;
            auto e = std::find_if(g->headers.begin(), g->headers.end(),
                                  [&](const Entry& x) { return x.passEnd > inPass; });
            const std::uint64_t from = inPass - (e->passEnd - e->frames);
            std::uint64_t count = std::min<std::uint64_t>(e->passEnd - inPass,
                                                          m_lead - (m_writtenFrames - played));
            count = std::min<std::uint64_t>(count, 4096);
            fillScratch(*e, from, count);
            snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, m_scratch.data(), count);
            if (n < 0 && troubleLocked(n, nowMs) == PcmTrouble::Action::Retry)
                n = snd_pcm_writei(m_pcm, m_scratch.data(), count);
            if (n <= 0)
                return; // the device is full (or in trouble): try again later
            m_trouble.ok();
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
        while (!m_groups.empty()) {
            Group& g = m_groups.front();
            if (!g.closed)
                return;
            while (g.finished < g.headers.size() && g.doneFrame(g.finished) <= played)
                finishLocked(g.headers[g.finished++].header);
            if (g.finished < g.headers.size())
                return;
            m_groupsEnd = g.end();
            m_groups.pop_front();
        }
    }

    std::uint64_t serviceLocked(std::uint64_t t) override
    {
        if (m_paused || m_groups.empty() || m_trouble.failed())
            return 1000;
        completeSome(t);
        writeSome(t);
        completeSome(t);
        if (m_groups.empty())
            return 1000;
        const Group& g = m_groups.front();
        const std::uint64_t next =
            g.closed && g.finished < g.headers.size() ? g.doneFrame(g.finished) : g.end();
        return std::clamp<std::uint64_t>(m_pacer.msUntil(t, next), 1, 10);
    }

    std::deque<Group> m_groups;
    std::uint64_t m_groupsEnd = 0; // where the next group starts when none is queued
    std::vector<char> m_scratch;
    StreamPacer m_pacer;
    std::uint64_t m_lead;
    std::uint64_t m_writtenFrames = 0;
    std::atomic<std::uint32_t> m_volume{0xFFFFFFFF};
    bool m_canPause;
    bool m_paused = false;
    bool m_devicePaused = false;
};

class AlsaWaveOut final : public AlsaWaveDevice<WaveOutDevice, OutStream> {
public:
    std::uint32_t write(WaveHandle handle, WaveHeader* h) override { return queue(handle, h); }
    std::uint32_t pause(WaveHandle handle) override { return call(handle, &OutStream::pause); }
    std::uint32_t restart(WaveHandle handle) override { return call(handle, &OutStream::restart); }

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

private:
    std::uint32_t unsupported(WaveHandle handle) { return find(handle) ? WaveNotSupported : WaveInvalidHandle; }
};

} // namespace
} // namespace platform::wave

namespace platform {
std::shared_ptr<WaveOutDevice> makeAlsaWaveOutDevice()
{
    return std::make_shared<wave::AlsaWaveOut>();
}
} // namespace platform
