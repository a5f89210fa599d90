#pragma once
// TWaveIO: the common base of the wave output and input components. It owns the buffer list,
// the callback (an object on the activating thread, or a callback thread when Async is true),
// the lock that serialises the device notifications, the activation and pause state machine,
// error reporting and level metering. Descendants supply the device calls.

#include "audio/wave_utils.h"

#include <QObject>

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio {
class WaveCallbackTarget;
}

class TWaveIO : public QObject {
public:
    explicit TWaveIO(QObject* owner = nullptr);
    ~TWaveIO() override;
    TWaveIO(const TWaveIO&) = delete;
    TWaveIO& operator=(const TWaveIO&) = delete;

    bool Active() { return GetActive(); }
    virtual bool GetActive();
    virtual void SetActive(bool value);
    bool Paused() { return GetPaused(); }
    virtual bool GetPaused() = 0;
    virtual void SetPaused(bool value);
    std::uint16_t BufferLength() const { return m_bufferLength; }
    void SetBufferLength(std::uint16_t value) { m_bufferLength = value < 10 ? 10 : value; }
    std::uint16_t BufferCount() const { return m_bufferCount; }
    void SetBufferCount(std::uint16_t value) { m_bufferCount = value; }
    bool Async() const { return m_async; }
    void SetAsync(bool value);
    std::uint32_t LastError() const { return m_lastError; }
    std::uint32_t Position() { return GetPosition(); }

    virtual std::uint32_t GetNumDevs() = 0;
    virtual std::string GetDeviceName() = 0;
    virtual TPCMFormats GetDeviceFormats() = 0;
    virtual std::string GetErrorText(std::uint32_t code) = 0;
    virtual std::uint32_t ValidateDeviceID(int id) = 0;
    virtual bool IsFormatSupported(const TWaveFormatEx& format) = 0;
    bool IsPCMFormatSupported(TPCMFormat format);

    // Milliseconds of a device time record.
    std::uint32_t MMTimeToMS(const platform::WaveTime& time) const;

    TWaveEvent OnActivate;
    TWaveEvent OnDeactivate;
    TWaveEvent OnPause;
    TWaveEvent OnResume;
    TWaveEvent OnError;
    TWaveLevelEvent OnLevel;

protected:
    // Device notifications (run inside the lock).
    virtual void HandleWimOpen();
    virtual void HandleWimClose();
    virtual void HandleWimData(platform::WaveHeader* header);
    virtual void HandleWomOpen();
    virtual void HandleWomClose();
    virtual void HandleWomDone(platform::WaveHeader* header);

    virtual std::uint32_t GetPosition() = 0;
    // The format to open with; nullptr when there is none. FreeIt true: the record is deleted
    // after the open.
    virtual void GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt);
    virtual bool OpenDevice() = 0;
    virtual bool CloseDevice() = 0;
    virtual bool PauseDevice() = 0;
    virtual bool ResumeDevice() = 0;
    virtual bool IsDeviceOpen() = 0;
    virtual void PrimeBuffers() = 0;
    virtual void ReleaseAllBuffers();
    virtual void DeviceOpened();
    virtual void DeviceClosed();
    virtual void DoActivate();
    virtual void DoDeactivate();
    virtual void DoPause();
    virtual void DoResume();
    virtual void DoError();
    virtual void DoLevel(const void* data, std::uint32_t size);
    // Closes the device without ceremony (destruction after a close that never completed).
    virtual void AbandonDevice() = 0;
    // Returns every queued buffer now (destruction while a stream is ending by itself).
    virtual void FlushDevice() = 0;

    void Lock() { m_lock.lock(); }
    void Unlock() { m_lock.unlock(); }
    std::unique_lock<std::recursive_mutex> scopedLock() { return std::unique_lock(m_lock); }
    void CreateCallback();
    void DestroyCallback();
    void QueueDeviceMessage(std::uint32_t message, platform::WaveHeader* header);
    bool HandleDeviceMessage(std::uint32_t message, platform::WaveHeader* header);
    bool Success(std::uint32_t code);
    bool ReallocateBuffer(platform::WaveHeader*& header, std::uint32_t size, void* data);
    std::uint32_t CalcBufferSize() const;
    void WaitForOpen();
    void WaitForClose();
    platform::WaveCallback* Callback() const;
    // GetWaveFormat of a component with a named format: a new record of that format (FreeIt
    // true); for nonePCM the owner's record through onFormat, nullptr without one.
    void namedFormatRecord(TPCMFormat pcm, const TWaveGetFormatEvent& onFormat,
                           TWaveFormatEx*& format, bool& FreeIt);
    // Stores a new named format; refused while the component is active.
    void changePCMFormat(TPCMFormat& stored, TPCMFormat value);
    // Closes and waits, then frees everything; called by the destructor of the most derived
    // class so that no notification runs into a half-destroyed component.
    void Shutdown();

    bool OwnsBlock(const platform::WaveHeader* header) const
    {
        return header->user == reinterpret_cast<std::uintptr_t>(this);
    }
    void SetOwned(platform::WaveHeader* header)
    {
        header->user = reinterpret_cast<std::uintptr_t>(this);
    }

    int m_deviceId = platform::WaveMapper;
    std::atomic<std::uint32_t> m_lastError{0};
    std::atomic<bool> m_opening{false};
    std::atomic<bool> m_closing{false};
    std::vector<platform::WaveHeader*> m_buffers;
    TWaveFormatEx m_waveFormat{};
    std::atomic<bool> m_destroying{false};

    // Frees callbacks that can no longer deliver (joins their threads). Not under the lock.
    void reapCallbacks();

    // True on the thread that is running a device notification. Inside a notification nothing
    // is thrown out of the buffer cycle: an error without OnError, or one raised by an event
    // handler, is kept and reported once the notification has done its bookkeeping.
    bool inCycle() const;
    // A close that did not complete also drops a start that was waiting for it.
    void cancelReopen() { m_reopen = false; }
    // Runs an event handler; inside a notification its exception is kept for later.
    template <class F>
    void fire(F&& handler)
    {
        if (!inCycle()) {
            handler();
            return;
        }
        try {
            handler();
        } catch (...) {
            if (!m_deferred)
                m_deferred = std::current_exception();
        }
    }

private:
    // Reports an error of a notification to the application's error handler on the thread
    // that owns the component (queued there when the notification ran on the callback thread).
    void reportToOwner(const std::exception_ptr& error);

    bool m_async = false;
    std::uint16_t m_bufferLength = 1000;
    std::uint16_t m_bufferCount = 2;
    std::recursive_mutex m_lock;
    std::shared_ptr<audio::WaveCallbackTarget> m_callback;
    std::atomic<bool> m_active{false};
    std::vector<std::shared_ptr<audio::WaveCallbackTarget>> m_retired;
    bool m_shutDown = false;
    // Active was set true while a close was still in progress: open again once it completes.
    std::atomic<bool> m_reopen{false};
    std::exception_ptr m_deferred; // under the lock
};
