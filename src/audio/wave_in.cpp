#include "audio/wave_in.h"

#include <algorithm>
#include <cstdlib>

using platform::WaveHeader;
using platform::WaveInDevice;

TWaveIn::TWaveIn(QObject* owner, std::shared_ptr<WaveInDevice> device)
    : WaveDeviceIO(owner, device ? std::move(device) : platform::makeAlsaWaveInDevice())
{
}

TWaveIn::~TWaveIn()
{
    Shutdown();
}

std::uint32_t TWaveIn::GetPosition()
{
    return devicePosition().value_or(0);
}

void TWaveIn::GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt)
{
    namedFormatRecord(m_pcmFormat, OnFormat, format, FreeIt);
}

bool TWaveIn::CloseDevice()
{
    return closeStream(false); // unlike the output side, device errors are not passed on
}

bool TWaveIn::PauseDevice()
{
    return switchPause(true, &WaveInDevice::stop);
}

bool TWaveIn::ResumeDevice()
{
    return switchPause(false, &WaveInDevice::start);
}

void TWaveIn::HandleWimOpen()
{
    DeviceOpened();
    if (!IsDeviceOpen() || closing())
        return; // closed before the open was reported, or stopped from OnActivate
    if (m_paused)
        return;
    m_paused = !Success(m_device->start(m_handle));
}

void TWaveIn::HandleWimClose()
{
    forgetHandle();
    DeviceClosed();
}

void TWaveIn::PrimeBuffers()
{
    while (m_buffers.size() < BufferCount() && IsDeviceOpen() && !closing()) {
        WaveHeader* header = nullptr;
        if (!ReallocateBuffer(header, CalcBufferSize(), nullptr))
            break;
        if (!AddBuffer(header)) {
            ReallocateBuffer(header, 0, nullptr);
            break;
        }
    }
}

bool TWaveIn::AddBuffer(WaveHeader* header)
{
    return queueHeader(header, [&] { return m_device->addBuffer(m_handle, header); });
}

void TWaveIn::DoDataReady(void*, std::uint32_t, bool&) {}

void TWaveIn::HandleWimData(WaveHeader* header)
{
    if (!header)
        return;
    const bool unprepared = !IsDeviceOpen() || Success(m_device->unprepareHeader(m_handle, header));
    if (unprepared && header->bytesRecorded > 0 && header->data) {
        bool FreeIt = true;
        const std::uint32_t bytes = std::min(header->bytesRecorded, header->bufferLength);
        // While the owner has the block it does not go with the header: a handler that
        // destroys the recorder, and with it every header, may still keep the block.
        char* const block = header->data;
        const bool owned = OwnsBlock(header);
        header->user = 0;
        try {
            DoLevel(block, bytes);
            DoDataReady(block, bytes, FreeIt);
        } catch (const Destroyed&) {
            if (owned && FreeIt)
                std::free(block);
            throw;
        } catch (...) {
            if (owned && FreeIt)
                SetOwned(header);
            freeHeader(header); // recording goes on with the other buffers
            if (closing() && m_buffers.empty())
                closeDeviceOnce();
            throw;
        }
        if (owned && FreeIt)
            SetOwned(header); // else the handler owns the block now
    }
    bool requeued = false;
    if (!closing() && m_buffers.size() <= BufferCount() && IsDeviceOpen()) {
        if (ReallocateBuffer(header, CalcBufferSize(), nullptr))
            requeued = AddBuffer(header);
    }
    if (!requeued)
        freeHeader(header);
    if (closing() && m_buffers.empty())
        closeDeviceOnce();
}
