/*
 * Implements the shared stream of one open PCM: startWorker spawns a thread running run(), which
 * holds m_mutex and calls the derived serviceLocked() each turn, sleeping for the milliseconds it
 * returns or until m_wake is notified. stopWorker sets m_stop under the lock, wakes and joins the
 * thread; derived destructors call it before this destructor closes the PCM. PcmTrouble turns read
 * and write errors into Retry, Later or Failed, and troubleLocked wires it to the PCM and posts
 * WaveDeviceFailed.
 */
#include "platform/wave/alsa_stream.h"

#include "platform/clock.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>

namespace platform::wave {

PcmStream::PcmStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback,
                     WaveMessage doneMessage)
    : m_pcm(pcm), m_format(format), m_callback(callback), m_doneMessage(doneMessage)
{
}

PcmStream::~PcmStream()
{
    // Both derived destructors have already joined the worker, so no turn can touch the PCM after
    // it is closed.
    snd_pcm_close(m_pcm);
}

void PcmStream::startWorker()
{
    m_worker = std::thread([this] { run(); });
}

void PcmStream::stopWorker()
{
    {
        std::lock_guard lock(m_mutex);
        // run() checks m_stop only while holding the mutex, so setting it under the lock means the
        // worker cannot miss it between its check and its wait.
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PcmStream::run()
{
    std::unique_lock lock(m_mutex);
    // wait_for releases the mutex while sleeping, so queue, start and reset calls can take it; any
    // wake simply runs another turn.
    while (!m_stop)
        m_wake.wait_for(lock, std::chrono::milliseconds(serviceLocked(now())));
}

bool PcmStream::busy()
{
    std::lock_guard lock(m_mutex);
    return queuedLocked();
}

void PcmStream::postClose(WaveMessage message)
{
    std::lock_guard lock(m_mutex);
    m_callback->post(message, nullptr);
}

std::uint32_t PcmStream::position(WaveTime& time)
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t frames = positionLocked();
    switch (time.type) {
    case TimeMs:
        // Frames over the rate: e.g. 22050 frames at 44100 Hz gives 500 ms.
        time.ms = static_cast<std::uint32_t>(frames * 1000 / m_format.samplesPerSec);
        break;
    case TimeSamples:
        time.sample = static_cast<std::uint32_t>(frames);
        break;
    default:
        // Any other requested type is answered in bytes, and the type is rewritten so the caller
        // can see which unit it got.
        time.type = TimeBytes;
        time.bytes = static_cast<std::uint32_t>(frames * m_format.blockAlign);
        break;
    }
    return WaveNoError;
}

void PcmStream::finishLocked(WaveHeader* header)
{
    markWaveHeaderDone(header);
    m_callback->post(m_doneMessage, header);
}

PcmTrouble::Action PcmTrouble::handle(long error, std::uint64_t nowMs, const std::function<int()>& resume,
                                      const std::function<int()>& prepare)
{
    // Failed sticks until clear(); every later error reports it again without touching the PCM.
    if (m_failed)
        return Action::Failed;
    if (error == -EAGAIN)
        return Action::Later; // full or empty for now: no trouble
    if (error == -ENODEV || error == -EBADFD || error == -ENXIO) {
        m_failed = true; // unplugged: it will not come back
        return Action::Failed;
    }
    // The timer starts at the first error after a success, since ok() clears m_troubled; e.g.
    // first error at 5000 ms, another at 6000 ms gives Failed because 1000 reaches GiveUpMs.
    if (!m_troubled) {
        m_troubled = true;
        m_since = nowMs;
    } else if (nowMs - m_since >= GiveUpMs) {
        m_failed = true;
        return Action::Failed;
    }
    if (error == -ESTRPIPE) {
        const int r = resume();
        if (r == -EAGAIN)
            return Action::Later; // still suspended
        if (r == 0)
            return Action::Retry;
        // resume failed with another error: fall back to prepare.
        return prepare() == 0 ? Action::Retry : Action::Later;
    }
    if (error == -EPIPE)
        return prepare() == 0 ? Action::Retry : Action::Later;
    return Action::Later;
}

PcmTrouble::Action PcmStream::troubleLocked(long error, std::uint64_t nowMs)
{
    // Comparing before and after posts WaveDeviceFailed only on the change to failed, not on every
    // later error.
    const bool before = m_trouble.failed();
    const PcmTrouble::Action action = m_trouble.handle(
        error, nowMs, [this] { return snd_pcm_resume(m_pcm); }, [this] { return snd_pcm_prepare(m_pcm); });
    if (!before && m_trouble.failed())
        m_callback->post(WaveDeviceFailed, nullptr);
    return action;
}

std::uint64_t PcmStream::now()
{
    return SystemClock::instance().nowMs();
}

} // namespace platform::wave
