#pragma once
// Faults of the sound hardware under the ALSA wave devices, for tests of the real device code
// path. A test binary that links quorvale_pcm_faults is linked with --wrap for snd_pcm_writei,
// snd_pcm_readi, snd_pcm_resume, snd_pcm_prepare and snd_pcm_recover: every call our code makes
// goes through the wrappers here and on to alsa-lib, unless a fault is set for the PCM's
// direction:
//  - Suspended: a suspend that never lifts. Reads and writes fail with -ESTRPIPE, resume
//    answers -EAGAIN (still suspended) and prepare -ESTRPIPE; recover, which in alsa-lib
//    waits for the suspend to lift, waits while the fault lasts (20 s at most, then fails).
//  - Unplugged: the device is gone. Every one of these calls fails with -ENODEV.
// The fault holds for every PCM of that direction in the process until it is cleared.

namespace testsupport {

enum class PcmFault { None, Suspended, Unplugged };
enum class PcmDirection { Playback, Capture };

void setPcmFault(PcmDirection direction, PcmFault fault);
// Calls that met a fault since the last setPcmFault.
int pcmFaultHits();
// Recoveries that began to wait for a suspend to lift since the last setPcmFault.
int pcmSuspendWaits();

// Clears both directions' faults when it goes.
class PcmFaultScope {
public:
    PcmFaultScope() = default;
    ~PcmFaultScope();
    PcmFaultScope(const PcmFaultScope&) = delete;
    PcmFaultScope& operator=(const PcmFaultScope&) = delete;
};

} // namespace testsupport
