#pragma once
// What the ALSA wave devices share: device names and capabilities, opening a PCM for a wave
// format, and the pacing of a stream by a monotonic clock (the null and file PCMs take and give
// frames at once; the clock makes them run at the format's rate).

#include "platform/wave_device.h"

#include <cstdint>
#include <string>

typedef struct _snd_pcm snd_pcm_t;

namespace platform::wave {

// Installs a silent alsa-lib error handler (once per process).
void silenceAlsaErrors();

// PCM format, channels 1 or 2, bits 8 or 16, a rate, consistent block align and byte rate.
bool isPlayableFormat(const WaveFormatEx& format);

std::uint32_t alsaNumDevs();
std::uint32_t alsaDevCaps(int deviceId, bool output, WaveCaps& caps);

// Opens the PCM of a device ID for the format (non-blocking), parameters set. On success the
// PCM is returned in *pcm and its buffer size in *bufferFrames.
std::uint32_t openAlsaPcm(int deviceId, bool output, const WaveFormatEx& format, snd_pcm_t** pcm,
                          std::uint64_t* bufferFrames, bool* canPause);

// The frames a stream has moved by the clock: anchored at a frame count and a time, stopped
// while paused, never beyond a limit (the frames written, for output).
class StreamPacer {
public:
    explicit StreamPacer(std::uint32_t rate) : m_rate(rate ? rate : 1) {}
    std::uint64_t frames(std::uint64_t nowMs) const
    {
        if (!m_running)
            return m_anchorFrames;
        return m_anchorFrames + (nowMs - m_anchorMs) * m_rate / 1000;
    }
    // Starts (or restarts) counting from the given frame count now.
    void run(std::uint64_t nowMs, std::uint64_t fromFrames)
    {
        m_anchorMs = nowMs;
        m_anchorFrames = fromFrames;
        m_running = true;
    }
    void hold(std::uint64_t atFrames)
    {
        m_anchorFrames = atFrames;
        m_running = false;
    }
    bool running() const { return m_running; }
    // Milliseconds until the count reaches the given frame (0 when already there).
    std::uint64_t msUntil(std::uint64_t nowMs, std::uint64_t frame) const
    {
        const std::uint64_t have = frames(nowMs);
        if (have >= frame)
            return 0;
        return ((frame - have) * 1000 + m_rate - 1) / m_rate;
    }

private:
    std::uint32_t m_rate;
    std::uint64_t m_anchorMs = 0;
    std::uint64_t m_anchorFrames = 0;
    bool m_running = false;
};

// Fills bytes with the silence of the format (128 for 8-bit, 0 for 16-bit).
void fillFormatSilence(char* data, std::size_t size, const WaveFormatEx& format);

} // namespace platform::wave
