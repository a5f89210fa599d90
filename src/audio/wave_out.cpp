#include "audio/wave_out.h"

#include "platform/canvas.h"

#include <cmath>
#include <cstdlib>

using platform::WaveHeader;

TWaveOut::TWaveOut(QObject* owner, std::shared_ptr<platform::WaveOutDevice> device)
    : TWaveIO(owner), m_device(device ? std::move(device) : platform::makeAlsaWaveOutDevice())
{
}

TWaveOut::~TWaveOut()
{
    Shutdown();
}

std::uint32_t TWaveOut::DoubleToFixed(double value)
{
    const double whole = std::floor(value);
    const auto high = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) & 0xFFFF;
    const auto low = static_cast<std::uint32_t>((value - whole) * 65536.0) & 0xFFFF;
    return (high << 16) | low;
}

double TWaveOut::FixedToDouble(std::uint32_t value)
{
    const auto high = static_cast<std::int16_t>(value >> 16);
    return high + (value & 0xFFFF) / 65536.0;
}

std::uint32_t TWaveOut::GetNumDevs()
{
    return m_device->getNumDevs();
}

std::string TWaveOut::GetDeviceName()
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError ? caps.productName
                                                                           : std::string();
}


TPCMFormats TWaveOut::GetDeviceFormats()
{
    platform::WaveCaps caps;
    const bool ok = m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError;
    return PCMFormatsFromCaps(ok, caps.formats);
}

std::string TWaveOut::GetErrorText(std::uint32_t code)
{
    return m_device->getErrorText(code).substr(0, 256);
}

std::uint32_t TWaveOut::ValidateDeviceID(int id)
{
    platform::WaveCaps caps;
    return m_device->getDevCaps(id, caps);
}

bool TWaveOut::IsFormatSupported(const TWaveFormatEx& format)
{
    return m_device->open(nullptr, m_deviceId, format, nullptr, platform::WaveFormatQuery) ==
           platform::WaveNoError;
}

bool TWaveOut::GetPaused()
{
    return m_paused;
}

void TWaveOut::GetDeviceVolume(std::uint16_t& left, std::uint16_t& right)
{
    if (IsDeviceOpen() && supports(platform::SupportVolume)) {
        std::uint32_t volume = 0;
        if (Success(m_device->getVolume(m_handle, volume))) {
            m_volumeLeft = static_cast<std::uint16_t>(platform::MulDiv(volume & 0xFFFF, 100, 0xFFFF));
            m_volumeRight = supports(platform::SupportLRVolume)
                                ? static_cast<std::uint16_t>(platform::MulDiv(volume >> 16, 100, 0xFFFF))
                                : m_volumeLeft;
        }
    }
    left = m_volumeLeft;
    right = m_volumeRight;
}

void TWaveOut::SetDeviceVolume(std::uint16_t left, std::uint16_t right)
{
    if (!(m_options & woSetVolume) || !IsDeviceOpen() || !supports(platform::SupportVolume))
        return;
    if (!supports(platform::SupportLRVolume)) {
        left = right = static_cast<std::uint16_t>((left + right) / 2);
        m_volumeLeft = m_volumeRight = left;
    }
    const auto l = static_cast<std::uint32_t>(platform::MulDiv(left, 0xFFFF, 100)) & 0xFFFF;
    const auto r = static_cast<std::uint32_t>(platform::MulDiv(right, 0xFFFF, 100)) & 0xFFFF;
    Success(m_device->setVolume(m_handle, l | (r << 16)));
}

std::uint16_t TWaveOut::Volume()
{
    auto lock = scopedLock();
    std::uint16_t left, right;
    GetDeviceVolume(left, right);
    return static_cast<std::uint16_t>((left + right) / 2);
}

void TWaveOut::SetVolume(std::uint16_t value)
{
    auto lock = scopedLock();
    m_volumeLeft = m_volumeRight = value;
    SetDeviceVolume(m_volumeLeft, m_volumeRight);
}

std::uint16_t TWaveOut::VolumeLeft()
{
    auto lock = scopedLock();
    std::uint16_t left, right;
    GetDeviceVolume(left, right);
    return left;
}

void TWaveOut::SetVolumeLeft(std::uint16_t value)
{
    auto lock = scopedLock();
    m_volumeLeft = value;
    SetDeviceVolume(m_volumeLeft, m_volumeRight);
}

std::uint16_t TWaveOut::VolumeRight()
{
    auto lock = scopedLock();
    std::uint16_t left, right;
    GetDeviceVolume(left, right);
    return right;
}

void TWaveOut::SetVolumeRight(std::uint16_t value)
{
    auto lock = scopedLock();
    m_volumeRight = value;
    SetDeviceVolume(m_volumeLeft, m_volumeRight);
}

