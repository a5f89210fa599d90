// The wave-in device over ALSA: one worker thread per open device reads from the PCM into the
// head buffer at the pace of the clock and posts each buffer back when it is full.

#include "platform/wave/alsa_stream.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace platform::wave {
namespace {

// The queued headers fill in order at the head; m_captured counts every frame taken from the
// device, including frames discarded when no buffer is queued, and the pacer says how many should
// have arrived by now.
class InStream final : public PcmStream {
public:
    // Capture neither pauses nor keeps a lead: the buffer size and pause ability do not matter.
    InStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback, std::uint64_t, bool)
        : PcmStream(pcm, format, callback, WimData), m_pacer(format.samplesPerSec)
    {
        startWorker();
    }

    ~InStream() override { stopWorker(); }

    std::uint32_t queue(WaveHeader* h) override
    {
        std::lock_guard lock(m_mutex);
        // Refuses unprepared or already queued headers, and marks the header as in the queue.
        if (const std::uint32_t r = enqueueWaveHeader(h))
            return r;
        h->bytesRecorded = 0;
        m_queue.push_back(h);
        // Wakes the worker so the new buffer is served now rather than after its current sleep.
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t start()
    {
        std::lock_guard lock(m_mutex);
        if (!m_pacer.running()) {
            snd_pcm_prepare(m_pcm);
            snd_pcm_start(m_pcm);
            // Anchored at the frames already captured, so frames(now) minus m_captured is what
            // arrived since this start.
            m_pacer.run(now(), m_captured);
        }
        m_wake.notify_all();
        return WaveNoError;
    }

    std::uint32_t stop()
    {
        std::lock_guard lock(m_mutex);
        haltLocked();
        // Only a partly filled head buffer comes back; empty buffers stay queued for the next
        // start.
        if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0) {
            finishLocked(m_queue.front());
            m_queue.pop_front();
        }
        return WaveNoError;
    }

    std::uint32_t reset() override
    {
        std::lock_guard lock(m_mutex);
        haltLocked();
        // A failed stream can capture again after a reset.
        m_trouble.clear();
        for (WaveHeader* h : m_queue)
            finishLocked(h);
        m_queue.clear();
        m_captured = 0;
        // A fresh pacer is not running, so start() is needed before anything is captured again.
        m_pacer = StreamPacer(m_format.samplesPerSec);
        return WaveNoError;
    }

private:
    std::uint64_t positionLocked() override { return m_captured; }
    bool queuedLocked() const override { return !m_queue.empty(); }

    void haltLocked()
    {
        if (m_pacer.running()) {
            // Held at m_captured, so the position stays where capture stopped.
            m_pacer.hold(m_captured);
            snd_pcm_drop(m_pcm);
        }
    }

    // Reads up to `frames` frames into dest, which is first filled with silence; returns the
    // frames the device delivered.
    std::uint64_t readInto(char* dest, std::uint64_t frames, std::uint64_t nowMs)
    {
        // Whatever the device does not write stays silence rather than old bytes.
        fillFormatSilence(dest, frames * m_format.blockAlign, m_format);
        snd_pcm_sframes_t n = snd_pcm_readi(m_pcm, dest, frames);
        // After a recovery the PCM is started again before the single retry.
        if (n < 0 && troubleLocked(n, nowMs) == PcmTrouble::Action::Retry) {
            snd_pcm_start(m_pcm);
            n = snd_pcm_readi(m_pcm, dest, frames);
        }
        if (n > 0)
            m_trouble.ok();
        // Errors, including Later and Failed results, count as zero frames delivered.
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
            // At most 4096 frames per read; the loop goes round again for the rest.
            std::uint64_t want = std::min<std::uint64_t>(due - m_captured, 4096);
            std::uint64_t got = 0;
            if (m_queue.empty()) {
                m_scratch.resize(want * align);
                // Frames are still read and counted in m_captured, keeping the device and the
                // clock in step.
                got = readInto(m_scratch.data(), want, nowMs); // nowhere to put it: lost
            } else {
                WaveHeader* h = m_queue.front();
                // Room in whole frames: e.g. bufferLength 1000, blockAlign 4, bytesRecorded 992
                // gives 2.
                const std::uint64_t room = (h->bufferLength - h->bytesRecorded) / align;
                want = std::min(want, room);
                got = want ? readInto(h->data + h->bytesRecorded, want, nowMs) : 0;
                h->bytesRecorded += static_cast<std::uint32_t>(got * align);
                // A buffer is posted back once less than one frame of room is left.
                if ((h->bufferLength - h->bytesRecorded) / align == 0) {
                    finishLocked(h);
                    m_queue.pop_front();
                }
            }
            // A short read ends the turn; the pacer keeps counting, so the next turn asks for the
            // rest.
            if (got == 0 && want != 0)
                return; // the device has nothing yet
            m_captured += got;
        }
    }

    std::uint64_t serviceLocked(std::uint64_t t) override
    {
        // Stopped or failed streams sleep a second; start() and queue() notify to wake them
        // sooner.
        if (!m_pacer.running() || m_trouble.failed())
            return 1000;
        captureSome(t);
        std::uint64_t until = 10;
        if (!m_queue.empty()) {
            const WaveHeader* h = m_queue.front();
            const std::uint64_t room = (h->bufferLength - h->bytesRecorded) / m_format.blockAlign;
            // Sleeps until the head buffer should be full: e.g. 441 frames of room at 44100 Hz
            // gives 10 ms, then clamped to 1 to 10 ms.
            until = m_pacer.msUntil(t, m_captured + room);
        }
        return std::clamp<std::uint64_t>(until, 1, 10);
    }

    std::deque<WaveHeader*> m_queue;
    std::vector<char> m_scratch;
    StreamPacer m_pacer;
    std::uint64_t m_captured = 0;
};

// Maps the wave-in calls onto the InStream found by handle; opening, closing and headers come from
// AlsaWaveDevice.
class AlsaWaveIn final : public AlsaWaveDevice<WaveInDevice, InStream> {
public:
    std::uint32_t addBuffer(WaveHandle handle, WaveHeader* h) override { return queue(handle, h); }
    std::uint32_t start(WaveHandle handle) override { return call(handle, &InStream::start); }
    std::uint32_t stop(WaveHandle handle) override { return call(handle, &InStream::stop); }
};

} // namespace
} // namespace platform::wave

namespace platform {
std::shared_ptr<WaveInDevice> makeAlsaWaveInDevice()
{
    return std::make_shared<wave::AlsaWaveIn>();
}
} // namespace platform
