#include "support/pcm_faults/pcm_faults.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace testsupport {

namespace {

std::atomic<PcmFault> g_playback{PcmFault::None};
std::atomic<PcmFault> g_capture{PcmFault::None};
std::atomic<int> g_hits{0};
std::atomic<int> g_waits{0};

// How long a recovery waits for a suspend to lift at most.
constexpr int SuspendWaitMs = 20000;

PcmFault faultOf(snd_pcm_t* pcm)
{
    return snd_pcm_stream(pcm) == SND_PCM_STREAM_PLAYBACK ? g_playback.load() : g_capture.load();
}

// The error a call meets under the PCM's fault (0: none); suspended is what a read or write
// meets, and while suspended resume and prepare answer suspendedAnswer.
int faultError(snd_pcm_t* pcm, int suspendedAnswer)
{
    switch (faultOf(pcm)) {
    case PcmFault::None:
        return 0;
    case PcmFault::Suspended:
        ++g_hits;
        return suspendedAnswer;
    case PcmFault::Unplugged:
        ++g_hits;
        return -ENODEV;
    }
    return 0;
}

} // namespace

void setPcmFault(PcmDirection direction, PcmFault fault)
{
    g_hits = 0;
    g_waits = 0;
    (direction == PcmDirection::Playback ? g_playback : g_capture) = fault;
}

int pcmFaultHits()
{
    return g_hits;
}

int pcmSuspendWaits()
{
    return g_waits;
}

PcmFaultScope::~PcmFaultScope()
{
    g_playback = PcmFault::None;
    g_capture = PcmFault::None;
}

} // namespace testsupport

// The wrappers the linker puts in place of alsa-lib's functions (--wrap); __real_ names reach
// alsa-lib itself.
extern "C" {
snd_pcm_sframes_t __real_snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size);
snd_pcm_sframes_t __real_snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size);
int __real_snd_pcm_resume(snd_pcm_t* pcm);
int __real_snd_pcm_prepare(snd_pcm_t* pcm);
int __real_snd_pcm_recover(snd_pcm_t* pcm, int err, int silent);

snd_pcm_sframes_t __wrap_snd_pcm_writei(snd_pcm_t* pcm, const void* buffer, snd_pcm_uframes_t size)
{
    if (const int error = testsupport::faultError(pcm, -ESTRPIPE))
        return error;
    return __real_snd_pcm_writei(pcm, buffer, size);
}

snd_pcm_sframes_t __wrap_snd_pcm_readi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t size)
{
    if (const int error = testsupport::faultError(pcm, -ESTRPIPE))
        return error;
    return __real_snd_pcm_readi(pcm, buffer, size);
}

int __wrap_snd_pcm_resume(snd_pcm_t* pcm)
{
    if (const int error = testsupport::faultError(pcm, -EAGAIN))
        return error;
    return __real_snd_pcm_resume(pcm);
}

int __wrap_snd_pcm_prepare(snd_pcm_t* pcm)
{
    if (const int error = testsupport::faultError(pcm, -ESTRPIPE))
        return error;
    return __real_snd_pcm_prepare(pcm);
}

// alsa-lib's recovery of a suspend waits until the suspend lifts (it asks resume again and
// again); here it waits while the fault lasts, at most SuspendWaitMs, and then fails.
int __wrap_snd_pcm_recover(snd_pcm_t* pcm, int err, int silent)
{
    using testsupport::PcmFault;
    if (testsupport::faultOf(pcm) == PcmFault::Unplugged)
        return testsupport::faultError(pcm, -ENODEV);
    if (err == -ESTRPIPE && testsupport::faultOf(pcm) == PcmFault::Suspended) {
        ++testsupport::g_waits;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::SuspendWaitMs);
        while (testsupport::faultError(pcm, -EAGAIN) == -EAGAIN) {
            if (std::chrono::steady_clock::now() >= until)
                return -ESTRPIPE;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return __real_snd_pcm_recover(pcm, err, silent);
}
}
