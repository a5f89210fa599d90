#pragma once
// TWaveOut: a wave output device: opening with a format check, volume, pitch and playback rate,
// pause and resume, position, and the buffer cycle that keeps BufferCount buffers queued.

#include "audio/wave_device_io.h"

#include <memory>
#include <optional>
#include <utility>

enum TWaveOutOption : std::uint8_t { woSetVolume = 1, woSetPitch = 2, woSetPlaybackRate = 4 };
using TWaveOutOptions = std::uint8_t; // a set of TWaveOutOption bits

class TWaveOut : public audio::WaveDeviceIO<platform::WaveOutDevice> {
public:
    // device: the wave-out devices to use; the ALSA devices when empty.
    explicit TWaveOut(QObject* owner = nullptr,
                      std::shared_ptr<platform::WaveOutDevice> device = {});
    ~TWaveOut() override;

    std::uint16_t Volume();
    void SetVolume(std::uint16_t value);
    std::uint16_t VolumeLeft();
    void SetVolumeLeft(std::uint16_t value);
    std::uint16_t VolumeRight();
    void SetVolumeRight(std::uint16_t value);
    double Pitch();
    void SetPitch(double value);
    double PlaybackRate();
    void SetPlaybackRate(double value);
    TWaveOutOptions Options() const { return m_options; }
    void SetOptions(TWaveOutOptions value);
    bool BufferInternally() const { return m_bufferInternally; }
    void SetBufferInternally(bool value) { m_bufferInternally = value; }

    virtual void SetPosition(std::uint32_t milliseconds);

    // 16.16 fixed point as the device takes pitch and playback rate.
    static std::uint32_t DoubleToFixed(double value);
    static double FixedToDouble(std::uint32_t value);

protected:
    virtual void GetDeviceVolume(std::uint16_t& left, std::uint16_t& right);
    virtual void SetDeviceVolume(std::uint16_t left, std::uint16_t right);
    virtual bool WriteBuffer(platform::WaveHeader* header);
    virtual std::uint32_t GetData(void* buffer, std::uint32_t size, std::uint32_t& NumLoops);
    virtual std::uint32_t GetDataPtr(void*& buffer, std::uint32_t& NumLoops, bool& FreeIt);

    void HandleWomOpen() override;
    void HandleWomClose() override;
    void HandleWomDone(platform::WaveHeader* header) override;
    std::uint32_t GetPosition() override;
    bool CloseDevice() override;
    bool PauseDevice() override;
    bool ResumeDevice() override;
    void PrimeBuffers() override;
    void handleOpened() override;

    void ApplyDeviceSettings();

private:
    bool supports(std::uint32_t bit) const { return (m_support & bit) != 0; }
    // Left and right volume after GetDeviceVolume.
    std::pair<std::uint16_t, std::uint16_t> readVolume();
    // Stores the given channels and sends both to the device.
    void writeVolume(std::optional<std::uint16_t> left, std::optional<std::uint16_t> right);
    // Pitch and playback rate travel alike: read from the device while it is open (1.0 when it
    // cannot tell), sent when their option is set and the device supports them.
    using FixedGetter = std::uint32_t (platform::WaveOutDevice::*)(platform::WaveHandle, std::uint32_t&);
    using FixedSetter = std::uint32_t (platform::WaveOutDevice::*)(platform::WaveHandle, std::uint32_t);
    double readFixed(double stored, std::uint32_t support, FixedGetter get);
    void writeFixed(double& stored, double value, TWaveOutOption option, std::uint32_t support,
                    FixedSetter set);
    void sendFixed(double value, TWaveOutOption option, std::uint32_t support, FixedSetter set);
    // A buffer that could not be filled or written goes; the stream ends when none is left.
    void dropAfterFailure(platform::WaveHeader*& header);

    std::uint16_t m_volumeLeft = 75;
    std::uint16_t m_volumeRight = 75;
    double m_pitch = 1.0;
    double m_playbackRate = 1.0;
    TWaveOutOptions m_options = 0;
    bool m_bufferInternally = true;
    std::uint32_t m_positionBase = 0;
    std::uint32_t m_support = 0;
};
