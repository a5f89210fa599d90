/*
 * Implements the lifecycle shared by the wave components: an atomic state moved only by
 * compare-and-swap transitions, the callback object that delivers device notifications, buffer
 * headers, and teardown. Notifications travel from the callback made in CreateCallback through
 * HandleDeviceMessage, under the shared core lock, to the HandleWom/HandleWim handlers, which end
 * in DeviceOpened or DeviceClosed. Thread-local stacks record which components are delivering
 * notifications, calling out to owner handlers or running SetActive on the current thread, so that
 * nested calls can be recognised. Errors from notifications are reported on the owner's thread, or
 * on the application's thread once the component is gone.
 */
#include "audio/wave_io.h"

#include "audio/wave_callback.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <thread>

#include <QCoreApplication>
#include <QThread>

namespace {
// Used both as the limit passed to callback waits and as the deadline of the yield loop in
// WaitForOpen.
constexpr int WaitLimitMs = 5000; // a device that never answers does not hang the caller

// The components whose notifications are running on this thread, innermost last.
thread_local std::vector<const TWaveIO*> t_cycles;
// The components whose owner's handlers are running on this thread, and those whose SetActive
// is.
thread_local std::vector<const TWaveIO*> t_callOuts;
thread_local std::vector<const TWaveIO*> t_setActive;

// Presence anywhere counts, so a component is found even when nested calls have pushed it more
// than once or pushed others after it.
bool onStack(const std::vector<const TWaveIO*>& stack, const TWaveIO* component)
{
    return std::find(stack.begin(), stack.end(), component) != stack.end();
}

// Reports an error of a component that no longer exists, on the application's thread.
void reportOrphanError(const std::exception_ptr& error)
{
    const std::string message = platform::MessageOf(error);
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object, or already on its thread, the report is made directly;
    // otherwise it is queued to the application object. The lambda holds its own copy of the
    // message because the component no longer exists.
    if (!app || QThread::currentThread() == app->thread())
        platform::ReportError(message);
    else
        QMetaObject::invokeMethod(app, [message] { platform::ReportError(message); },
                                  Qt::QueuedConnection);
}
} // namespace

bool TWaveIO::inCycle() const
{
    return onStack(t_cycles, this);
}

// Pushes in the constructor and pops the last entry in the destructor, so marks must end in
// reverse order of creation, as scoped objects do.
TWaveIO::ThreadMark::ThreadMark(const TWaveIO* component, Doing doing) : m_doing(doing)
{
    (doing == Doing::CallingOut ? t_callOuts : t_setActive).push_back(component);
}

TWaveIO::ThreadMark::~ThreadMark()
{
    (m_doing == Doing::CallingOut ? t_callOuts : t_setActive).pop_back();
}

bool TWaveIO::callingOut() const
{
    return onStack(t_callOuts, this);
}

bool TWaveIO::settingActive() const
{
    return onStack(t_setActive, this);
}

TWaveIO::TWaveIO(QObject* owner) : QObject(owner) {}

TWaveIO::~TWaveIO()
{
    // The most derived class has already shut down; this only catches direct misuse.
    m_core->alive = false;
    if (!callingOut())
        reapCallbacks();
}

void TWaveIO::SetAsync(bool value)
{
    // The callback kind is chosen in CreateCallback, so a change made while active is ignored
    // rather than taking effect at the next open.
    if (!GetActive())
        m_async = value;
}

bool TWaveIO::GetActive()
{
    // Opening and Restarting count as inactive; Starting counts as active because CreateCallback
    // has already made the callback.
    switch (state()) {
    case State::Starting:
    case State::Active:
    case State::Closing:
    case State::Reopening:
    case State::Ending:
        return true;
    default:
        return false;
    }
}

bool TWaveIO::opening() const
{
    const State now = state();
    return now == State::Opening || now == State::Starting;
}

bool TWaveIO::closing() const
{
    const State now = state();
    return now == State::Closing || now == State::Reopening || now == State::Ending;
}

bool TWaveIO::destroying() const
{
    const State now = state();
    return now == State::Ending || now == State::Destroyed;
}

// compare_exchange_weak reloads now on every failure, spurious ones included, so the from-set is
// checked again against the fresh value. Example: from {Active} to Closing while another thread
// stores Inactive: the reload sees Inactive and the call returns false without changing anything.
bool TWaveIO::changeState(std::initializer_list<State> from, State to)
{
    State now = m_state.load();
    do {
        if (std::find(from.begin(), from.end(), now) == from.end())
            return false;
    } while (!m_state.compare_exchange_weak(now, to));
    return true;
}

