// The ALSA wave devices against the null PCM (which takes and gives frames at once, so the
// device paces itself by the clock) and a file PCM whose output is compared with sox.

#include "support/needs.h"
#include "platform/wave_device.h"

#include "support/fake_wave_device.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

using namespace platform;
using testsupport::PcmOverride;

namespace {

// Collects posted notifications; the test waits for them with a bound.
class Collector final : public WaveCallback {
public:
    // The message and header exactly as the device posted them.
    struct Note {
        std::uint32_t message;
        WaveHeader* header;
    };
    // The device may call this from its own thread, so the queue is locked and waiters are woken.
    void post(std::uint32_t message, WaveHeader* header) override
    {
        std::lock_guard lock(m_mutex);
        m_notes.push_back({message, header});
        m_cv.notify_all();
    }
    // The next notification, or message 0 when none came within the time.
    Note next(int timeoutMs = 3000)
    {
        std::unique_lock lock(m_mutex);
        // The predicate guards against spurious wake-ups; on a timeout the {0, nullptr} note tells
        // the test that nothing came.
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_notes.empty(); }))
            return {0, nullptr};
        Note n = m_notes.front();
        m_notes.pop_front();
        return n;
    }
    // The count without waiting, for checks that nothing has been posted yet or that everything
    // already has.
    std::size_t pending()
    {
        std::lock_guard lock(m_mutex);
        return m_notes.size();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Note> m_notes;
};