double TWaveOut::Pitch()
{
    auto lock = scopedLock();
    if (!IsDeviceOpen())
        return m_pitch;
    std::uint32_t value = 0;
    if (supports(platform::SupportPitch) && Success(m_device->getPitch(m_handle, value)))
        return FixedToDouble(value);
    return 1.0;
}

void TWaveOut::SetPitch(double value)
{
    auto lock = scopedLock();
    if (value == m_pitch)
        return;
    m_pitch = value;
    if (IsDeviceOpen() && (m_options & woSetPitch) && supports(platform::SupportPitch))
        Success(m_device->setPitch(m_handle, DoubleToFixed(value)));
}

double TWaveOut::PlaybackRate()
{
    auto lock = scopedLock();
    if (!IsDeviceOpen())
        return m_playbackRate;
    std::uint32_t value = 0;
    if (supports(platform::SupportPlaybackRate) && Success(m_device->getPlaybackRate(m_handle, value)))
        return FixedToDouble(value);
    return 1.0;
}

void TWaveOut::SetPlaybackRate(double value)
{
    auto lock = scopedLock();
    if (value == m_playbackRate)
        return;
    m_playbackRate = value;
    if (IsDeviceOpen() && (m_options & woSetPlaybackRate) && supports(platform::SupportPlaybackRate))
        Success(m_device->setPlaybackRate(m_handle, DoubleToFixed(value)));
}

void TWaveOut::SetOptions(TWaveOutOptions value)
{
    auto lock = scopedLock();
    if (value == m_options)
        return;
    m_options = value;
    if (IsDeviceOpen())
        ApplyDeviceSettings();
}

void TWaveOut::ApplyDeviceSettings()
{
    if ((m_options & woSetVolume) && supports(platform::SupportVolume))
        SetDeviceVolume(m_volumeLeft, m_volumeRight);
    if ((m_options & woSetPitch) && supports(platform::SupportPitch))
        Success(m_device->setPitch(m_handle, DoubleToFixed(m_pitch)));
    if ((m_options & woSetPlaybackRate) && supports(platform::SupportPlaybackRate))
        Success(m_device->setPlaybackRate(m_handle, DoubleToFixed(m_playbackRate)));
}

bool TWaveOut::OpenDevice()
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
    bool result = false;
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
    try {
        platform::WaveHandle handle = 0;
        m_closeIssued = false;
        result = Success(m_device->open(&handle, m_deviceId, *format, Callback(), 0));
        if (result) {
            m_handle = handle;
            platform::WaveCaps caps;
            m_support = m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError ? caps.support : 0;
            if (m_support & platform::SupportLRVolume && !(m_support & platform::SupportVolume))
                m_support &= ~platform::SupportLRVolume;
        } else {
            DestroyCallback();
        }
    } catch (...) {
        DestroyCallback();
        result = false;
    }
    return result;
}

bool TWaveOut::closeDeviceOnce()
{
    if (m_closeIssued || !m_handle)
        return true;
    const bool ok = Success(m_device->close(m_handle));
    if (ok)
        m_closeIssued = true;
    return ok;
}

bool TWaveOut::CloseDevice()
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
        m_closing = false;
        throw;
    }
}

bool TWaveOut::PauseDevice()
{
    if (m_paused)
        return false;
    auto lock = scopedLock();
    if (IsDeviceOpen() && !Success(m_device->pause(m_handle)))
        return false;
    m_paused = true;
    DoPause();
    return true;
}

bool TWaveOut::ResumeDevice()
{
    if (!m_paused)
        return false;
    auto lock = scopedLock();
    if (IsDeviceOpen() && !Success(m_device->restart(m_handle)))
        return false;
    m_paused = false;
    DoResume();
    return true;
}

bool TWaveOut::IsDeviceOpen()
{
    return m_handle != 0 && !m_closeIssued;
}

std::uint32_t TWaveOut::GetPosition()
{
    auto lock = scopedLock();
    platform::WaveTime time;
    time.type = platform::TimeMs;
    if (IsDeviceOpen() && m_device->getPosition(m_handle, time) == platform::WaveNoError)
        return m_positionBase + MMTimeToMS(time);
    return m_positionBase;
}

void TWaveOut::SetPosition(std::uint32_t milliseconds)
{
    auto lock = scopedLock();
    m_positionBase = milliseconds;
    if (IsDeviceOpen()) {
        Success(m_device->reset(m_handle));
        if (m_paused)
            Success(m_device->pause(m_handle));
    }
}

void TWaveOut::HandleWomOpen()
{
    if (IsDeviceOpen()) {
        ApplyDeviceSettings();
        m_paused = m_paused.load() && Success(m_device->pause(m_handle));
    }
    DeviceOpened();
}

void TWaveOut::HandleWomClose()
{
    m_handle = 0;
    m_closeIssued = false;
    m_positionBase = 0;
    DeviceClosed();
}