bool TWaveIO::beginOpen()
{
    // Restarting is accepted so that DeviceClosed can reopen after the close of a quick stop and
    // start.
    return changeState({State::Inactive, State::Restarting}, State::Opening);
}

void TWaveIO::endOpen()
{
    // Starting means the callback was made and the open succeeds; an open still at Opening falls
    // back to Inactive; any other state is left as it is.
    if (!changeState({State::Starting}, State::Active))
        changeState({State::Opening}, State::Inactive);
}

bool TWaveIO::endStream()
{
    return changeState({State::Active}, State::Closing);
}

void TWaveIO::closeRefused()
{
    // A refused close returns to Active and also drops a pending reopen.
    changeState({State::Closing, State::Reopening}, State::Active);
}

void TWaveIO::cancelReopen()
{
    // A pending reopen becomes a plain close; a close already completed but not yet reopened
    // (Restarting) becomes Inactive, so DeviceClosed opens nothing.
    if (!changeState({State::Reopening}, State::Closing))
        changeState({State::Restarting}, State::Inactive);
}

void TWaveIO::SetActive(bool value)
{
    entry([&] {
        if (!value) {
            cancelReopen();
        } else if (closing()) {
            // A quick stop and start: the close completes first, then the device opens again.
            // Under the lock, so that the close cannot complete in between (it would not open
            // again). A component being destroyed opens no more.
            const ScopedLock lock = scopedLock();
            // Fails only while Ending, and then falls through: Ending is active, so the check
            // below returns. On success DeviceClosed turns Reopening into Restarting and opens the
            // device.
            if (changeState({State::Closing, State::Reopening}, State::Reopening))
                return;
        }
        if (value == GetActive())
            return;
        // Lets the code reached from OpenDevice or CloseDevice tell through settingActive() that
        // SetActive is on this thread's stack.
        const ThreadMark call(this, Doing::SettingActive);
        if (value)
            OpenDevice();
        else
            CloseDevice();
    });
}

void TWaveIO::SetPaused(bool value)
{
    entry([&] {
        if (value == GetPaused())
            return;
        if (value)
            PauseDevice();
        else
            ResumeDevice();
    });
}

bool TWaveIO::IsPCMFormatSupported(TPCMFormat format)
{
    TWaveFormatEx record{};
    // The record starts zeroed, so fields FillPCMFormat does not set stay zero.
    FillPCMFormat(record, format);
    return IsFormatSupported(record);
}

// Sample and byte counts are multiplied in 64 bits and a zero rate yields 0. Example: 44100
// samples at 22050 per second give 2000 ms; 176400 bytes at 88200 bytes per second give 2000 ms;
// SMPTE 0:01:30 gives 90000 ms.
std::uint32_t TWaveIO::MMTimeToMS(const platform::WaveTime& time) const
{
    switch (time.type) {
    case platform::TimeMs:
        return time.ms;
    case platform::TimeSamples:
        return m_waveFormat.samplesPerSec
                   ? static_cast<std::uint32_t>(1000ull * time.sample / m_waveFormat.samplesPerSec)
                   : 0;
    case platform::TimeBytes:
        return m_waveFormat.avgBytesPerSec
                   ? static_cast<std::uint32_t>(1000ull * time.bytes / m_waveFormat.avgBytesPerSec)
                   : 0;
    case platform::TimeSmpte:
        return (time.smpte.hour * 3600u + time.smpte.min * 60u + time.smpte.sec) * 1000u;
    default:
        return 0;
    }
}

// Default handlers: open and close notifications reach DeviceOpened and DeviceClosed, buffer
// notifications are ignored.
void TWaveIO::HandleWimOpen() { DeviceOpened(); }
void TWaveIO::HandleWimClose() { DeviceClosed(); }
void TWaveIO::HandleWimData(platform::WaveHeader*) {}
void TWaveIO::HandleWomOpen() { DeviceOpened(); }
void TWaveIO::HandleWomClose() { DeviceClosed(); }
void TWaveIO::HandleWomDone(platform::WaveHeader*) {}

void TWaveIO::GetWaveFormat(TWaveFormatEx*& format, bool&)
{
    format = nullptr;
}

