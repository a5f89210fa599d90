/*
 * Implements scripted wave devices whose state changes only when a test or the code under test
 * calls in. Device calls pass through deviceCall, which logs the call name, applies any scripted
 * failure, checks the handle and then runs a per-call action under the recursive mutex. Queued
 * headers wait in m_queue until finishHead pops one, marks it done and posts it to the callback
 * stored at open; output finishes buffers on complete, input fills them on record. CaptureFilePcm
 * instead writes an ALSA configuration and sets environment overrides for the real devices.
 */
#include "support/fake_wave_device.h"

#include <algorithm>
#include <cstring>
#include <fstream>

using namespace platform;

namespace testsupport {

namespace {
// These names are what calls() logs and what count() must be given.
const char* callName(WaveCall call)
{
    switch (call) {
    case WaveCall::Query: return "query";
    case WaveCall::Open: return "open";
    case WaveCall::Close: return "close";
    case WaveCall::Prepare: return "prepare";
    case WaveCall::Unprepare: return "unprepare";
    case WaveCall::Write: return "write";
    case WaveCall::AddBuffer: return "addBuffer";
    case WaveCall::Pause: return "pause";
    case WaveCall::Restart: return "restart";
    case WaveCall::Start: return "start";
    case WaveCall::Stop: return "stop";
    case WaveCall::Reset: return "reset";
    case WaveCall::Position: return "position";
    case WaveCall::GetVolume: return "getVolume";
    case WaveCall::SetVolume: return "setVolume";
    case WaveCall::GetPitch: return "getPitch";
    case WaveCall::SetPitch: return "setPitch";
    case WaveCall::GetRate: return "getPlaybackRate";
    case WaveCall::SetRate: return "setPlaybackRate";
    case WaveCall::Caps: return "caps";
    }
    return "?";
}
} // namespace

void FakeWaveBase::fail(WaveCall call, std::uint32_t code, int times)
{
    std::lock_guard lock(m_mutex);
    m_failures[call] = {code, times};
}

std::vector<std::string> FakeWaveBase::calls() const
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

int FakeWaveBase::count(const std::string& call) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), call));
}

void FakeWaveBase::clearCalls()
{
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

bool FakeWaveBase::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_handle != 0;
}

WaveFormatEx FakeWaveBase::openedFormat() const
{
    std::lock_guard lock(m_mutex);
    return m_format;
}

std::vector<WaveHeader*> FakeWaveBase::queued() const
{
    std::lock_guard lock(m_mutex);
    return {m_queue.begin(), m_queue.end()};
}

std::uint32_t FakeWaveBase::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::uint32_t>(m_queue.size());
}

// The call is logged even when it fails. With times 1 the first call returns the code and the
// count drops to 0, so later calls succeed; a negative count is never decremented, so every call
// fails.
bool FakeWaveBase::failing(WaveCall call, std::uint32_t& code)
{
    m_calls.push_back(callName(call));
    auto it = m_failures.find(call);
    if (it == m_failures.end() || it->second.second == 0)
        return false;
    code = it->second.first;
    if (it->second.second > 0)
        --it->second.second;
    return true;
}

// A scripted failure is returned before the handle is checked, so it wins even on a closed device;
// handle 0 is always refused.
std::uint32_t FakeWaveBase::deviceCall(WaveCall call, WaveHandle handle,
                                       const std::function<std::uint32_t()>& action)
{
    std::lock_guard lock(m_mutex);
    std::uint32_t code = 0;
    if (failing(call, code))
        return code;
    if (handle == 0 || handle != m_handle)
        return WaveInvalidHandle;
    return action();
}

std::uint32_t FakeWaveBase::supportedCall(WaveCall call, WaveHandle handle, std::uint32_t bit,
                                          const std::function<void()>& action)
{
    // The handle is checked before the capability, so a bad handle gives WaveInvalidHandle even
    // for an unsupported call.
    return deviceCall(call, handle, [&]() -> std::uint32_t {
        if (!(caps.support & bit))
            return WaveNotSupported;
        action();
        return WaveNoError;
    });
}

std::uint32_t FakeWaveBase::capsFor(int deviceId, WaveCaps& out)
{
    std::lock_guard lock(m_mutex);
    std::uint32_t code = 0;
    if (failing(WaveCall::Caps, code))
        return code;
    if (deviceId < WaveMapper || deviceId >= static_cast<int>(numDevs))
        return WaveBadDeviceId;
    out = caps;
    return WaveNoError;
}

