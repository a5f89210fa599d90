#pragma once
// The wave-out and wave-in devices: a queue of caller-owned buffers per open device, done
// notifications posted to a callback target, pause, reset, position and volume. One interface
// per direction; the ALSA implementation lives in platform/wave/, tests script a fake.
//
// Notifications are posted, never delivered from inside the call that causes them: the
// callback's post() only queues. Per open device they are posted in order: open first, then
// the buffers in the order they were queued, close last; nothing after close.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Result codes of the device calls (0 = success).
enum WaveResult : std::uint32_t {
    WaveNoError = 0,
    WaveErrorUnspecified = 1,
    WaveBadDeviceId = 2,
    WaveNotEnabled = 3,
    WaveAllocated = 4,
    WaveInvalidHandle = 5,
    WaveNoDriver = 6,
    WaveNoMemory = 7,
    WaveNotSupported = 8,
    WaveInvalidFlag = 10,
    WaveInvalidParam = 11,
    WaveBadFormat = 32,
    WaveStillPlaying = 33,
    WaveUnprepared = 34,
};

// The device's own text for a result code; empty when the code is unknown.
std::string WaveErrorText(std::uint32_t code);

// Notification codes posted to a callback.
enum WaveMessage : std::uint32_t {
    WomOpen = 955,  // output opened
    WomClose = 956, // output closed
    WomDone = 957,  // output buffer done (header)
    WimOpen = 958,  // input opened
    WimClose = 959, // input closed
    WimData = 960,  // input buffer filled (header)
    // The device failed while running (unplugged, suspended for good, failing on every call):
    // it moves no more buffers until reset or closed. No header.
    WaveDeviceFailed = 961,
};

constexpr std::uint16_t WaveFormatPcm = 1;

#pragma pack(push, 1)
// The 18-byte wave format record (little-endian on our hosts), PCM part first.
struct WaveFormatEx {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t extraSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);
constexpr std::size_t WaveFormatPcmSize = 16; // the part without extraSize

// Flags of a buffer header.
enum WaveHeaderFlag : std::uint32_t {
    WaveHeaderDone = 0x01,
    WaveHeaderPrepared = 0x02,
    WaveHeaderBeginLoop = 0x04,
    WaveHeaderEndLoop = 0x08,
    WaveHeaderInQueue = 0x10,
};

// A buffer handed to a device. The caller owns header and data; the device may touch them
// (flags, bytesRecorded) only while the header is in its queue.
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;
    std::uint32_t bytesRecorded = 0;
    std::uintptr_t user = 0;
    std::uint32_t flags = 0;
    std::uint32_t loops = 0;
    WaveHeader* next = nullptr; // reserved for the device
    std::uintptr_t reserved = 0;
};

// A position or time record.
enum WaveTimeType : std::uint32_t {
    TimeMs = 0x01,
    TimeSamples = 0x02,
    TimeBytes = 0x04,
    TimeSmpte = 0x08,
    TimeMidi = 0x10,
    TimeTicks = 0x20,
};

struct WaveTime {
    std::uint32_t type = TimeMs;
    std::uint32_t ms = 0;
    std::uint32_t sample = 0;
    std::uint32_t bytes = 0;
    struct {
        std::uint8_t hour = 0, min = 0, sec = 0, frame = 0, fps = 0;
    } smpte;
};

// Format bits of the capabilities (8-bit/16-bit, mono/stereo at 11025, 22050 and 44100 Hz).
enum WaveFormatBit : std::uint32_t {
    Format1M08 = 0x001, Format1S08 = 0x002, Format1M16 = 0x004, Format1S16 = 0x008,
    Format2M08 = 0x010, Format2S08 = 0x020, Format2M16 = 0x040, Format2S16 = 0x080,
    Format4M08 = 0x100, Format4S08 = 0x200, Format4M16 = 0x400, Format4S16 = 0x800,
};

// Support bits of an output device.
enum WaveSupportBit : std::uint32_t {
    SupportPitch = 0x01,
    SupportPlaybackRate = 0x02,
    SupportVolume = 0x04,
    SupportLRVolume = 0x08,
    SupportSync = 0x10,
    SupportSampleAccurate = 0x20,
};

struct WaveCaps {
    std::string productName;
    std::uint32_t formats = 0;
    std::uint16_t channels = 2;
    std::uint32_t support = 0; // output only
};

