#pragma once
// What the ALSA wave-out and wave-in devices share: the stream of one open PCM with the worker
// thread that moves its buffers, and the device that keeps the open streams by handle.

#include "platform/wave/alsa_pcm.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::wave {

// What a stream does after a read or write of its PCM returned an error: what to do now, never
// waiting (a suspend that never lifts must not hold the stream's lock), and giving up when the
// device is gone or its trouble lasts. A successful read or write clears the trouble.
class PcmTrouble {
public:
    enum class Action {
        Retry, // the PCM was recovered: read or write again now
        Later, // nothing to do now: try again at the next turn
        Failed // the device is gone or failed too long: it moves nothing more
    };
    // How long a device may stay suspended or failing before the stream gives up on it.
    static constexpr std::uint64_t GiveUpMs = 1000;

    // error: the negative result of the read or write. resume and prepare are the PCM's
    // (0 or a negative error code; resume answers -EAGAIN while the suspend lasts).
    Action handle(long error, std::uint64_t nowMs, const std::function<int()>& resume,
                  const std::function<int()>& prepare);
    void ok() { m_troubled = false; }
    bool failed() const { return m_failed; }
    // Back to a fresh start (the stream was reset).
    void clear() { m_troubled = false; m_failed = false; }

private:
    bool m_troubled = false;
    std::uint64_t m_since = 0;
    bool m_failed = false;
};

// One open PCM. The derived stream starts the worker at the end of its constructor and stops it
// at the start of its destructor; the worker then runs serviceLocked() under the lock until
// stopped, sleeping as long as it says or until woken.
class PcmStream {
public:
    PcmStream(snd_pcm_t* pcm, const WaveFormatEx& format, WaveCallback* callback,
              WaveMessage doneMessage);
    virtual ~PcmStream(); // closes the PCM
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    // Write (output) or add (input) a buffer.
    virtual std::uint32_t queue(WaveHeader* header) = 0;
    virtual std::uint32_t reset() = 0;
    // Buffers are still queued.
    bool busy();
    void postClose(WaveMessage message);
    std::uint32_t position(WaveTime& time);

protected:
    void startWorker();
    void stopWorker();
    // Moves what is due now; returns the milliseconds to sleep before the next turn.
    virtual std::uint64_t serviceLocked(std::uint64_t nowMs) = 0;
    // The frames the stream has played or recorded.
    virtual std::uint64_t positionLocked() = 0;
    virtual bool queuedLocked() const = 0;
    // The device is done with the header: it is marked done and posted back.
    void finishLocked(WaveHeader* header);
    // Handles an error of a read or write (see PcmTrouble); posts WaveDeviceFailed once when
    // the device is given up.
    PcmTrouble::Action troubleLocked(long error, std::uint64_t nowMs);
    PcmTrouble m_trouble;
    static std::uint64_t now();

    snd_pcm_t* m_pcm;
    WaveFormatEx m_format;
    WaveCallback* m_callback;
    std::mutex m_mutex;
    std::condition_variable m_wake;

private:
    void run();

    WaveMessage m_doneMessage;
    bool m_stop = false;
    std::thread m_worker;
};

// A wave device of one direction (Interface: WaveOutDevice or WaveInDevice) whose open streams
// are of type Stream, constructed from (pcm, format, callback, buffer frames, can pause).
template <class Interface, class Stream>
class AlsaWaveDevice : public Interface {
public:
    ~AlsaWaveDevice() override
    {
        std::map<WaveHandle, std::shared_ptr<Stream>> streams;
        {
            std::lock_guard lock(m_mutex);
            streams.swap(m_streams);
        }
    }

    std::uint32_t getNumDevs() override { return alsaNumDevs(); }
    std::uint32_t getDevCaps(int deviceId, WaveCaps& caps) override
    {
        return alsaDevCaps(deviceId, Interface::Output, caps);
    }

    std::uint32_t open(WaveHandle* handle, int deviceId, const WaveFormatEx& format,
                       WaveCallback* callback, std::uint32_t flags) override
    {
        if (flags & WaveFormatQuery)
            return openAlsaPcm(deviceId, Interface::Output, format, nullptr, nullptr, nullptr);
        if (!handle || !callback)
            return WaveInvalidParam;
        snd_pcm_t* pcm = nullptr;
        std::uint64_t bufferFrames = 0;
        bool canPause = false;
        if (const std::uint32_t r =
                openAlsaPcm(deviceId, Interface::Output, format, &pcm, &bufferFrames, &canPause))
            return r;
        std::lock_guard lock(m_mutex);
        const WaveHandle h = m_next++;
        m_streams.emplace(h, std::make_shared<Stream>(pcm, format, callback, bufferFrames, canPause));
        callback->post(Interface::OpenMessage, nullptr);
        *handle = h;
        return WaveNoError;
    }

    std::uint32_t close(WaveHandle handle) override
    {
        std::shared_ptr<Stream> stream;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_streams.find(handle);
            if (it == m_streams.end())
                return WaveInvalidHandle;
            if (it->second->busy())
                return WaveStillPlaying;
            stream = std::move(it->second);
            m_streams.erase(it);
        }
        stream->postClose(Interface::CloseMessage);
        stream.reset(); // joins the worker, closes the PCM
        return WaveNoError;
    }

    std::uint32_t prepareHeader(WaveHandle handle, WaveHeader* h) override
    {
        return find(handle) ? prepareWaveHeader(h) : WaveInvalidHandle;
    }

    std::uint32_t unprepareHeader(WaveHandle handle, WaveHeader* h) override
    {
        return find(handle) ? unprepareWaveHeader(h) : WaveInvalidHandle;
    }

    std::uint32_t reset(WaveHandle handle) override { return call(handle, &Stream::reset); }

    std::uint32_t getPosition(WaveHandle handle, WaveTime& time) override
    {
        auto s = find(handle);
        return s ? s->position(time) : WaveInvalidHandle;
    }

protected:
    std::shared_ptr<Stream> find(WaveHandle handle)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_streams.find(handle);
        return it == m_streams.end() ? nullptr : it->second;
    }

    std::uint32_t queue(WaveHandle handle, WaveHeader* h)
    {
        auto s = find(handle);
        return s ? s->queue(h) : WaveInvalidHandle;
    }

    std::uint32_t call(WaveHandle handle, std::uint32_t (Stream::*fn)())
    {
        auto s = find(handle);
        return s ? ((*s).*fn)() : WaveInvalidHandle;
    }

private:
    std::mutex m_mutex;
    std::map<WaveHandle, std::shared_ptr<Stream>> m_streams;
    WaveHandle m_next = 1;
};

} // namespace platform::wave