std::uint32_t FakeWaveBase::openDevice(WaveHandle* handle, int deviceId, const WaveFormatEx& format,
                                       WaveCallback* cb, std::uint32_t flags, std::uint32_t openMessage)
{
    std::lock_guard lock(m_mutex);
    std::uint32_t code = 0;
    // A format query is logged as query, not open, and sets no handle, callback or message.
    if (flags & WaveFormatQuery)
        return failing(WaveCall::Query, code) ? code : WaveNoError;
    if (failing(WaveCall::Open, code))
        return code;
    if (deviceId < WaveMapper || deviceId >= static_cast<int>(numDevs))
        return WaveBadDeviceId;
    if (m_handle)
        return WaveAllocated;
    if (!handle || !cb)
        return WaveInvalidParam;
    // Handles come from a counter starting at 100, so a handle from an earlier open is refused
    // after close.
    m_handle = m_nextHandle++;
    m_callback = cb;
    m_format = format;
    position = 0;
    restState();
    *handle = m_handle;
    // The message is posted under the lock; if the callback calls back into the device on this
    // thread, the recursive mutex lets it lock again.
    cb->post(openMessage, nullptr);
    return WaveNoError;
}

std::uint32_t FakeWaveBase::closeDevice(WaveHandle handle, std::uint32_t closeMessage)
{
    return deviceCall(WaveCall::Close, handle, [&]() -> std::uint32_t {
        // Close is refused while buffers are queued, so the callback stays set for every header
        // still to be posted back.
        if (!m_queue.empty())
            return WaveStillPlaying;
        m_callback->post(closeMessage, nullptr);
        m_callback = nullptr;
        m_handle = 0;
        return WaveNoError;
    });
}

std::uint32_t FakeWaveBase::queueHeader(WaveCall call, WaveHandle handle, WaveHeader* h)
{
    return deviceCall(call, handle, [&] {
        // Only a header that enqueueWaveHeader accepts joins the queue and is later posted back.
        const std::uint32_t r = enqueueWaveHeader(h);
        if (r == WaveNoError)
            m_queue.push_back(h);
        return r;
    });
}

std::uint32_t FakeWaveBase::positionOf(WaveHandle handle, WaveTime& time)
{
    return deviceCall(WaveCall::Position, handle, [&] {
        // Example: blockAlign 4 and position 4096 give sample 1024; any other type, or a zero
        // blockAlign, is answered in bytes.
        if (time.type == TimeSamples && m_format.blockAlign) {
            time.sample = position / m_format.blockAlign;
        } else {
            time.type = TimeBytes; // what the fake tells in any other case
            time.bytes = position;
        }
        return WaveNoError;
    });
}

std::uint32_t FakeWaveBase::resetDevice(WaveHandle handle, std::uint32_t doneMessage)
{
    return deviceCall(WaveCall::Reset, handle, [&] {
        restState();
        while (!m_queue.empty())
            finishHead(doneMessage);
        position = 0;
        return WaveNoError;
    });
}

void FakeWaveBase::finishHead(std::uint32_t message)
{
    // Callers check that the queue is not empty; the callback is set whenever it is, because close
    // refuses while headers are queued.
    WaveHeader* h = m_queue.front();
    m_queue.pop_front();
    markWaveHeaderDone(h);
    m_callback->post(message, h);
}

// ---- output

std::uint32_t FakeWaveOutDevice::write(WaveHandle handle, WaveHeader* header)
{
    std::lock_guard lock(m_mutex);
    // queueHeader locks again; the recursive mutex allows it, and holding the lock here keeps the
    // queueing and its record in m_written together.
    const std::uint32_t r = queueHeader(WaveCall::Write, handle, header);
    if (r == WaveNoError)
        m_written.emplace_back(header->data, header->bufferLength);
    return r;
}

std::uint32_t FakeWaveOutDevice::pause(WaveHandle handle)
{
    return deviceCall(WaveCall::Pause, handle, [&] {
        m_paused = true;
        return WaveNoError;
    });
}

std::uint32_t FakeWaveOutDevice::restart(WaveHandle handle)
{
    return deviceCall(WaveCall::Restart, handle, [&] {
        m_paused = false;
        return WaveNoError;
    });
}

std::uint32_t FakeWaveOutDevice::getVolume(WaveHandle handle, std::uint32_t& v)
{
    return supportedCall(WaveCall::GetVolume, handle, SupportVolume, [&] { v = volume; });
}

std::uint32_t FakeWaveOutDevice::setVolume(WaveHandle handle, std::uint32_t v)
{
    return supportedCall(WaveCall::SetVolume, handle, SupportVolume, [&] {
        // Without SupportLRVolume the low 16 bits serve both channels: 0xABCD1234 becomes
        // 0x12341234.
        volume = (caps.support & SupportLRVolume) ? v : ((v & 0xFFFF) | ((v & 0xFFFF) << 16));
    });
}

std::uint32_t FakeWaveOutDevice::getPitch(WaveHandle handle, std::uint32_t& v)
{
    return supportedCall(WaveCall::GetPitch, handle, SupportPitch, [&] { v = pitch; });
}

