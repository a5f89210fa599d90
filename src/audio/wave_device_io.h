#pragma once
// What the wave output and input components do alike with their device: device information,
// opening with a format check, closing through a reset, pause and resume, queueing and freeing
// buffer headers. Device is platform::WaveOutDevice or platform::WaveInDevice; TWaveOut and
// TWaveIn add what differs: the buffer cycle and the calls of their direction.

#include "audio/wave_io.h"

#include <functional>
#include <memory>
#include <optional>

namespace audio {

template <class Device>
class WaveDeviceIO : public TWaveIO {
public:
    std::uint32_t GetNumDevs() override;
    std::string GetDeviceName() override;
    TPCMFormats GetDeviceFormats() override;
    std::string GetErrorText(std::uint32_t code) override;
    std::uint32_t ValidateDeviceID(int id) override;
    bool IsFormatSupported(const TWaveFormatEx& format) override;
    bool GetPaused() override;

protected:
    WaveDeviceIO(QObject* owner, std::shared_ptr<Device> device);

    bool OpenDevice() override;
    bool IsDeviceOpen() override;
    void AbandonDevice() override;
    void FlushDevice() override;

    // Runs inside OpenDevice, under the lock, once the device has accepted the open.
    virtual void handleOpened() {}
    // The close: reset the device, then close it at once when no buffer is left (else the
    // buffer cycle closes it when the last one returns). An exception from the device clears
    // closing and is passed on when passErrorsOn, else the result is false.
    bool closeStream(bool passErrorsOn);
    // Pause (pause true) or resume through the device call that holds or continues the stream;
    // false when already in that state or when the call fails.
    bool switchPause(bool pause, std::uint32_t (Device::*call)(platform::WaveHandle));
    // Prepares the header unless it is prepared and hands it over by enqueue; a header prepared
    // here is unprepared again when enqueue fails.
    bool queueHeader(platform::WaveHeader* header, const std::function<std::uint32_t()>& enqueue);
    // Closes the device once; a late notification after the close does nothing.
    bool closeDeviceOnce();
    // Unprepares the header when it is still prepared at an open device, and frees it.
    void freeHeader(platform::WaveHeader*& header);
    // The device position in milliseconds; nothing when the device cannot tell.
    std::optional<std::uint32_t> devicePosition();
    // The device has reported the close.
    void forgetHandle()
    {
        m_handle = 0;
        m_closeIssued = false;
    }

    std::shared_ptr<Device> m_device;
    platform::WaveHandle m_handle = 0;
    std::atomic<bool> m_paused{false};
    bool m_closeIssued = false;
};

extern template class WaveDeviceIO<platform::WaveOutDevice>;
extern template class WaveDeviceIO<platform::WaveInDevice>;

} // namespace audio
