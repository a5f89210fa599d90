#include "audio/wave_device_io.h"

namespace audio {

using platform::WaveHeader;

template <class Device>
WaveDeviceIO<Device>::WaveDeviceIO(QObject* owner, std::shared_ptr<Device> device)
    : TWaveIO(owner), m_device(std::move(device))
{
}

template <class Device>
std::uint32_t WaveDeviceIO<Device>::GetNumDevs()
{
    return m_device->getNumDevs();
}

template <class Device>
std::string WaveDeviceIO<Device>::GetDeviceName()
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError ? caps.productName
                                                                           : std::string();
}

template <class Device>
TPCMFormats WaveDeviceIO<Device>::GetDeviceFormats()
{
    platform::WaveCaps caps;
    const bool ok = m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError;
    return PCMFormatsFromCaps(ok, caps.formats);
}

template <class Device>
std::string WaveDeviceIO<Device>::GetErrorText(std::uint32_t code)
{
    return m_device->getErrorText(code).substr(0, 256);
}

template <class Device>
std::uint32_t WaveDeviceIO<Device>::ValidateDeviceID(int id)
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(id, caps);
}

template <class Device>
bool WaveDeviceIO<Device>::IsFormatSupported(const TWaveFormatEx& format)
{
    return m_device->open(nullptr, m_deviceId, format, nullptr, platform::WaveFormatQuery) ==
           platform::WaveNoError;
}

template <class Device>
bool WaveDeviceIO<Device>::GetPaused()
{
    return m_paused;
}

template <class Device>
bool WaveDeviceIO<Device>::IsDeviceOpen()
{
    return m_handle != 0 && !m_closeIssued;
}

template <class Device>
bool WaveDeviceIO<Device>::OpenDevice()
{
    if (opening())
        return false;
    if (GetActive())
        throw EWaveInvalidOperation("Device is aleardy open");
    reapCallbacks();

    // Again under the lock, which an open on the callback thread holds throughout: a second
    // open would replace the callback that the first one's stream still posts to.
    const auto lock = scopedLock();
    if (opening())
        return false;
    if (GetActive()) {
        if (settingActive())
            return true; // opened meanwhile on the callback thread
        throw EWaveInvalidOperation("Device is aleardy open");
    }
    if (!beginOpen())
        return false; // being destroyed
    bool FreeIt = true;
    TWaveFormatEx* format = nullptr;
    // The format request and the error event may destroy the component: then only the record
    // is released.
    struct Finally {
        TWaveFormatEx*& format;
        bool& FreeIt;
        CoreRef core;
        WaveDeviceIO& component;
        ~Finally()
        {
            if (FreeIt)
                delete format;
            if (!gone(*core))
                component.endOpen();
        }
    } finally{format, FreeIt, core(), *this};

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
    platform::WaveHandle handle = 0;
    m_closeIssued = false;
    std::uint32_t code = platform::WaveNoError;
    try {
        code = m_device->open(&handle, m_deviceId, *format, Callback(), 0);
    } catch (...) {
        DestroyCallback(); // a device that raises instead of answering: nothing was opened
        return false;
    }
    if (code != platform::WaveNoError) {
        DestroyCallback();
        Success(code); // reported like any failed device call, after the component is inactive
        return false;
    }
    m_lastError = code;
    m_handle = handle;
    handleOpened();
    return true;
}

template <class Device>
bool WaveDeviceIO<Device>::closeDeviceOnce()
{
    if (m_closeIssued || !m_handle)
        return true;
    const std::uint32_t code = m_device->close(m_handle);
    if (code == platform::WaveNoError)
        m_closeIssued = true;
    else
        closeRefused(); // the device stays open; closing again starts over
    return Success(code);
}

template <class Device>
bool WaveDeviceIO<Device>::closeStream(bool passErrorsOn)
{
    // The notifications of the callback thread run under the lock: the state checked here
    // cannot change before the reset (a stream that ends or fails by itself closes the device
    // there).
    auto lock = scopedLock();
    if (closing())
        return false;
    if (opening())
        WaitForOpen();
    if (!GetActive()) {
        if (settingActive())
            return true; // the device closed by itself since SetActive(false) found it open
        throw EWaveInvalidOperation("Device is aleardy close");
    }
    if (!endStream())
        return false; // an open on this thread's stack that never completed
    try {
        if (!m_closeIssued && !Success(m_device->reset(m_handle))) {
            closeRefused();
            return false;
        }
        if (m_buffers.empty())
            return closeDeviceOnce();
        return true;
    } catch (const Destroyed&) {
        throw;
    } catch (...) {
        closeRefused();
        if (passErrorsOn)
            throw;
        return false;
    }
}

template <class Device>
bool WaveDeviceIO<Device>::switchPause(bool pause, std::uint32_t (Device::*call)(platform::WaveHandle))
{
    if (m_paused == pause)
        return false;
    auto lock = scopedLock();
    if (IsDeviceOpen() && !Success(((*m_device).*call)(m_handle)))
        return false;
    m_paused = pause;
    if (pause)
        DoPause();
    else
        DoResume();
    return true;
}

template <class Device>
bool WaveDeviceIO<Device>::queueHeader(WaveHeader* header, const std::function<std::uint32_t()>& enqueue)
{
    bool preparedHere = false;
    if (!(header->flags & platform::WaveHeaderPrepared)) {
        if (!Success(m_device->prepareHeader(m_handle, header)))
            return false;
        preparedHere = true;
    }
    const std::uint32_t result = enqueue();
    if (result == platform::WaveNoError)
        return true;
    if (preparedHere)
        m_device->unprepareHeader(m_handle, header);
    Success(result);
    return false;
}

template <class Device>
void WaveDeviceIO<Device>::freeHeader(WaveHeader*& header)
{
    if (!header)
        return;
    if ((header->flags & platform::WaveHeaderPrepared) && IsDeviceOpen())
        m_device->unprepareHeader(m_handle, header);
    ReallocateBuffer(header, 0, nullptr);
}

template <class Device>
std::optional<std::uint32_t> WaveDeviceIO<Device>::devicePosition()
{
    auto lock = scopedLock();
    platform::WaveTime time;
    time.type = platform::TimeMs;
    if (IsDeviceOpen() && m_device->getPosition(m_handle, time) == platform::WaveNoError)
        return MMTimeToMS(time);
    return std::nullopt;
}

template <class Device>
void WaveDeviceIO<Device>::FlushDevice()
{
    auto lock = scopedLock();
    if (IsDeviceOpen())
        m_device->reset(m_handle);
}

template <class Device>
void WaveDeviceIO<Device>::AbandonDevice()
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

template class WaveDeviceIO<platform::WaveOutDevice>;
template class WaveDeviceIO<platform::WaveInDevice>;

} // namespace audio