// blockAlign is the bytes of one frame: pcm(2, 16, 8000) gives 2 * 16 / 8 = 4 bytes and 4 * 8000 =
// 32000 bytes a second.
WaveFormatEx pcm(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate)
{
    WaveFormatEx f;
    f.formatTag = WaveFormatPcm;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

// A header with a block of its own.
struct Buffer {
    // The header points into bytes, which is never resized. A copy of a Buffer would keep the
    // original's pointer, so tests hold Buffers in place or through unique_ptr.
    explicit Buffer(std::size_t size, char fill = 0) : bytes(size, fill)
    {
        header.data = bytes.data();
        header.bufferLength = static_cast<std::uint32_t>(size);
    }
    std::vector<char> bytes;
    WaveHeader header;
};

// A device of one direction (WaveOutDevice or WaveInDevice) on the null PCM; what is still
// open at the end of a test is reset and closed.
template <class Device>
class AlsaWaveTest : public ::testing::Test {
protected:
    // The "null" override is made before the device, so the device picks up that PCM name;
    // Device::Output chooses the output or input factory at compile time.
    void SetUp() override
    {
        override_ = std::make_unique<PcmOverride>("null");
        if constexpr (Device::Output)
            device = makeAlsaWaveOutDevice();
        else
            device = makeAlsaWaveInDevice();
    }
    // Opening with a callback posts the direction's open message. Reading it here means later
    // next() calls see only the test's own notifications.
    void openDevice(const WaveFormatEx& f)
    {
        ASSERT_EQ(device->open(&handle, WaveMapper, f, &collector, 0), WaveNoError);
        ASSERT_NE(handle, 0u);
        ASSERT_EQ(collector.next().message, Device::OpenMessage);
    }
    // Reset comes before close because close refuses while buffers are queued, returning
    // WaveStillPlaying; tests that close for themselves set handle to 0 to skip this.
    void TearDown() override
    {
        if (handle) {
            device->reset(handle);
            device->close(handle);
        }
    }
    // Declared first, so it is destroyed last, after the device has been released.
    std::unique_ptr<PcmOverride> override_;
    std::shared_ptr<Device> device;
    Collector collector;
    WaveHandle handle = 0;
};

using AlsaWaveOutTest = AlsaWaveTest<WaveOutDevice>;
using AlsaWaveInTest = AlsaWaveTest<WaveInDevice>;

// The mapper and device 0 both name the override's PCM, while -2 and 1000 name none. With
// QUORVALE_PCM cleared, the mapper falls back to "default".
TEST(AlsaWaveNames, DeviceIdsMapToPcmNames)
{
    PcmOverride null("null");
    EXPECT_EQ(alsaPcmName(WaveMapper), "null");
    EXPECT_EQ(alsaPcmName(0), "null");
    EXPECT_EQ(alsaPcmName(-2), "");
    EXPECT_EQ(alsaPcmName(1000), "");
    unsetenv("QUORVALE_PCM");
    EXPECT_EQ(alsaPcmName(WaveMapper), "default");
}

// A WaveFormatQuery needs no handle or callback and opens nothing. 24-bit samples and format tag 2
// are refused as bad formats, and device id 1000 as a bad id.
TEST_F(AlsaWaveOutTest, FormatQueryAndRefusals)
{
    const WaveFormatEx good = pcm(2, 8, 48000);
    EXPECT_EQ(device->open(nullptr, WaveMapper, good, nullptr, WaveFormatQuery), WaveNoError);
    EXPECT_EQ(collector.pending(), 0u); // a query opens nothing
    WaveFormatEx bits24 = pcm(1, 16, 8000);
    bits24.bitsPerSample = 24;
    bits24.blockAlign = 3;
    bits24.avgBytesPerSec = 24000;
    EXPECT_EQ(device->open(nullptr, WaveMapper, bits24, nullptr, WaveFormatQuery), WaveBadFormat);
    WaveFormatEx adpcm = good;
    adpcm.formatTag = 2;
    EXPECT_EQ(device->open(nullptr, WaveMapper, adpcm, nullptr, WaveFormatQuery), WaveBadFormat);
    EXPECT_EQ(device->open(nullptr, 1000, good, nullptr, WaveFormatQuery), WaveBadDeviceId);
    WaveCaps caps;
    EXPECT_EQ(device->getDevCaps(WaveMapper, caps), WaveNoError);
    EXPECT_EQ(caps.productName, "null");
    EXPECT_TRUE(caps.support & SupportVolume);
    EXPECT_FALSE(caps.support & SupportPitch);
    EXPECT_GE(device->getNumDevs(), 1u);
}

// An unknown PCM name must fail without any text from ALSA reaching stderr.
TEST_F(AlsaWaveOutTest, AlsaKeepsQuietAboutAnUnknownPcm)
{
    PcmOverride bad("no_such_pcm_quorvale");
    testing::internal::CaptureStderr();
    EXPECT_NE(device->open(nullptr, WaveMapper, pcm(1, 8, 8000), nullptr, WaveFormatQuery), WaveNoError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Follows one header through its flags: an unprepared write is refused, a queued header refuses a
// second write, an unprepare and a close, and reset hands it back as done and no longer queued.
TEST_F(AlsaWaveOutTest, HeaderFlagsAndTheirErrors)
{
    openDevice(pcm(1, 8, 8000));
    // 8-bit mono at 8000 Hz is 8000 bytes a second, so this is one second of unsigned 8-bit
    // silence (0x80).
    Buffer b(8000, '\x80'); // one second
    EXPECT_EQ(device->write(handle, &b.header), WaveUnprepared);
    EXPECT_EQ(device->prepareHeader(handle, &b.header), WaveNoError);
    EXPECT_TRUE(b.header.flags & WaveHeaderPrepared);
    EXPECT_EQ(device->write(handle, &b.header), WaveNoError);
    EXPECT_TRUE(b.header.flags & WaveHeaderInQueue);
    EXPECT_FALSE(b.header.flags & WaveHeaderDone);
    EXPECT_EQ(device->write(handle, &b.header), WaveStillPlaying);
    EXPECT_EQ(device->unprepareHeader(handle, &b.header), WaveStillPlaying);
    EXPECT_EQ(device->close(handle), WaveStillPlaying);
    EXPECT_EQ(collector.pending(), 0u); // a second of audio is not done at once

    EXPECT_EQ(device->reset(handle), WaveNoError);
    const auto done = collector.next();
    EXPECT_EQ(done.message, WomDone);
    EXPECT_EQ(done.header, &b.header);
    EXPECT_TRUE(b.header.flags & WaveHeaderDone);
    EXPECT_FALSE(b.header.flags & WaveHeaderInQueue);
    EXPECT_EQ(device->unprepareHeader(handle, &b.header), WaveNoError);
    EXPECT_FALSE(b.header.flags & WaveHeaderPrepared);

    EXPECT_EQ(device->close(handle), WaveNoError);
    EXPECT_EQ(collector.next().message, WomClose);
    EXPECT_EQ(device->close(handle), WaveInvalidHandle);
    EXPECT_EQ(device->write(handle, &b.header), WaveInvalidHandle);
    // The handle is no longer valid after the close, so TearDown must not touch it.
    handle = 0;
    // A short wait shows that no notification follows WomClose.
    EXPECT_EQ(collector.next(100).message, 0u); // nothing after the close
}

// 16-bit mono at 8000 Hz is 16000 bytes a second, so each 1600-byte buffer is 100 ms. When each
// WomDone arrives, the position must already have reached that buffer's end.
TEST_F(AlsaWaveOutTest, BuffersComeBackInOrderAtTheClockPace)
{
    openDevice(pcm(1, 16, 8000));
    Buffer a(1600), b(1600), c(1600); // 100 ms each
    for (Buffer* x : {&a, &b, &c}) {
        ASSERT_EQ(device->prepareHeader(handle, &x->header), WaveNoError);
        ASSERT_EQ(device->write(handle, &x->header), WaveNoError);
    }
    WaveTime t;
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_LT(t.bytes, 4800u); // the null device took it all, but the clock has not run

    std::uint32_t end = 0;
    for (Buffer* x : {&a, &b, &c}) {
        const auto n = collector.next();
        EXPECT_EQ(n.message, WomDone);
        EXPECT_EQ(n.header, &x->header);
        end += 1600;
        ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
        EXPECT_GE(t.bytes, end) << "done before played";
    }
    t.type = TimeSamples;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.type, TimeSamples);
    // 4800 bytes / 2 bytes a frame = 2400 samples, and 2400 / 8000 Hz = 300 ms below.
    EXPECT_EQ(t.sample, 2400u); // nothing more to play: the position stays
    t.type = TimeMs;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.ms, 300u);
    // TimeSmpte is not offered, so the device rewrites the type to TimeBytes and fills in bytes.
    t.type = TimeSmpte; // not offered: bytes instead
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.type, TimeBytes);
    EXPECT_EQ(t.bytes, 4800u);

    ASSERT_EQ(device->reset(handle), WaveNoError);
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    // Reset takes the position back to zero.
    EXPECT_EQ(t.bytes, 0u);
}

