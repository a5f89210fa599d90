#pragma once
// TWaveIO: the common base of the wave output and input components. It owns the buffer list,
// the callback (an object on the activating thread, or a callback thread when Async is true),
// the lock that serialises the device notifications, the activation and pause state machine,
// error reporting and level metering. Descendants supply the device calls.
//
// The activation is one atomic value (State), read without the lock from any thread and changed
// only through changeState, a compare-and-swap from the states a change may start in.
//
// Any handler of the owner may stop the component or destroy it (or its owner), on the callback
// thread or on the activating thread: a component destroyed from its own handler closes its
// device at once, and the frames of it still on the stack unwind without touching it.

#include "audio/wave_utils.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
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

    // The buffers the component holds with the device now (queued, playing or recording, or
    // just handed back and about to be refilled). Readable from any thread without the lock.
    std::size_t BuffersHeld() const { return m_buffersHeld.load(std::memory_order_relaxed); }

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

private:
    // What outlives the component: the lock that serialises its notifications and the word
    // that it still exists. Frames of the component that are on a stack when one of its
    // handlers destroys it (and callback targets still delivering) hold a reference.
    struct Core {
        std::recursive_mutex lock;
        std::atomic<bool> alive{true};
    };

protected:
    // The component's lock, held through its shared core.
    class ScopedLock {
    public:
        explicit ScopedLock(std::shared_ptr<Core> core) : m_core(std::move(core)), m_lock(m_core->lock) {}

    private:
        std::shared_ptr<Core> m_core;
        std::unique_lock<std::recursive_mutex> m_lock;
    };

    // Thrown after an owner's handler has destroyed the component: it unwinds the component's
    // frames, which touch nothing of it on the way, to the outermost one (the device
    // notification or the public call), which returns. error: what the handler raised, if
    // anything.
    struct Destroyed {
        std::exception_ptr error;
    };

    // Runs a handler of the owner (an event, a data or format request). When the handler has
    // destroyed the component, Destroyed is thrown in its place.
    template <class F>
    auto callOwner(F&& handler) -> decltype(handler())
    {
        const std::shared_ptr<Core> core = m_core;
        const ThreadMark mark(this, Doing::CallingOut);
        try {
            if constexpr (std::is_void_v<decltype(handler())>) {
                handler();
                throwIfGone(*core);
            } else {
                auto result = handler();
                throwIfGone(*core);
                return result;
            }
        } catch (const Destroyed&) {
            throw;
        } catch (...) {
            if (!core->alive)
                throw Destroyed{std::current_exception()};
            throw;
        }
    }

    // A public operation that may call the owner's handlers: when one of them destroyed the
    // component it returns at once (the default value), or raises what that handler raised.
    template <class F>
    auto entry(F&& body) -> decltype(body())
    {
        try {
            return body();
        } catch (const Destroyed& gone) {
            if (gone.error)
                std::rethrow_exception(gone.error);
            if constexpr (!std::is_void_v<decltype(body())>)
                return {};
        }
    }

    // A reference that keeps the core; gone() tells whether the component has been destroyed.
    using CoreRef = std::shared_ptr<Core>;
    CoreRef core() const { return m_core; }
    static bool gone(const Core& core) { return !core.alive; }

    void Lock() { m_core->lock.lock(); }
    void Unlock() { m_core->lock.unlock(); }
    ScopedLock scopedLock() { return ScopedLock(m_core); }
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
    std::vector<platform::WaveHeader*> m_buffers;
    std::atomic<std::size_t> m_buffersHeld{0}; // m_buffers.size(), for readers without the lock
    TWaveFormatEx m_waveFormat{};

    // Where the component is in its life. Active is true from Starting to Ending.
    enum class State : std::uint8_t {
        Inactive,   // no device
        Opening,    // OpenDevice checks the format (or has given up and is returning)
        Starting,   // OpenDevice has made the callback and opens the device
        Active,     // the device is open (its open notification may still be on the way)
        Closing,    // a close was asked or the stream ended: waiting for the device to report it
        Reopening,  // closing, and a start waits for the close to complete
        Restarting, // closed; the waiting start opens the device once OnDeactivate has run
        Ending,     // being destroyed while the device closes: nothing opens again
        Destroyed,  // shut down
    };
    State state() const { return m_state.load(); }
    // True while an open is in progress.
    bool opening() const;
    // True from the start of a close until the device reports it closed.
    bool closing() const;
    // True once destruction has begun: the deactivation and level events stay silent.
    bool destroying() const;
    // OpenDevice begins: from Inactive or Restarting (false, and nothing changes, from any
    // other state).
    bool beginOpen();
    // OpenDevice returns: Active when the device was opened, else Inactive.
    void endOpen();
    // The stream is ending (the buffer cycle has nothing more to play or a close was asked):
    // Active becomes Closing. False when it was not Active.
    bool endStream();
    // The device refused the close: it stays open, and a start that waited for the close is
    // met by it.
    void closeRefused();

    // Frees callbacks that can no longer deliver (joins their threads). Not under the lock.
    void reapCallbacks();

    // True on the thread that is running a device notification. Inside a notification nothing
    // is thrown out of the buffer cycle: an error without OnError, or one raised by an event
    // handler, is kept and reported once the notification has done its bookkeeping.
    bool inCycle() const;
    // Drops a start that waits for a close (SetActive(false) after SetActive(true)).
    void cancelReopen();
    // True while SetActive runs on the calling thread after it found the component in the
    // other state. A close that then finds it inactive met a device that closed by itself (its
    // stream ended or failed on the callback thread), an open that finds it active met an open
    // on the callback thread (a handler's or a start that waited for a close): either way the
    // caller's wish has come true, which is not a misuse.
    bool settingActive() const;
    // Runs an event handler; inside a notification its exception is kept for later.
    template <class F>
    void fire(F&& handler)
    {
        if (!inCycle()) {
            callOwner(handler);
            return;
        }
        try {
            callOwner(handler);
        } catch (const Destroyed&) {
            throw;
        } catch (...) {
            if (!m_deferred)
                m_deferred = std::current_exception();
        }
    }

