#include "audio/wave_in.h"

#include <cstdlib>

using platform::WaveHeader;

TWaveIn::TWaveIn(QObject* owner, std::shared_ptr<platform::WaveInDevice> device)
    : TWaveIO(owner), m_device(device ? std::move(device) : platform::makeAlsaWaveInDevice())
{
}

TWaveIn::~TWaveIn()
{
    Shutdown();
}

std::uint32_t TWaveIn::GetNumDevs()
{
    return m_device->getNumDevs();
}

std::string TWaveIn::GetDeviceName()
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError ? caps.productName
                                                                           : std::string();
}

TPCMFormats TWaveIn::GetDeviceFormats()
{
    platform::WaveCaps caps;
    const bool ok = m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError;
    return PCMFormatsFromCaps(ok, caps.formats);
}

std::string TWaveIn::GetErrorText(std::uint32_t code)
{
    return m_device->getErrorText(code).substr(0, 256);
}

std::uint32_t TWaveIn::ValidateDeviceID(int id)
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(id, caps);
}

bool TWaveIn::IsFormatSupported(const TWaveFormatEx& format)
{
    return m_device->open(nullptr, m_deviceId, format, nullptr, platform::WaveFormatQuery) ==
           platform::WaveNoError;
}

bool TWaveIn::GetPaused()
{
    return m_paused;
}

std::uint32_t TWaveIn::GetPosition()
{
    auto lock = scopedLock();
    platform::WaveTime time;
    time.type = platform::TimeMs;
    if (IsDeviceOpen() && m_device->getPosition(m_handle, time) == platform::WaveNoError)
        return MMTimeToMS(time);
    return 0;
}

void TWaveIn::GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt)
{
    if (m_pcmFormat != nonePCM) {
        FreeIt = true;
        format = new TWaveFormatEx{};
        FillPCMFormat(*format, m_pcmFormat);
    } else if (OnFormat) {
        OnFormat(this, format, FreeIt);
    } else {
        format = nullptr;
    }
}

bool TWaveIn::OpenDevice()
{
    if (m_opening)
        return false;
    if (GetActive())
        throw EWaveInvalidOperation("Device is aleardy open");
    if (m_closing)
        WaitForClose();
    reapCallbacks();

    auto lock = scopedLock();
    m_opening = true;
    bool FreeIt = true;
    TWaveFormatEx* format = nullptr;
    struct Finally {
        TWaveFormatEx*& format;
        bool& FreeIt;
        std::atomic<bool>& opening;
        ~Finally()
        {
            if (FreeIt)
                delete format;
            opening = false;
        }
    } finally{format, FreeIt, m_opening};

    GetWaveFormat(format, FreeIt);
    if (!format) {
        Success(platform::WaveBadFormat); // nothing to open with
        return false;
    }
    if (!Success(m_device->open(nullptr, m_deviceId, *format, nullptr, platform::WaveFormatQuery)))
        return false;
    m_waveFormat = *format;
    m_waveFormat.extraSize = 0;
    CreateCallback();
    bool result = false;
    try {
        platform::WaveHandle handle = 0;
        m_closeIssued = false;
        result = Success(m_device->open(&handle, m_deviceId, *format, Callback(), 0));
        if (result)
            m_handle = handle;
        else
            DestroyCallback();
    } catch (...) {
        DestroyCallback();
        result = false;
    }
    return result;
}

bool TWaveIn::closeDeviceOnce()
{
    if (m_closeIssued || !m_handle)
        return true;
    const bool ok = Success(m_device->close(m_handle));
    if (ok)
        m_closeIssued = true;
    return ok;
}

bool TWaveIn::CloseDevice()
{
    if (m_closing)
        return false;
    if (m_opening)
        WaitForOpen();
    if (!GetActive())
        throw EWaveInvalidOperation("Device is aleardy close");
    auto lock = scopedLock();
    m_closing = true;
    try {
        if (!m_closeIssued && !Success(m_device->reset(m_handle))) {
            m_closing = false;
            return false;
        }
        if (m_buffers.empty())
            return closeDeviceOnce();
        return true;
    } catch (...) {
        m_closing = false; // unlike the output side, not passed on
        return false;
    }
}