// A pause before anything is queued must still hold the first buffer: 80 bytes is 10 ms, yet
// nothing comes within 150 ms until restart().
TEST_F(AlsaWaveOutTest, PauseBeforeTheStreamStartsHoldsIt)
{
    openDevice(pcm(1, 8, 8000));
    ASSERT_EQ(device->pause(handle), WaveNoError);
    Buffer a(80); // 10 ms
    ASSERT_EQ(device->prepareHeader(handle, &a.header), WaveNoError);
    ASSERT_EQ(device->write(handle, &a.header), WaveNoError);
    EXPECT_EQ(collector.next(150).message, 0u); // held while paused
    WaveTime t;
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.bytes, 0u);
    ASSERT_EQ(device->restart(handle), WaveNoError);
    const auto n = collector.next();
    EXPECT_EQ(n.message, WomDone);
    EXPECT_EQ(n.header, &a.header);
}

// Ten 100 ms buffers must come back within 800 to 2500 ms, so done notifications follow the clock
// and not the null PCM taking data at once.
TEST_F(AlsaWaveOutTest, TenBuffersOfAHundredMillisecondsTakeAboutASecond)
{
    // The null device takes everything at once; the clock paces it. Generous bounds.
    openDevice(pcm(1, 16, 8000));
    std::vector<std::unique_ptr<Buffer>> buffers;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        buffers.push_back(std::make_unique<Buffer>(1600));
        ASSERT_EQ(device->prepareHeader(handle, &buffers.back()->header), WaveNoError);
        ASSERT_EQ(device->write(handle, &buffers.back()->header), WaveNoError);
    }
    for (auto& b : buffers)
        ASSERT_EQ(collector.next().header, &b->header);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, 800);
    EXPECT_LE(ms, 2500);
}

