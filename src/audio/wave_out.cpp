/*
 * Drives a wave output device. Property setters store their value under the component's lock and
 * send it to the device only while the device is open; HandleWomOpen applies the stored values
 * once the open is reported. Volume travels as percent scaled into two 16-bit channel halves, and
 * pitch and playback rate travel as 16.16 fixed point. The buffer cycle runs in HandleWomDone:
 * each returned or newly requested header is refilled through GetData or GetDataPtr and written
 * back, and more completions are queued until BufferCount headers are held. When the data runs out
 * or a close is asked, headers are freed and the device is closed once none remain.
 */
#include "audio/wave_out.h"

#include "platform/canvas.h"

#include <cmath>
#include <cstdlib>
#include <optional>

using platform::WaveHeader;
using platform::WaveOutDevice;

// An empty device pointer gets the ALSA wave-out devices.
TWaveOut::TWaveOut(QObject* owner, std::shared_ptr<WaveOutDevice> device)
    : WaveDeviceIO(owner, device ? std::move(device) : platform::makeAlsaWaveOutDevice())
{
}

TWaveOut::~TWaveOut()
{
    // Closes and waits for the device while this class's members still exist, so no notification
    // runs into them.
    Shutdown();
}

std::uint32_t TWaveOut::DoubleToFixed(double value)
{
    // Example: 1.5 gives whole 1 and fraction 0.5*65536 = 0x8000, so 0x00018000; -0.25 gives whole
    // -1 (high 0xFFFF) and fraction 0.75*65536 = 0xC000.
    const double whole = std::floor(value);
    const auto high = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)) & 0xFFFF;
    const auto low = static_cast<std::uint32_t>((value - whole) * 65536.0) & 0xFFFF;
    return (high << 16) | low;
}

double TWaveOut::FixedToDouble(std::uint32_t value)
{
    // The high half is signed, so 0xFFFFC000 reads back as -1 + 0.75 = -0.25, the inverse of
    // DoubleToFixed.
    const auto high = static_cast<std::int16_t>(value >> 16);
    return high + (value & 0xFFFF) / 65536.0;
}