void TWaveOut::PrimeBuffers()
{
    if (m_buffers.empty() && IsDeviceOpen() && !m_closing)
        QueueDeviceMessage(platform::WomDone, nullptr);
}

bool TWaveOut::WriteBuffer(WaveHeader* header)
{
    bool preparedHere = false;
    if (!(header->flags & platform::WaveHeaderPrepared)) {
        if (!Success(m_device->prepareHeader(m_handle, header)))
            return false;
        preparedHere = true;
    }
    DoLevel(header->data, header->bufferLength);
    const std::uint32_t result = m_device->write(m_handle, header);
    if (result == platform::WaveNoError)
        return true;
    if (preparedHere)
        m_device->unprepareHeader(m_handle, header);
    Success(result);
    return false;
}

std::uint32_t TWaveOut::GetData(void*, std::uint32_t, std::uint32_t&)
{
    return 0;
}

std::uint32_t TWaveOut::GetDataPtr(void*& buffer, std::uint32_t&, bool&)
{
    buffer = nullptr;
    return 0;
}

void TWaveOut::freeHeader(WaveHeader*& header)
{
    if (!header)
        return;
    if ((header->flags & platform::WaveHeaderPrepared) && IsDeviceOpen())
        m_device->unprepareHeader(m_handle, header);
    ReallocateBuffer(header, 0, nullptr);
}

void TWaveOut::dropAfterFailure(WaveHeader*& header)
{
    freeHeader(header);
    // With nothing left queued no notification would ever come: the stream ends.
    if (m_buffers.empty() && !m_closing) {
        m_closing = true;
        closeDeviceOnce();
    }
}

void TWaveOut::HandleWomDone(WaveHeader* header)
{
    if (header && (header->flags & platform::WaveHeaderPrepared) && IsDeviceOpen())
        Success(m_device->unprepareHeader(m_handle, header));

    // A returned header counts itself; a new one may only be made below BufferCount.
    const std::size_t count = m_buffers.size();
    const bool room = header ? count <= BufferCount() : count < BufferCount();
    bool refilled = false;
    std::uint32_t NumLoops = 0;
    if (!m_closing && room && IsDeviceOpen()) {
        if (m_bufferInternally) {
            const std::uint32_t size = CalcBufferSize();
            if (ReallocateBuffer(header, size, nullptr)) {
                std::uint32_t n = 0;
                try {
                    n = std::min(GetData(header->data, size, NumLoops), size);
                } catch (...) {
                    dropAfterFailure(header);
                    throw;
                }
                if (n < size)
                    ReallocateBuffer(header, n, nullptr);
                m_closing = (n == 0);
                refilled = header != nullptr;
            }
        } else {
            void* data = nullptr;
            bool FreeIt = true;
            std::uint32_t n = 0;
            try {
                n = GetDataPtr(data, NumLoops, FreeIt);
            } catch (...) {
                dropAfterFailure(header);
                throw;
            }
            const bool silenceAsked = !data && n > 0;
            bool silence = false;
            if (silenceAsked) {
                const std::size_t others = m_buffers.size() - (header ? 1 : 0);
                if (others == 0) {
                    n = BytesForMilliseconds(m_waveFormat, n);
                    FreeIt = true;
                    silence = true;
                } else {
                    n = 0; // something is still queued: no silence needed
                }
            }
            m_closing = (n == 0 && !silenceAsked);
            if (data && n == 0 && FreeIt) {
                std::free(data);
                data = nullptr;
            }
            const bool ok = ReallocateBuffer(header, n, data);
            if (!ok && data && FreeIt)
                std::free(data);
            if (ok && header) {
                if (FreeIt)
                    SetOwned(header);
                if (silence)
                    FillSilence(header->data, n, m_waveFormat);
                refilled = true;
            }
        }
    }

    if (!m_closing && header) {
        if (refilled) {
            if (NumLoops) {
                header->flags |= platform::WaveHeaderBeginLoop | platform::WaveHeaderEndLoop;
                header->loops = NumLoops;
            }
            bool written = false;
            try {
                written = WriteBuffer(header);
            } catch (...) {
                dropAfterFailure(header);
                throw;
            }
            if (!written) {
                dropAfterFailure(header);
            } else if (m_buffers.size() < BufferCount()) {
                QueueDeviceMessage(platform::WomDone, nullptr);
            }
        } else {
            freeHeader(header); // never play a returned buffer again without new data
        }
    }
    if (m_closing && header)
        freeHeader(header);
    if (m_closing && m_buffers.empty())
        closeDeviceOnce();
}

void TWaveOut::FlushDevice()
{
    auto lock = scopedLock();
    if (IsDeviceOpen())
        m_device->reset(m_handle);
}

void TWaveOut::AbandonDevice()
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