std::uint32_t FakeWaveOutDevice::setPitch(WaveHandle handle, std::uint32_t v)
{
    return supportedCall(WaveCall::SetPitch, handle, SupportPitch, [&] { pitch = v; });
}

std::uint32_t FakeWaveOutDevice::getPlaybackRate(WaveHandle handle, std::uint32_t& v)
{
    return supportedCall(WaveCall::GetRate, handle, SupportPlaybackRate, [&] { v = playbackRate; });
}

std::uint32_t FakeWaveOutDevice::setPlaybackRate(WaveHandle handle, std::uint32_t v)
{
    return supportedCall(WaveCall::SetRate, handle, SupportPlaybackRate, [&] { playbackRate = v; });
}

bool FakeWaveOutDevice::complete()
{
    std::lock_guard lock(m_mutex);
    if (m_queue.empty() || m_paused)
        return false;
    // Position advances by the whole buffer, as if it played in full, before it is posted with
    // WomDone.
    position += m_queue.front()->bufferLength;
    finishHead(WomDone);
    return true;
}

bool FakeWaveBase::fail()
{
    std::lock_guard lock(m_mutex);
    // Only an open device has a callback; the handle is left open.
    if (!m_callback)
        return false;
    m_callback->post(platform::WaveDeviceFailed, nullptr);
    return true;
}

std::vector<std::string> FakeWaveOutDevice::written() const
{
    std::lock_guard lock(m_mutex);
    return m_written;
}

bool FakeWaveOutDevice::paused() const
{
    std::lock_guard lock(m_mutex);
    return m_paused;
}

// ---- input

std::uint32_t FakeWaveInDevice::addBuffer(WaveHandle handle, WaveHeader* header)
{
    std::lock_guard lock(m_mutex);
    const std::uint32_t r = queueHeader(WaveCall::AddBuffer, handle, header);
    if (r == WaveNoError)
        header->bytesRecorded = 0;
    return r;
}

std::uint32_t FakeWaveInDevice::start(WaveHandle handle)
{
    return deviceCall(WaveCall::Start, handle, [&] {
        m_recording = true;
        return WaveNoError;
    });
}

std::uint32_t FakeWaveInDevice::stop(WaveHandle handle)
{
    return deviceCall(WaveCall::Stop, handle, [&] {
        m_recording = false;
        // The head comes back only when it holds recorded bytes; an empty head stays queued.
        if (!m_queue.empty() && m_queue.front()->bytesRecorded > 0)
            finishHead(WimData);
        return WaveNoError;
    });
}

std::size_t FakeWaveInDevice::record(const std::string& bytes)
{
    std::lock_guard lock(m_mutex);
    std::size_t taken = 0;
    while (m_recording && taken < bytes.size() && !m_queue.empty()) {
        WaveHeader* h = m_queue.front();
        // Example: two queued 100-byte buffers and 250 bytes: each buffer takes 100 and is posted,
        // the queue empties, and 200 is returned.
        const std::size_t n = std::min<std::size_t>(h->bufferLength - h->bytesRecorded, bytes.size() - taken);
        std::memcpy(h->data + h->bytesRecorded, bytes.data() + taken, n);
        h->bytesRecorded += static_cast<std::uint32_t>(n);
        taken += n;
        position += static_cast<std::uint32_t>(n);
        if (h->bytesRecorded == h->bufferLength)
            finishHead(WimData);
    }
    return taken;
}

bool FakeWaveInDevice::returnHead()
{
    std::lock_guard lock(m_mutex);
    // Works whether or not recording is on, and returns the head with whatever bytesRecorded it
    // has, zero included.
    if (m_queue.empty())
        return false;
    finishHead(WimData);
    return true;
}

bool FakeWaveInDevice::recording() const
{
    std::lock_guard lock(m_mutex);
    return m_recording;
}

// ---- capture from a file

CaptureFilePcm::CaptureFilePcm(const std::string& folder, const std::string& inputFile)
{
    const std::string system = "/usr/share/alsa/alsa.conf";
    // Without the system configuration nothing is written or overridden and ok() stays false.
    if (!std::ifstream(system))
        return;
    const std::string conf = folder + "/quorvale_capture.conf";
    std::ofstream out(conf);
    out << "pcm.quorvale_capture {\n"
           "    type file\n"
           "    slave.pcm null\n"
           "    file \"/dev/null\"\n"
           "    infile \"" << inputFile << "\"\n"
           "    format raw\n"
           "}\n";
    out.close();
    if (!out)
        return;
    // The system file stays first in the path and the new file follows, so the extra PCM is
    // defined along with the usual configuration; both overrides are undone when this object is
    // destroyed.
    m_config = std::make_unique<EnvOverride>("ALSA_CONFIG_PATH", system + ":" + conf);
    m_pcm = std::make_unique<PcmOverride>("quorvale_capture");
    m_ok = true;
}

} // namespace testsupport