bool TWaveIn::PauseDevice()
{
    if (m_paused)
        return false;
    auto lock = scopedLock();
    if (IsDeviceOpen() && !Success(m_device->stop(m_handle)))
        return false;
    m_paused = true;
    DoPause();
    return true;
}

bool TWaveIn::ResumeDevice()
{
    if (!m_paused)
        return false;
    auto lock = scopedLock();
    if (IsDeviceOpen() && !Success(m_device->start(m_handle)))
        return false;
    m_paused = false;
    DoResume();
    return true;
}

bool TWaveIn::IsDeviceOpen()
{
    return m_handle != 0 && !m_closeIssued;
}

void TWaveIn::HandleWimOpen()
{
    DeviceOpened();
    if (!IsDeviceOpen())
        return; // closed before the open was reported
    if (m_paused)
        return;
    m_paused = !Success(m_device->start(m_handle));
}

void TWaveIn::HandleWimClose()
{
    m_handle = 0;
    m_closeIssued = false;
    DeviceClosed();
}

void TWaveIn::PrimeBuffers()
{
    while (m_buffers.size() < BufferCount() && IsDeviceOpen() && !m_closing) {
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
    bool preparedHere = false;
    if (!(header->flags & platform::WaveHeaderPrepared)) {
        if (!Success(m_device->prepareHeader(m_handle, header)))
            return false;
        preparedHere = true;
    }
    const std::uint32_t result = m_device->addBuffer(m_handle, header);
    if (result == platform::WaveNoError)
        return true;
    if (preparedHere)
        m_device->unprepareHeader(m_handle, header);
    Success(result);
    return false;
}

void TWaveIn::DoDataReady(void*, std::uint32_t, bool&) {}

void TWaveIn::freeHeader(WaveHeader*& header)
{
    if (!header)
        return;
    if ((header->flags & platform::WaveHeaderPrepared) && IsDeviceOpen())
        m_device->unprepareHeader(m_handle, header);
    ReallocateBuffer(header, 0, nullptr);
}

void TWaveIn::HandleWimData(WaveHeader* header)
{
    if (!header)
        return;
    const bool unprepared = !IsDeviceOpen() || Success(m_device->unprepareHeader(m_handle, header));
    if (unprepared && header->bytesRecorded > 0 && header->data) {
        bool FreeIt = true;
        const std::uint32_t bytes = std::min(header->bytesRecorded, header->bufferLength);
        try {
            DoLevel(header->data, bytes);
            DoDataReady(header->data, bytes, FreeIt);
        } catch (...) {
            freeHeader(header); // recording goes on with the other buffers
            if (m_closing && m_buffers.empty())
                closeDeviceOnce();
            throw;
        }
        if (!FreeIt)
            header->user = 0; // the handler owns the block now
    }
    bool requeued = false;
    if (!m_closing && m_buffers.size() <= BufferCount() && IsDeviceOpen()) {
        if (ReallocateBuffer(header, CalcBufferSize(), nullptr))
            requeued = AddBuffer(header);
    }
    if (!requeued)
        freeHeader(header);
    if (m_closing && m_buffers.empty())
        closeDeviceOnce();
}

void TWaveIn::FlushDevice()
{
    auto lock = scopedLock();
    if (IsDeviceOpen())
        m_device->reset(m_handle);
}

void TWaveIn::AbandonDevice()
{
    auto lock = scopedLock();
    if (m_handle && !m_closeIssued) {
        m_device->reset(m_handle);
        for (WaveHeader* h : m_buffers)
            if (h->flags & platform::WaveHeaderPrepared)
                m_device->unprepareHeader(m_handle, h);
        if (m_device->close(m_handle) == platform::WaveNoError)
            m_closeIssued = true;
    }
}