// Polls until at least 400 bytes (50 ms) have played, then pauses. At most 3600 bytes (450 ms)
// remain, so 700 ms without a WomDone shows the pause holds.
TEST_F(AlsaWaveOutTest, PauseFreezesThePositionWithoutDoneNotifications)
{
    openDevice(pcm(1, 8, 8000));
    Buffer a(4000); // half a second
    ASSERT_EQ(device->prepareHeader(handle, &a.header), WaveNoError);
    ASSERT_EQ(device->write(handle, &a.header), WaveNoError);
    WaveTime t;
    t.type = TimeBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    } while (t.bytes < 400 && std::chrono::steady_clock::now() < deadline);
    ASSERT_EQ(device->pause(handle), WaveNoError);
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    const std::uint32_t frozen = t.bytes;
    EXPECT_GT(frozen, 0u);
    EXPECT_LT(frozen, 4000u);
    EXPECT_EQ(collector.next(700).message, 0u); // longer than the rest of the buffer
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.bytes, frozen);
    ASSERT_EQ(device->restart(handle), WaveNoError);
    EXPECT_EQ(collector.next().header, &a.header);
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.bytes, 4000u);
}

// 2 channels × 16 bits × 44100 Hz = 176400 bytes a second. Reset while paused must post all four
// done notices at once and also lift the pause, as the 1764-byte (10 ms) buffer then shows.
TEST_F(AlsaWaveOutTest, ResetReturnsEveryBufferAndClearsThePause)
{
    openDevice(pcm(2, 16, 44100));
    std::vector<std::unique_ptr<Buffer>> buffers;
    for (int i = 0; i < 4; ++i) {
        buffers.push_back(std::make_unique<Buffer>(176400)); // a second each
        ASSERT_EQ(device->prepareHeader(handle, &buffers.back()->header), WaveNoError);
        ASSERT_EQ(device->write(handle, &buffers.back()->header), WaveNoError);
    }
    ASSERT_EQ(device->pause(handle), WaveNoError);
    ASSERT_EQ(device->reset(handle), WaveNoError);
    EXPECT_EQ(collector.pending(), 4u); // all of them at once, none left behind
    for (auto& b : buffers) {
        const auto n = collector.next();
        EXPECT_EQ(n.message, WomDone);
        EXPECT_EQ(n.header, &b->header);
    }
    // Not paused any more: a new buffer plays.
    Buffer a(1764);
    ASSERT_EQ(device->prepareHeader(handle, &a.header), WaveNoError);
    ASSERT_EQ(device->write(handle, &a.header), WaveNoError);
    EXPECT_EQ(collector.next().header, &a.header);
}

// The volume starts at full (0xFFFFFFFF) and reads back exactly as set; pitch and playback rate
// are refused in both directions.
TEST_F(AlsaWaveOutTest, VolumeIsKeptPerChannelAndPitchIsUnsupported)
{
    openDevice(pcm(2, 16, 8000));
    std::uint32_t v = 0;
    ASSERT_EQ(device->getVolume(handle, v), WaveNoError);
    EXPECT_EQ(v, 0xFFFFFFFFu);
    ASSERT_EQ(device->setVolume(handle, 0x40008000u), WaveNoError);
    ASSERT_EQ(device->getVolume(handle, v), WaveNoError);
    EXPECT_EQ(v, 0x40008000u);
    std::uint32_t p = 0;
    EXPECT_EQ(device->getPitch(handle, p), WaveNotSupported);
    EXPECT_EQ(device->setPitch(handle, 0x10000), WaveNotSupported);
    EXPECT_EQ(device->getPlaybackRate(handle, p), WaveNotSupported);
    EXPECT_EQ(device->setPlaybackRate(handle, 0x10000), WaveNotSupported);
}