void TWaveIO::namedFormatRecord(TPCMFormat pcm, const TWaveGetFormatEvent& onFormat,
                                TWaveFormatEx*& format, bool& FreeIt)
{
    // A named PCM format wins: a new record is made and FreeIt tells the caller to delete it.
    // Otherwise the owner's OnFormat supplies both the record and FreeIt.
    if (pcm != nonePCM) {
        FreeIt = true;
        format = new TWaveFormatEx{};
        FillPCMFormat(*format, pcm);
    } else if (onFormat) {
        callOwner([&] { onFormat(this, format, FreeIt); });
    } else {
        format = nullptr;
    }
}

void TWaveIO::changePCMFormat(TPCMFormat& stored, TPCMFormat value)
{
    if (value == stored)
        return;
    // Setting the value already stored is accepted even while active.
    if (GetActive())
        throw EWaveInvalidOperation("Audio format cannot be changed while device is open");
    stored = value;
}

void TWaveIO::ReleaseAllBuffers()
{
    // Size 0 removes the header from m_buffers, so each pass shrinks the vector and the loop ends.
    while (!m_buffers.empty()) {
        platform::WaveHeader* header = m_buffers.back();
        ReallocateBuffer(header, 0, nullptr);
    }
}

void TWaveIO::DeviceOpened()
{
    // The open ended when OpenDevice returned: the notification is delivered after that.
    PrimeBuffers();
    DoActivate();
}

void TWaveIO::DeviceClosed()
{
    // Null data reports level 0. Reopening becomes Restarting before DestroyCallback, which leaves
    // Restarting untouched, so the state survives until OpenDevice accepts it through beginOpen.
    DoLevel(nullptr, 0);
    changeState({State::Reopening}, State::Restarting);
    DestroyCallback();
    ReleaseAllBuffers();
    DoDeactivate();
    if (state() == State::Restarting) {
        try {
            OpenDevice();
        } catch (const Destroyed&) {
            throw;
        } catch (...) {
            // Only the first reopen error is kept; HandleDeviceMessage reports it when the
            // outermost notification ends. Destroyed passes through because nothing of the
            // component may be touched.
            if (!m_deferred)
                m_deferred = std::current_exception();
        }
    }
}

void TWaveIO::DoActivate()
{
    if (OnActivate)
        fire([&] { OnActivate(this); });
}

void TWaveIO::DoDeactivate()
{
    // The owner hears of no deactivation while the component is Ending or Destroyed.
    if (OnDeactivate && !destroying())
        fire([&] { OnDeactivate(this); });
}

void TWaveIO::DoPause()
{
    if (OnPause)
        fire([&] { OnPause(this); });
}

void TWaveIO::DoResume()
{
    if (OnResume)
        fire([&] { OnResume(this); });
}

void TWaveIO::DoError()
{
    // Without an OnError handler the error becomes an EWaveSysError thrown inside fire.
    fire([&] {
        if (OnError)
            OnError(this);
        else
            throw EWaveSysError(GetErrorText(m_lastError));
    });
}

void TWaveIO::DoLevel(const void* data, std::uint32_t size)
{
    if (!OnLevel || destroying() || m_waveFormat.formatTag != platform::WaveFormatPcm)
        return;
    // Negative PeakLevel results are reported as 0.
    fire([&] { OnLevel(this, data ? std::max(0, PeakLevel(data, size, m_waveFormat)) : 0); });
}

void TWaveIO::CreateCallback()
{
    // A notification that was queued before the component went is dropped here.
    auto handler = [this, core = m_core](std::uint32_t message, platform::WaveHeader* header) {
        const std::lock_guard lock(core->lock);
        if (core->alive)
            HandleDeviceMessage(message, header);
    };
    if (m_async)
        m_callback = std::make_shared<audio::ThreadCallback>(handler);
    else
        m_callback = std::make_shared<audio::WindowCallback>(handler);
    // Success of the open so far moves Opening to Starting, which makes GetActive true.
    changeState({State::Opening}, State::Starting);
}

void TWaveIO::DestroyCallback()
{
    if (!m_callback)
        return;
    m_callback->quit();
    // The object goes when nothing can run in it any more: the next open or the destructor.
    m_retired.push_back(std::move(m_callback));
    m_callback.reset();
    // Without a callback the component is not active (a close completes in DeviceClosed).
    if (!changeState({State::Starting}, State::Opening) &&
        !changeState({State::Active, State::Closing, State::Reopening}, State::Inactive))
        changeState({State::Ending}, State::Destroyed);
}