void TWaveOut::GetDeviceVolume(std::uint16_t& left, std::uint16_t& right)
{
    // Refreshes the cached percentages only when the device is open, supports volume and answers;
    // otherwise the cached values are returned unchanged.
    if (IsDeviceOpen() && supports(platform::SupportVolume)) {
        std::uint32_t volume = 0;
        if (Success(m_device->getVolume(m_handle, volume))) {
            // The low half holds the left channel, scaled from 0..0xFFFF to 0..100, so 0xFFFF
            // gives 100; without separate channels the right copies the left.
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
    // Without the option, an open device or volume support nothing is sent; the cached values wait
    // for ApplyDeviceSettings.
    if (!(m_options & woSetVolume) || !IsDeviceOpen() || !supports(platform::SupportVolume))
        return;
    // On a device without separate channels both sides get the average, for example 80 and 40 give
    // 60, and the cache is overwritten so later reads agree.
    if (!supports(platform::SupportLRVolume)) {
        left = right = static_cast<std::uint16_t>((left + right) / 2);
        m_volumeLeft = m_volumeRight = left;
    }
    // Percent is scaled back to 0..0xFFFF and masked, so left fills the low half and right the
    // high half.
    const auto l = static_cast<std::uint32_t>(platform::MulDiv(left, 0xFFFF, 100)) & 0xFFFF;
    const auto r = static_cast<std::uint32_t>(platform::MulDiv(right, 0xFFFF, 100)) & 0xFFFF;
    Success(m_device->setVolume(m_handle, l | (r << 16)));
}

std::pair<std::uint16_t, std::uint16_t> TWaveOut::readVolume()
{
    // When a handler run from within has destroyed the component, entry returns the pair {0, 0}.
    return entry([&]() -> std::pair<std::uint16_t, std::uint16_t> {
        const auto lock = scopedLock();
        std::uint16_t left, right;
        GetDeviceVolume(left, right);
        return {left, right};
    });
}

std::uint16_t TWaveOut::Volume()
{
    const auto [left, right] = readVolume();
    // Integer average: 75 and 50 give 62.
    return static_cast<std::uint16_t>((left + right) / 2);
}

void TWaveOut::SetVolume(std::uint16_t value)
{
    writeVolume(value, value);
}

std::uint16_t TWaveOut::VolumeLeft()
{
    return readVolume().first;
}

void TWaveOut::SetVolumeLeft(std::uint16_t value)
{
    writeVolume(value, std::nullopt);
}

std::uint16_t TWaveOut::VolumeRight()
{
    return readVolume().second;
}

void TWaveOut::SetVolumeRight(std::uint16_t value)
{
    writeVolume(std::nullopt, value);
}

void TWaveOut::writeVolume(std::optional<std::uint16_t> left, std::optional<std::uint16_t> right)
{
    // A missing channel keeps its cached value, so both halves are always sent together.
    entry([&] {
        const auto lock = scopedLock();
        if (left)
            m_volumeLeft = *left;
        if (right)
            m_volumeRight = *right;
        SetDeviceVolume(m_volumeLeft, m_volumeRight);
    });
}

double TWaveOut::readFixed(double stored, std::uint32_t support, FixedGetter get)
{
    return entry([&] {
        const auto lock = scopedLock();
        // A closed device gives the stored value; an open one gives the device's value, or 1.0
        // when the device lacks support or the read fails.
        if (!IsDeviceOpen())
            return stored;
        std::uint32_t value = 0;
        if (supports(support) && Success(((*m_device).*get)(m_handle, value)))
            return FixedToDouble(value);
        return 1.0;
    });
}

void TWaveOut::sendFixed(double value, TWaveOutOption option, std::uint32_t support, FixedSetter set)
{
    // Takes no lock itself: every caller already holds it.
    if ((m_options & option) && supports(support))
        Success(((*m_device).*set)(m_handle, DoubleToFixed(value)));
}

void TWaveOut::writeFixed(double& stored, double value, TWaveOutOption option, std::uint32_t support,
                          FixedSetter set)
{
    entry([&] {
        const auto lock = scopedLock();
        // An unchanged value is not sent again; while the device is closed the value is only
        // stored and reaches it through HandleWomOpen.
        if (value == stored)
            return;
        stored = value;
        if (IsDeviceOpen())
            sendFixed(value, option, support, set);
    });
}

double TWaveOut::Pitch()
{
    return readFixed(m_pitch, platform::SupportPitch, &WaveOutDevice::getPitch);
}

void TWaveOut::SetPitch(double value)
{
    writeFixed(m_pitch, value, woSetPitch, platform::SupportPitch, &WaveOutDevice::setPitch);
}

double TWaveOut::PlaybackRate()
{
    return readFixed(m_playbackRate, platform::SupportPlaybackRate, &WaveOutDevice::getPlaybackRate);
}

void TWaveOut::SetPlaybackRate(double value)
{
    writeFixed(m_playbackRate, value, woSetPlaybackRate, platform::SupportPlaybackRate,
               &WaveOutDevice::setPlaybackRate);
}

void TWaveOut::SetOptions(TWaveOutOptions value)
{
    entry([&] {
        const auto lock = scopedLock();
        if (value == m_options)
            return;
        m_options = value;
        // Every setting is sent again when the device is open; clearing an option only stops
        // sending that setting and leaves the device's current value in place.
        if (IsDeviceOpen())
            ApplyDeviceSettings();
    });
}

void TWaveOut::ApplyDeviceSettings()
{
    if ((m_options & woSetVolume) && supports(platform::SupportVolume))
        SetDeviceVolume(m_volumeLeft, m_volumeRight);
    sendFixed(m_pitch, woSetPitch, platform::SupportPitch, &WaveOutDevice::setPitch);
    sendFixed(m_playbackRate, woSetPlaybackRate, platform::SupportPlaybackRate,
              &WaveOutDevice::setPlaybackRate);
}

void TWaveOut::handleOpened()
{
    platform::WaveCaps caps;
    // A failed capability query leaves no support bits, so every supports() check fails.
    m_support = m_device->getDevCaps(m_deviceId, caps) == platform::WaveNoError ? caps.support : 0;
    // Left-right volume without plain volume is dropped, so SupportLRVolume always implies
    // SupportVolume.
    if (m_support & platform::SupportLRVolume && !(m_support & platform::SupportVolume))
        m_support &= ~platform::SupportLRVolume;
}

bool TWaveOut::CloseDevice()
{
    return closeStream(true);
}

bool TWaveOut::PauseDevice()
{
    return switchPause(true, &WaveOutDevice::pause);
}

bool TWaveOut::ResumeDevice()
{
    return switchPause(false, &WaveOutDevice::restart);
}

std::uint32_t TWaveOut::GetPosition()
{
    auto lock = scopedLock();
    // The base set by SetPosition plus what the device reports, or the base alone when the device
    // reports nothing.
    return m_positionBase + devicePosition().value_or(0);
}

void TWaveOut::SetPosition(std::uint32_t milliseconds)
{
    entry([&] {
        const auto lock = scopedLock();
        m_positionBase = milliseconds;
        if (IsDeviceOpen()) {
            // After the reset the device is paused again when the component is paused, so the
            // paused state survives the move.
            Success(m_device->reset(m_handle));
            if (m_paused)
                Success(m_device->pause(m_handle));
        }
    });
}

void TWaveOut::HandleWomOpen()
{
    if (IsDeviceOpen()) {
        ApplyDeviceSettings();
        // A pause asked before the open stays in force only if the device accepts it; otherwise
        // m_paused is cleared.
        m_paused = m_paused.load() && Success(m_device->pause(m_handle));
    }
    DeviceOpened();
}

void TWaveOut::HandleWomClose()
{
    forgetHandle();
    // The next open counts its position from zero.
    m_positionBase = 0;
    DeviceClosed();
}

void TWaveOut::PrimeBuffers()
{
    // A null-header WomDone asks the cycle for a first buffer; each buffer written queues another
    // until BufferCount are held.
    if (m_buffers.empty() && IsDeviceOpen() && !closing())
        QueueDeviceMessage(platform::WomDone, nullptr);
}

bool TWaveOut::WriteBuffer(WaveHeader* header)
{
    return queueHeader(header, [&]() -> std::uint32_t {
        // OnLevel sees each buffer's data before the device gets it.
        DoLevel(header->data, header->bufferLength);
        // Stopped from OnLevel: the device has been reset and this buffer is not played; the
        // buffer cycle frees it.
        return closing() ? std::uint32_t(platform::WaveNoError) : m_device->write(m_handle, header);
    });
}

std::uint32_t TWaveOut::GetData(void*, std::uint32_t, std::uint32_t&)
{
    // Returning 0 ends the stream on its first cycle; descendants supply the data.
    return 0;
}

std::uint32_t TWaveOut::GetDataPtr(void*& buffer, std::uint32_t&, bool&)
{
    // A null pointer with 0 asks for neither data nor silence.
    buffer = nullptr;
    return 0;
}

void TWaveOut::dropAfterFailure(WaveHeader*& header)
{
    freeHeader(header);
    // With nothing left queued no notification would ever come: the stream ends.
    if (m_buffers.empty() && endStream())
        closeDeviceOnce();
}

void TWaveOut::HandleWomDone(WaveHeader* header)
{
    // A prepared header is unprepared before it is refilled or freed.
    if (header && (header->flags & platform::WaveHeaderPrepared) && IsDeviceOpen())
        Success(m_device->unprepareHeader(m_handle, header));

    // A returned header counts itself; a new one may only be made below BufferCount.
    const std::size_t count = m_buffers.size();
    // Example with BufferCount 2: two held including the returned header gives 2 <= 2 and a
    // refill; with a null header, two held already means no new buffer.
    const bool room = header ? count <= BufferCount() : count < BufferCount();
    bool refilled = false;
    std::uint32_t NumLoops = 0;
    if (!closing() && room && IsDeviceOpen()) {
        if (m_bufferInternally) {
            const std::uint32_t size = CalcBufferSize();
            if (ReallocateBuffer(header, size, nullptr)) {
                std::uint32_t n = 0;
                try {
                    // The count is clamped to the buffer size, so a handler cannot claim more than
                    // was allocated.
                    n = std::min(GetData(header->data, size, NumLoops), size);
                } catch (const Destroyed&) {
                    throw; // the header went with the component
                } catch (...) {
                    dropAfterFailure(header);
                    throw;
                }
                // A short fill shrinks the buffer to what was written; zero ends the stream.
                if (n < size)
                    ReallocateBuffer(header, n, nullptr);
                if (n == 0)
                    endStream(); // (a stop from the data event has already begun the close)
                // Counts as refilled only when a header remains after the shrink.
                refilled = header != nullptr;
            }
        } else {
            void* data = nullptr;
            bool FreeIt = true;
            std::uint32_t n = 0;
            try {
                n = GetDataPtr(data, NumLoops, FreeIt);
            } catch (const Destroyed&) {
                // No header will take this block, so an owned one is freed here.
                if (data && FreeIt)
                    std::free(data); // handed over to a component that is gone
                throw;
            } catch (...) {
                dropAfterFailure(header);
                throw;
            }
            // Null data with a positive count asks for that many milliseconds of silence, made
            // only when no other buffer is queued; otherwise the request is dropped.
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
            if (n == 0 && !silenceAsked)
                endStream(); // (a stop from the data event has already begun the close)
            if (data && n == 0 && FreeIt) {
                std::free(data);
                data = nullptr;
            }
            // When the reallocation fails, an owned data block is freed here.
            const bool ok = ReallocateBuffer(header, n, data);
            if (!ok && data && FreeIt)
                std::free(data);
            if (ok && header) {
                // SetOwned stamps the header with this component, which OwnsBlock later checks to
                // free its data.
                if (FreeIt)
                    SetOwned(header);
                if (silence)
                    FillSilence(header->data, n, m_waveFormat);
                refilled = true;
            }
        }
    }

    if (!closing() && header) {
        if (refilled) {
            if (NumLoops) {
                // A nonzero loop count makes this one buffer its own loop, played NumLoops times.
                header->flags |= platform::WaveHeaderBeginLoop | platform::WaveHeaderEndLoop;
                header->loops = NumLoops;
            }
            bool written = false;
            try {
                written = WriteBuffer(header);
            } catch (const Destroyed&) {
                throw;
            } catch (...) {
                dropAfterFailure(header);
                throw;
            }
            // A refused write drops the buffer; after a good write, another completion is queued
            // while fewer than BufferCount are held.
            if (!written) {
                dropAfterFailure(header);
            } else if (!closing() && m_buffers.size() < BufferCount()) {
                QueueDeviceMessage(platform::WomDone, nullptr);
            }
        } else {
            freeHeader(header); // never play a returned buffer again without new data
        }
    }
    // While closing, returned headers are never rewritten, only freed.
    if (closing() && header)
        freeHeader(header);
    // With nothing queued no notification would ever come again: the stream ends here.
    if (m_buffers.empty() && IsDeviceOpen())
        endStream();
    // The close is finished only after the last buffer has come back.
    if (closing() && m_buffers.empty())
        closeDeviceOnce();
}