// Plays through a file PCM and returns what reached the file.
std::string playToFile(const std::string& path, const WaveFormatEx& f, const std::string& audio,
                       std::uint32_t volume)
{
    // The file PCM writes the raw samples it is given to path, so the file holds what the device
    // played.
    PcmOverride file("file:FILE=" + path + ",FORMAT=raw");
    auto device = makeAlsaWaveOutDevice();
    Collector collector;
    WaveHandle h = 0;
    EXPECT_EQ(device->open(&h, WaveMapper, f, &collector, 0), WaveNoError);
    EXPECT_EQ(collector.next().message, WomOpen);
    device->setVolume(h, volume);
    // Two buffers, split at an odd frame count.
    const std::size_t split = (audio.size() / f.blockAlign / 3) * f.blockAlign;
    Buffer a(split), b(audio.size() - split);
    std::memcpy(a.bytes.data(), audio.data(), split);
    std::memcpy(b.bytes.data(), audio.data() + split, audio.size() - split);
    for (Buffer* x : {&a, &b}) {
        device->prepareHeader(h, &x->header);
        device->write(h, &x->header);
    }
    EXPECT_EQ(collector.next().header, &a.header);
    EXPECT_EQ(collector.next().header, &b.header);
    // The file is read only after the close.
    EXPECT_EQ(device->close(h), WaveNoError);
    EXPECT_EQ(collector.next().message, WomClose);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Returns an empty string if sox fails or runs longer than 10 s; the size check then fails the
// test.
std::string soxRaw(const QStringList& args)
{
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(10000) || sox.exitCode() != 0)
        return {};
    return sox.readAllStandardOutput().toStdString();
}

TEST(AlsaWaveFile, PlaysTheSamplesSoxMade)
{
    // The test is skipped where sox is not installed.
    QUORVALE_NEEDS(!QStandardPaths::findExecutable("sox").isEmpty(), "sox");
    QTemporaryDir dir;
    const std::string sine = soxRaw({"-n", "-r", "8000", "-c", "2", "-b", "16", "-e", "signed",
                                     "-t", "raw", "-", "synth", "0.25", "sine", "440", "sine", "660"});
    // 0.25 s × 8000 Hz × 2 channels × 2 bytes = 8000 bytes.
    ASSERT_EQ(sine.size(), 8000u);
    const std::string out = playToFile(dir.filePath("full.raw").toStdString(), pcm(2, 16, 8000),
                                       sine, 0xFFFFFFFFu);
    // At full volume the samples must reach the file unchanged.
    EXPECT_TRUE(out == sine) << "file holds " << out.size() << " bytes";

    // Half volume on the right channel only, checked against sox's own gain on that channel.
    const std::string half = playToFile(dir.filePath("half.raw").toStdString(), pcm(2, 16, 8000),
                                        sine, 0x7FFFFFFFu);
    ASSERT_EQ(half.size(), sine.size());
    int maxDiff = 0;
    // Each 4-byte frame is a left then a right int16. The left channel must be unchanged and the
    // right about halved; 0x7FFF is just under half, so rounding may differ by one.
    for (std::size_t i = 0; i + 3 < sine.size(); i += 4) {
        std::int16_t l0, r0, l1, r1;
        std::memcpy(&l0, &sine[i], 2);
        std::memcpy(&r0, &sine[i + 2], 2);
        std::memcpy(&l1, &half[i], 2);
        std::memcpy(&r1, &half[i + 2], 2);
        EXPECT_EQ(l0, l1);
        maxDiff = std::max(maxDiff, std::abs(r0 / 2 - r1));
    }
    EXPECT_LE(maxDiff, 1);
}

// 8-bit samples are unsigned around 0x80, so a quarter volume (0x4000 on both channels) must scale
// about that midpoint and leave silence unchanged.
TEST(AlsaWaveFile, EightBitSilenceStaysAtTheMidpoint)
{
    QTemporaryDir dir;
    const std::string silence(400, '\x80');
    const std::string out = playToFile(dir.filePath("s.raw").toStdString(), pcm(1, 8, 8000),
                                       silence, 0x40004000u);
    EXPECT_EQ(out, silence);
}