// Where a device posts its notifications. post() only queues (it must not call back into the
// device) and may be called from any thread.
class WaveCallback {
public:
    virtual ~WaveCallback() = default;
    virtual void post(std::uint32_t message, WaveHeader* header) = 0;
};

using WaveHandle = std::uintptr_t; // 0 = none

// Open flag: only ask whether the format is supported; no handle, no notification.
constexpr std::uint32_t WaveFormatQuery = 0x1;

// DeviceID -1 selects the default device (the mapper).
constexpr int WaveMapper = -1;

// What the devices of both directions do alike.
class WaveDevice {
public:
    virtual ~WaveDevice() = default;
    virtual std::uint32_t getNumDevs() = 0;
    virtual std::uint32_t getDevCaps(int deviceId, WaveCaps& caps) = 0;
    virtual std::string getErrorText(std::uint32_t code) { return WaveErrorText(code); }
    virtual std::uint32_t open(WaveHandle* handle, int deviceId, const WaveFormatEx& format,
                               WaveCallback* callback, std::uint32_t flags) = 0;
    virtual std::uint32_t close(WaveHandle handle) = 0;
    virtual std::uint32_t prepareHeader(WaveHandle handle, WaveHeader* header) = 0;
    virtual std::uint32_t unprepareHeader(WaveHandle handle, WaveHeader* header) = 0;
    // Stops the stream and returns every buffer; the position goes back to 0.
    virtual std::uint32_t reset(WaveHandle handle) = 0;
    virtual std::uint32_t getPosition(WaveHandle handle, WaveTime& time) = 0;
};

class WaveOutDevice : public WaveDevice {
public:
    static constexpr bool Output = true;
    static constexpr WaveMessage OpenMessage = WomOpen;
    static constexpr WaveMessage DoneMessage = WomDone;
    static constexpr WaveMessage CloseMessage = WomClose;

    virtual std::uint32_t write(WaveHandle handle, WaveHeader* header) = 0;
    virtual std::uint32_t pause(WaveHandle handle) = 0;
    virtual std::uint32_t restart(WaveHandle handle) = 0;
    // Volume: left channel in the low word, right in the high word, 0xFFFF = full.
    virtual std::uint32_t getVolume(WaveHandle handle, std::uint32_t& volume) = 0;
    virtual std::uint32_t setVolume(WaveHandle handle, std::uint32_t volume) = 0;
    // Pitch and playback rate: 16.16 fixed point.
    virtual std::uint32_t getPitch(WaveHandle handle, std::uint32_t& pitch) = 0;
    virtual std::uint32_t setPitch(WaveHandle handle, std::uint32_t pitch) = 0;
    virtual std::uint32_t getPlaybackRate(WaveHandle handle, std::uint32_t& rate) = 0;
    virtual std::uint32_t setPlaybackRate(WaveHandle handle, std::uint32_t rate) = 0;
};

class WaveInDevice : public WaveDevice {
public:
    static constexpr bool Output = false;
    static constexpr WaveMessage OpenMessage = WimOpen;
    static constexpr WaveMessage DoneMessage = WimData;
    static constexpr WaveMessage CloseMessage = WimClose;

    virtual std::uint32_t addBuffer(WaveHandle handle, WaveHeader* header) = 0;
    virtual std::uint32_t start(WaveHandle handle) = 0;
    // Stops recording; the partly filled head buffer is returned, the others stay queued.
    virtual std::uint32_t stop(WaveHandle handle) = 0;
};

// The checks every device makes on the header records it is handed, and the flags it sets.
// Prepare: the header and its data must be there and it must not be queued.
std::uint32_t prepareWaveHeader(WaveHeader* header);
// Unprepare: the header must not be queued.
std::uint32_t unprepareWaveHeader(WaveHeader* header);
// Queue (write or add): the header must be prepared and not queued yet; it is marked queued.
std::uint32_t enqueueWaveHeader(WaveHeader* header);
// The device is done with a queued header.
void markWaveHeaderDone(WaveHeader* header);

// The ALSA devices. Device IDs: -1 and 0 are the default PCM ($QUORVALE_PCM when set, else
// "default"); 1..n are the sound cards ("plughw:<card>").
std::shared_ptr<WaveOutDevice> makeAlsaWaveOutDevice();
std::shared_ptr<WaveInDevice> makeAlsaWaveInDevice();

// The ALSA PCM name of a device ID; empty when there is no such device.
std::string alsaPcmName(int deviceId);

} // namespace platform