void TWaveIO::reapCallbacks()
{
    std::vector<std::shared_ptr<audio::WaveCallbackTarget>> retired;
    {
        const ScopedLock lock = scopedLock();
        retired.swap(m_retired);
        // A callback whose handler is still on this stack goes later.
        for (auto it = retired.begin(); it != retired.end();) {
            if ((*it)->delivering()) {
                m_retired.push_back(*it);
                it = retired.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& callback : retired)
        if (callback->isThread())
            static_cast<audio::ThreadCallback&>(*callback).join();
    retired.clear();
}

platform::WaveCallback* TWaveIO::Callback() const
{
    return m_callback.get();
}

void TWaveIO::QueueDeviceMessage(std::uint32_t message, platform::WaveHeader* header)
{
    // A message posted with no callback is dropped.
    if (m_callback)
        m_callback->post(message, header);
}

bool TWaveIO::HandleDeviceMessage(std::uint32_t message, platform::WaveHeader* header)
{
    // Messages outside this range are not handled and return false.
    if (message < platform::WomOpen || message > platform::WaveDeviceFailed)
        return false;
    // A local reference, so the lock stays valid even if a handler destroys the component.
    const std::shared_ptr<Core> core = m_core;
    std::exception_ptr error;
    bool destroyed = false;
    {
        const std::lock_guard lock(core->lock);
        t_cycles.push_back(this);
        try {
            switch (message) {
            case platform::WomOpen: HandleWomOpen(); break;
            case platform::WomClose: HandleWomClose(); break;
            case platform::WomDone: HandleWomDone(header); break;
            case platform::WimOpen: HandleWimOpen(); break;
            case platform::WimClose: HandleWimClose(); break;
            case platform::WimData: HandleWimData(header); break;
            // A device failure is reported as an unspecified error: Success fires DoError.
            case platform::WaveDeviceFailed: Success(platform::WaveErrorUnspecified); break;
            default: break;
            }
        } catch (const Destroyed& gone) {
            // A handler destroyed the component: nothing of it may be touched any more.
            error = gone.error;
            destroyed = true;
        } catch (...) {
            error = std::current_exception();
        }
        t_cycles.pop_back();
        // A deferred reopen error is reported only when the outermost notification for this
        // component ends, and only if nothing else failed; it is cleared either way.
        if (!destroyed && !inCycle()) {
            if (!error)
                error = m_deferred;
            m_deferred = nullptr;
        }
    }
    // Reports are made after the core lock is released.
    if (destroyed) {
        if (error)
            reportOrphanError(error);
    } else if (error) {
        reportToOwner(error);
    }
    return true;
}

void TWaveIO::reportToOwner(const std::exception_ptr& error)
{
    const std::string message = platform::MessageOf(error);
    // On the owner's thread the report is immediate; elsewhere it is queued to this object's
    // thread.
    if (QThread::currentThread() == thread())
        platform::ReportError(message);
    else
        QMetaObject::invokeMethod(this, [message] { platform::ReportError(message); },
                                  Qt::QueuedConnection);
}

bool TWaveIO::Success(std::uint32_t code)
{
    m_lastError = code;
    // Every call records the code, so m_lastError always holds the latest result, success
    // included.
    if (code != platform::WaveNoError)
        DoError();
    return code == platform::WaveNoError;
}

bool TWaveIO::ReallocateBuffer(platform::WaveHeader*& header, std::uint32_t size, void* data)
{
    if (size == 0) {
        if (header) {
            m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), header), m_buffers.end());
            // The atomic mirrors the vector's size for readers that do not hold the lock.
            m_buffersHeld.store(m_buffers.size(), std::memory_order_relaxed);
            if (OwnsBlock(header))
                std::free(header->data);
            delete header;
            header = nullptr;
        }
        return true;
    }
    if (!header) {
        header = new (std::nothrow) platform::WaveHeader{};
        if (!header) {
            Success(platform::WaveNoMemory);
            return false;
        }
        m_buffers.push_back(header);
        m_buffersHeld.store(m_buffers.size(), std::memory_order_relaxed);
    }
    // A block the header does not own is dropped without freeing, and realloc below then starts
    // from null as a fresh allocation.
    if (!OwnsBlock(header)) {
        header->data = nullptr;
        header->bufferLength = 0;
    }
    char* block = nullptr;
    bool own = false;
    if (!data) {
        block = static_cast<char*>(std::realloc(header->data, size));
        if (!block) {
            // On failure the whole header is freed and header set to null, so the caller holds
            // nothing.
            ReallocateBuffer(header, 0, nullptr);
            Success(platform::WaveNoMemory);
            return false;
        }
        own = true;
    } else {
        if (OwnsBlock(header))
            std::free(header->data);
        block = static_cast<char*>(data);
    }
    *header = platform::WaveHeader{};
    header->data = block;
    header->bufferLength = size;
    if (own)
        SetOwned(header);
    return true;
}

