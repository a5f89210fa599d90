/*
 * Keeps the flag lifecycle of a wave header: prepareWaveHeader marks it prepared,
 * enqueueWaveHeader puts it in the queue, and markWaveHeaderDone takes it out as done. Prepare and
 * unprepare are refused while a stream still holds the header.
 */
#include "platform/wave_device.h"

namespace platform {

std::uint32_t prepareWaveHeader(WaveHeader* h)
{
    // A null data pointer is accepted only for a zero-length buffer.
    if (!h || (!h->data && h->bufferLength))
        return WaveInvalidParam;
    if (h->flags & WaveHeaderInQueue)
        return WaveStillPlaying;
    h->flags |= WaveHeaderPrepared;
    return WaveNoError;
}

std::uint32_t unprepareWaveHeader(WaveHeader* h)
{
    if (!h)
        return WaveInvalidParam;
    if (h->flags & WaveHeaderInQueue)
        return WaveStillPlaying;
    h->flags &= ~WaveHeaderPrepared;
    return WaveNoError;
}

std::uint32_t enqueueWaveHeader(WaveHeader* h)
{
    if (!h)
        return WaveInvalidParam;
    if (!(h->flags & WaveHeaderPrepared))
        return WaveUnprepared;
    if (h->flags & WaveHeaderInQueue)
        return WaveStillPlaying;
    // Clears any done flag left from an earlier pass, so done always refers to the current
    // queuing.
    h->flags = (h->flags & ~WaveHeaderDone) | WaveHeaderInQueue;
    return WaveNoError;
}

void markWaveHeaderDone(WaveHeader* h)
{
    h->flags = (h->flags & ~WaveHeaderInQueue) | WaveHeaderDone;
}

} // namespace platform
