#pragma once
// Scripted wave devices for the component tests. Nothing moves by itself: the test says when a
// buffer has played (complete) or how many bytes were recorded (record). Capabilities are
// configurable and any call can be made to fail with a chosen result code. Notifications go to
// the callback given at open, in the order the device semantics require. Tests that run the
// real ALSA devices point them at a PCM of their choice with PcmOverride.

#include "platform/wave_device.h"

#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

enum class WaveCall {
    Query, Open, Close, Prepare, Unprepare, Write, AddBuffer, Pause, Restart, Start, Stop, Reset,
    Position, GetVolume, SetVolume, GetPitch, SetPitch, GetRate, SetRate, Caps,
};

// What both directions share: handles, failures, the call log, the queue.
class FakeWaveBase {
public:
    virtual ~FakeWaveBase() = default;
    // The next `times` calls of the kind fail with code (times < 0: every call).
    void fail(WaveCall call, std::uint32_t code, int times = 1);
    // Every call in order, e.g. "open", "write", "reset".
    std::vector<std::string> calls() const;
    int count(const std::string& call) const;
    void clearCalls();

    bool isOpen() const;
    platform::WaveFormatEx openedFormat() const;
    // Buffers queued at the device, head first.
    std::vector<platform::WaveHeader*> queued() const;
    std::uint32_t queuedCount() const;
    // The device fails for good while open (as an unplugged one does). False when not open.
    bool fail();
    std::uint32_t numDevs = 1;
    platform::WaveCaps caps{"Fake wave device", 0xFFF, 2, 0};
    std::uint32_t position = 0; // bytes since open or reset

protected:
    // Logs the call; true (with the code) when it is to fail.
    bool failing(WaveCall call, std::uint32_t& code);
    // A call on an open device: logged, failed when scripted, refused for a bad handle, else
    // the action's result. Under the lock.
    std::uint32_t deviceCall(WaveCall call, platform::WaveHandle handle,
                             const std::function<std::uint32_t()>& action);
    // The same for a call the capabilities must support (caps.support & bit).
    std::uint32_t supportedCall(WaveCall call, platform::WaveHandle handle, std::uint32_t bit,
                                const std::function<void()>& action);
    std::uint32_t openDevice(platform::WaveHandle* handle, int deviceId,
                             const platform::WaveFormatEx& format, platform::WaveCallback* cb,
                             std::uint32_t flags, std::uint32_t openMessage);
    std::uint32_t closeDevice(platform::WaveHandle handle, std::uint32_t closeMessage);
    std::uint32_t capsFor(int deviceId, platform::WaveCaps& out);
    std::uint32_t queueHeader(WaveCall call, platform::WaveHandle handle, platform::WaveHeader* h);
    std::uint32_t positionOf(platform::WaveHandle handle, platform::WaveTime& time);
    // Returns every queued buffer.
    std::uint32_t resetDevice(platform::WaveHandle handle, std::uint32_t doneMessage);
    // The head buffer is done: it leaves the queue, marked done, and is posted back.
    void finishHead(std::uint32_t message);
    // Back to the state of a freshly opened device (not paused, not recording).
    virtual void restState() = 0;

    mutable std::recursive_mutex m_mutex;
    std::map<WaveCall, std::pair<std::uint32_t, int>> m_failures;
    std::vector<std::string> m_calls;
    platform::WaveHandle m_handle = 0;
    platform::WaveHandle m_nextHandle = 100;
    platform::WaveCallback* m_callback = nullptr;
    platform::WaveFormatEx m_format{};
    std::deque<platform::WaveHeader*> m_queue;
};

// The calls both directions answer alike; Interface is WaveOutDevice or WaveInDevice.
template <class Interface>
class FakeWaveDevice : public FakeWaveBase, public Interface {
public:
    std::uint32_t getNumDevs() override { return numDevs; }
    std::uint32_t getDevCaps(int deviceId, platform::WaveCaps& out) override
    {
        return capsFor(deviceId, out);
    }
    std::uint32_t open(platform::WaveHandle* handle, int deviceId, const platform::WaveFormatEx& format,
                       platform::WaveCallback* callback, std::uint32_t flags) override
    {
        return openDevice(handle, deviceId, format, callback, flags, Interface::OpenMessage);
    }
    std::uint32_t close(platform::WaveHandle handle) override
    {
        return closeDevice(handle, Interface::CloseMessage);
    }
    std::uint32_t prepareHeader(platform::WaveHandle handle, platform::WaveHeader* header) override
    {
        return deviceCall(WaveCall::Prepare, handle, [&] { return platform::prepareWaveHeader(header); });
    }
    std::uint32_t unprepareHeader(platform::WaveHandle handle, platform::WaveHeader* header) override
    {
        return deviceCall(WaveCall::Unprepare, handle, [&] { return platform::unprepareWaveHeader(header); });
    }
    std::uint32_t reset(platform::WaveHandle handle) override
    {
        return resetDevice(handle, Interface::DoneMessage);
    }
    std::uint32_t getPosition(platform::WaveHandle handle, platform::WaveTime& time) override
    {
        return positionOf(handle, time);
    }
};