// One buffer flagged both begin and end loop, with loops = 3, plays its 80 bytes three times. It
// comes back with a single WomDone, and the position counts all 240 bytes.
TEST(AlsaWaveFile, ALoopedBufferPlaysItsLoopCount)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("loop.raw").toStdString();
    PcmOverride file("file:FILE=" + path + ",FORMAT=raw");
    auto device = makeAlsaWaveOutDevice();
    Collector collector;
    WaveHandle h = 0;
    ASSERT_EQ(device->open(&h, WaveMapper, pcm(1, 8, 8000), &collector, 0), WaveNoError);
    EXPECT_EQ(collector.next().message, WomOpen);
    Buffer a(80);
    for (std::size_t i = 0; i < a.bytes.size(); ++i)
        a.bytes[i] = static_cast<char>(i);
    a.header.flags = WaveHeaderBeginLoop | WaveHeaderEndLoop;
    a.header.loops = 3;
    ASSERT_EQ(device->prepareHeader(h, &a.header), WaveNoError);
    ASSERT_EQ(device->write(h, &a.header), WaveNoError);
    EXPECT_EQ(collector.next().header, &a.header);
    WaveTime t;
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(h, t), WaveNoError);
    EXPECT_EQ(t.bytes, 240u);
    ASSERT_EQ(device->close(h), WaveNoError);
    std::ifstream in(path, std::ios::binary);
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    const std::string once(a.bytes.begin(), a.bytes.end());
    EXPECT_EQ(out, once + once + once);
}

// A to C play twice, as A's loop count says, and D once: 2 * 560 + 160 = 1280 bytes. Each buffer
// is still returned once, in order.
TEST(AlsaWaveFile, ALoopOverSeveralBuffersPlaysThemAllAgain)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("loops.raw").toStdString();
    PcmOverride file("file:FILE=" + path + ",FORMAT=raw");
    auto device = makeAlsaWaveOutDevice();
    Collector collector;
    WaveHandle h = 0;
    ASSERT_EQ(device->open(&h, WaveMapper, pcm(1, 16, 8000), &collector, 0), WaveNoError);
    EXPECT_EQ(collector.next().message, WomOpen);
    // A (begin, twice) B C (end), then D once; the loop count of B is not looked at.
    Buffer a(160, 'a'), b(320, 'b'), c(80, 'c'), d(160, 'd');
    a.header.flags = WaveHeaderBeginLoop;
    a.header.loops = 2;
    b.header.loops = 5;
    c.header.flags = WaveHeaderEndLoop;
    for (Buffer* x : {&a, &b, &c, &d}) {
        ASSERT_EQ(device->prepareHeader(h, &x->header), WaveNoError);
        ASSERT_EQ(device->write(h, &x->header), WaveNoError);
    }
    for (Buffer* x : {&a, &b, &c, &d})
        EXPECT_EQ(collector.next().header, &x->header);
    WaveTime t;
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(h, t), WaveNoError);
    EXPECT_EQ(t.bytes, 2 * (160 + 320 + 80) + 160u);
    ASSERT_EQ(device->close(h), WaveNoError);
    std::ifstream in(path, std::ios::binary);
    const std::string out{std::istreambuf_iterator<char>(in), {}};
    const std::string pass = std::string(160, 'a') + std::string(320, 'b') + std::string(80, 'c');
    EXPECT_TRUE(out == pass + pass + std::string(160, 'd')) << "file holds " << out.size() << " bytes";
}

// 2 channels of 8 bits at 8000 Hz is 16000 bytes a second, so each 800-byte buffer is 50 ms. The
// null PCM captures silence, so every 'x' must be overwritten with 0x80.
TEST_F(AlsaWaveInTest, CapturesSilenceIntoFullBuffersInOrder)
{
    openDevice(pcm(2, 8, 8000));
    Buffer a(800, 'x'), b(800, 'x'); // 50 ms each
    EXPECT_EQ(device->addBuffer(handle, &a.header), WaveUnprepared);
    for (Buffer* x : {&a, &b}) {
        ASSERT_EQ(device->prepareHeader(handle, &x->header), WaveNoError);
        ASSERT_EQ(device->addBuffer(handle, &x->header), WaveNoError);
    }
    // Buffers added before start() are only queued; nothing is captured or returned until start().
    EXPECT_EQ(collector.next(100).message, 0u); // nothing before the start
    ASSERT_EQ(device->start(handle), WaveNoError);
    for (Buffer* x : {&a, &b}) {
        const auto n = collector.next();
        ASSERT_EQ(n.message, WimData);
        EXPECT_EQ(n.header, &x->header);
        EXPECT_EQ(x->header.bytesRecorded, 800u);
        EXPECT_EQ(std::string(x->bytes.begin(), x->bytes.end()), std::string(800, '\x80'));
    }
    WaveTime t;
    t.type = TimeBytes;
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_GE(t.bytes, 1600u);
}