private:
    // What the calling thread is doing with a component while a ThreadMark of it lives.
    enum class Doing { CallingOut, SettingActive };
    // Marks the calling thread as running a handler of the component's owner (CallingOut) or
    // SetActive of the component (SettingActive, see settingActive).
    class ThreadMark {
    public:
        ThreadMark(const TWaveIO* component, Doing doing);
        ~ThreadMark();
        ThreadMark(const ThreadMark&) = delete;
        ThreadMark& operator=(const ThreadMark&) = delete;

    private:
        Doing m_doing;
    };
    // True while the calling thread runs a handler of this component's owner.
    bool callingOut() const;
    static void throwIfGone(const Core& core)
    {
        if (!core.alive)
            throw Destroyed{};
    }
    // Destruction from inside one of the owner's handlers: the device is reset and closed at
    // once, nothing more is delivered, and nothing waits for a notification (the handler's
    // own, still on the stack, can never complete).
    void abandonFromHandler();
    // Reports an error of a notification to the application's error handler on the thread
    // that owns the component (queued there when the notification ran on the callback thread).
    void reportToOwner(const std::exception_ptr& error);
    // The one place the state changes: to `to` when it is one of `from`; false when it is none.
    bool changeState(std::initializer_list<State> from, State to);
    // Under the lock, at the start of Shutdown: starts the device's close (Ending) or ends the
    // component at once (Destroyed). True when a close is under way that the device will report.
    bool stopForShutdown();
    // Whatever the component was doing, it is shut down now.
    void markDestroyed();

    bool m_async = false;
    std::uint16_t m_bufferLength = 1000;
    std::uint16_t m_bufferCount = 2;
    std::shared_ptr<Core> m_core = std::make_shared<Core>();
    std::shared_ptr<audio::WaveCallbackTarget> m_callback;
    std::atomic<State> m_state{State::Inactive};
    std::vector<std::shared_ptr<audio::WaveCallbackTarget>> m_retired;
    std::exception_ptr m_deferred; // under the lock
};