std::uint32_t TWaveIO::CalcBufferSize() const
{
    // The byte size of m_bufferLength milliseconds in the current format.
    return BytesForMilliseconds(m_waveFormat, m_bufferLength);
}

void TWaveIO::WaitForOpen()
{
    if (!opening())
        return;
    const std::shared_ptr<Core> core = m_core;
    std::shared_ptr<audio::WaveCallbackTarget> callback;
    {
        const ScopedLock lock = scopedLock();
        callback = m_callback;
    }
    // With a non-thread callback the open can only finish while notifications are dispatched on
    // this thread, so the wait dispatches until the open ends or the component goes.
    if (callback && !callback->isThread()) {
        // The notifications dispatched here may destroy the component.
        callback->wait([&] { return gone(*core) || !opening(); }, WaitLimitMs);
        throwIfGone(*core);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs);
    // With a thread callback, or none, this yields until the state leaves Opening and Starting or
    // the limit passes.
    while (opening() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}

void TWaveIO::WaitForClose()
{
    const std::shared_ptr<Core> core = m_core;
    std::shared_ptr<audio::WaveCallbackTarget> callback;
    {
        const ScopedLock lock = scopedLock();
        callback = m_callback;
        // A completed close has already retired the callback; the latest retired one is waited on
        // instead.
        if (!callback && !m_retired.empty())
            callback = m_retired.back();
    }
    if (!callback)
        return;
    if (callback->isThread()) {
        if (closing() || !GetActive())
            callback->wait({}, WaitLimitMs);
        reapCallbacks();
    } else {
        // The notifications dispatched here may destroy the component.
        callback->wait([&] { return gone(*core) || !GetActive(); }, WaitLimitMs);
        throwIfGone(*core);
    }
}

void TWaveIO::Shutdown()
{
    // A second call, or one during destruction, does nothing.
    if (destroying())
        return;
    if (callingOut()) {
        abandonFromHandler();
        return;
    }
    // Waits only when a close was under way and the state is now Ending.
    if (stopForShutdown())
        WaitForClose();
    // Ending counts as active, so this also covers a device that refused the close;
    // DestroyCallback then turns Ending into Destroyed.
    if (GetActive()) {
        // The device never reported the close: stop delivery, then close it anyway.
        {
            const ScopedLock lock = scopedLock();
            DestroyCallback();
        }
        AbandonDevice();
    }
    reapCallbacks();
    const ScopedLock lock = scopedLock();
    ReleaseAllBuffers();
    markDestroyed();
    m_core->alive = false;
}

bool TWaveIO::stopForShutdown()
{
    // Under the lock no open is in progress: one on another thread holds it throughout, and
    // one on this thread's stack would have called out to the handler that destroys.
    const ScopedLock lock = scopedLock();
    // Exceptions from the close are swallowed so that shutdown goes on.
    try {
        if (state() == State::Active)
            CloseDevice();
        else if (closing())
            FlushDevice(); // ending by itself: do not wait for the queued buffers to play
    } catch (...) {
    }
    if (changeState({State::Closing, State::Reopening}, State::Ending))
        return true;
    // Still open (the device refused the close): abandoned at once, without waiting.
    if (!changeState({State::Active}, State::Ending))
        markDestroyed();
    return false;
}

void TWaveIO::markDestroyed()
{
    // Every state except Destroyed itself is listed, so after this the component is Destroyed
    // whatever it was.
    changeState({State::Inactive, State::Opening, State::Starting, State::Active, State::Closing,
                 State::Reopening, State::Restarting, State::Ending},
                State::Destroyed);
}

void TWaveIO::abandonFromHandler()
{
    // Torn down at once, without waiting for the close, because the owner's handler is still on
    // this thread's stack.
    const ScopedLock lock = scopedLock();
    DestroyCallback(); // a callback thread ends by itself once the handler has returned
    AbandonDevice();
    ReleaseAllBuffers();
    markDestroyed();
    m_core->alive = false; // notifications still queued find it gone
}