TEST(AlsaWaveCapture, AFileComesInBufferSizedPieces)
{
    QTemporaryDir dir;
    std::string input(2400, '\0');
    // i * 7 alone repeats every 256 bytes; adding i / 256 makes every 800-byte piece differ, so a
    // piece out of place is caught.
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<char>(i * 7 + i / 256);
    const std::string inPath = dir.filePath("in.raw").toStdString();
    std::ofstream(inPath, std::ios::binary) << input;
    testsupport::CaptureFilePcm file(dir.path().toStdString(), inPath);
    // The test is skipped where the capture PCM over the file cannot be set up.
    QUORVALE_NEEDS(file.ok(), "the ALSA configuration to extend");
    auto device = makeAlsaWaveInDevice();
    Collector collector;
    WaveHandle h = 0;
    ASSERT_EQ(device->open(&h, WaveMapper, pcm(1, 8, 8000), &collector, 0), WaveNoError);
    ASSERT_EQ(collector.next().message, WimOpen);
    Buffer a(800), b(800), c(800); // 100 ms each
    for (Buffer* x : {&a, &b, &c}) {
        ASSERT_EQ(device->prepareHeader(h, &x->header), WaveNoError);
        ASSERT_EQ(device->addBuffer(h, &x->header), WaveNoError);
    }
    ASSERT_EQ(device->start(h), WaveNoError);
    std::size_t offset = 0;
    for (Buffer* x : {&a, &b, &c}) {
        const auto n = collector.next();
        ASSERT_EQ(n.message, WimData);
        EXPECT_EQ(n.header, &x->header);
        ASSERT_EQ(x->header.bytesRecorded, 800u);
        EXPECT_TRUE(std::string(x->bytes.begin(), x->bytes.end()) == input.substr(offset, 800))
            << "piece at " << offset;
        offset += 800;
    }
    EXPECT_EQ(device->reset(h), WaveNoError);
    EXPECT_EQ(device->close(h), WaveNoError);
    EXPECT_EQ(collector.next().message, WimClose);
}

// 16-bit mono at 8000 Hz is 16000 bytes a second, so each 160000-byte buffer is ten seconds and
// cannot fill during the test.
TEST_F(AlsaWaveInTest, StopReturnsThePartialHeadAndResetTheRest)
{
    openDevice(pcm(1, 16, 8000));
    Buffer a(160000), b(160000); // ten seconds each
    for (Buffer* x : {&a, &b}) {
        ASSERT_EQ(device->prepareHeader(handle, &x->header), WaveNoError);
        ASSERT_EQ(device->addBuffer(handle, &x->header), WaveNoError);
    }
    ASSERT_EQ(device->start(handle), WaveNoError);
    WaveTime t;
    t.type = TimeBytes;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    do {
        ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    } while (t.bytes == 0 && std::chrono::steady_clock::now() < deadline);
    ASSERT_GT(t.bytes, 0u);
    // Stop returns the partly filled head buffer. It holds only whole 2-byte frames, while b stays
    // queued, so close is still refused.
    ASSERT_EQ(device->stop(handle), WaveNoError);
    const auto n = collector.next();
    ASSERT_EQ(n.message, WimData);
    EXPECT_EQ(n.header, &a.header);
    EXPECT_GT(a.header.bytesRecorded, 0u);
    EXPECT_LT(a.header.bytesRecorded, 160000u);
    EXPECT_EQ(a.header.bytesRecorded % 2, 0u);
    EXPECT_EQ(device->close(handle), WaveStillPlaying); // b is still queued
    // Reset returns b with nothing recorded and takes the position back to zero.
    ASSERT_EQ(device->reset(handle), WaveNoError);
    const auto m = collector.next();
    EXPECT_EQ(m.header, &b.header);
    EXPECT_EQ(b.header.bytesRecorded, 0u);
    ASSERT_EQ(device->getPosition(handle, t), WaveNoError);
    EXPECT_EQ(t.bytes, 0u);
    EXPECT_EQ(device->close(handle), WaveNoError);
    EXPECT_EQ(collector.next().message, WimClose);
    // Closed already, so TearDown must not reset or close it again.
    handle = 0;
}

} // namespace