class FakeWaveOutDevice final : public FakeWaveDevice<platform::WaveOutDevice> {
public:
    std::uint32_t write(platform::WaveHandle handle, platform::WaveHeader* header) override;
    std::uint32_t pause(platform::WaveHandle handle) override;
    std::uint32_t restart(platform::WaveHandle handle) override;
    std::uint32_t getVolume(platform::WaveHandle handle, std::uint32_t& volume) override;
    std::uint32_t setVolume(platform::WaveHandle handle, std::uint32_t volume) override;
    std::uint32_t getPitch(platform::WaveHandle handle, std::uint32_t& pitch) override;
    std::uint32_t setPitch(platform::WaveHandle handle, std::uint32_t pitch) override;
    std::uint32_t getPlaybackRate(platform::WaveHandle handle, std::uint32_t& rate) override;
    std::uint32_t setPlaybackRate(platform::WaveHandle handle, std::uint32_t rate) override;

    // The head buffer has played: it is marked done and posted back. False when none is queued.
    bool complete();
    // What each written buffer held when it was written, in order.
    std::vector<std::string> written() const;
    bool paused() const;
    std::uint32_t volume = 0xFFFFFFFF;
    std::uint32_t pitch = 0x10000;
    std::uint32_t playbackRate = 0x10000;

private:
    void restState() override { m_paused = false; }

    std::vector<std::string> m_written;
    bool m_paused = false;
};

class FakeWaveInDevice final : public FakeWaveDevice<platform::WaveInDevice> {
public:
    std::uint32_t addBuffer(platform::WaveHandle handle, platform::WaveHeader* header) override;
    std::uint32_t start(platform::WaveHandle handle) override;
    std::uint32_t stop(platform::WaveHandle handle) override;

    // The device records these bytes into the queued buffers (only while started); each buffer
    // that becomes full is posted back. Returns the bytes taken.
    std::size_t record(const std::string& bytes);
    // The head buffer comes back as it is (with whatever it holds). False when none is queued.
    bool returnHead();
    bool recording() const;

private:
    void restState() override { m_recording = false; }

    bool m_recording = false;
};

// Points the ALSA devices' default device at another PCM (e.g. "null") for the life of the
// object.
class PcmOverride {
public:
    explicit PcmOverride(const std::string& name)
    {
        const char* old = std::getenv("QUORVALE_PCM");
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv("QUORVALE_PCM", name.c_str(), 1);
    }
    ~PcmOverride()
    {
        if (m_had)
            setenv("QUORVALE_PCM", m_old.c_str(), 1);
        else
            unsetenv("QUORVALE_PCM");
    }
    PcmOverride(const PcmOverride&) = delete;
    PcmOverride& operator=(const PcmOverride&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

// Sets an environment variable for the life of the object (restoring the old value).
class EnvOverride {
public:
    EnvOverride(const char* name, const std::string& value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (m_had)
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~EnvOverride()
    {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// Points the ALSA devices' default device at a capture PCM that delivers the bytes of a raw
// file (the ALSA file plugin's input file over the null device). alsa-lib reads the extra
// definition from a configuration file added to ALSA_CONFIG_PATH. ok() is false when the
// system's ALSA configuration is not where it is expected.
class CaptureFilePcm {
public:
    CaptureFilePcm(const std::string& folder, const std::string& inputFile);
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
    std::unique_ptr<EnvOverride> m_config;
    std::unique_ptr<PcmOverride> m_pcm;
};

// What a player wrote to its device, with the silence runs (0x80 bytes) removed.
inline std::string withoutSilence(const std::vector<std::string>& blocks)
{
    std::string out;
    for (const std::string& b : blocks)
        for (char c : b)
            if (static_cast<unsigned char>(c) != 0x80)
                out += c;
    return out;
}

} // namespace testsupport
