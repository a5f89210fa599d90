#include "platform/wave/alsa_stream.h"

#include "platform/clock.h"

#include <alsa/asoundlib.h>

#include <chrono>

namespace platform::wave {

PcmStream::PcmStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback,
                     WaveMessage doneMessage)
    : m_pcm(pcm), m_format(format), m_callback(callback), m_doneMessage(doneMessage)
{
}

PcmStream::~PcmStream()
{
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
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void PcmStream::run()
{
    std::unique_lock lock(m_mutex);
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

void PcmStream::finishLocked(WaveHeader* header)
{
    markWaveHeaderDone(header);
    m_callback->post(m_doneMessage, header);
}

std::uint64_t PcmStream::now()
{
    return SystemClock::instance().nowMs();
}

} // namespace platform::wave
