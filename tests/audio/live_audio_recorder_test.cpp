/*
 * Drives TLiveAudioRecorder against a FakeWaveInDevice that the fixture shares with it, recording
 * what the recorder does through callbacks that fill an EventLog, a list of received blocks and a
 * list of levels. Each test configures the recorder, activates it, feeds bytes with device->record
 * and then calls pump() so queued callbacks run before it inspects the log, the blocks and the
 * device's buffer queue. Device failures are armed with device->fail before the step that should
 * hit them. Async tests cannot pump, so they poll with waitUntil while callbacks arrive on another
 * thread.
 */
#include "audio/wave_recorders.h"

#include "audio_test_util.h"
#include "support/fake_wave_device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <cstdlib>
#include <cstring>

using audiotest::EventLog;
using audiotest::pump;
using testsupport::FakeWaveInDevice;
using testsupport::WaveCall;

namespace {

class RecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Shared ownership lets one fake device outlive a recorder and be handed to a new one, as
        // the error-table test does when it rebuilds the recorder.
        device = std::make_shared<FakeWaveInDevice>();
        recorder = std::make_unique<TLiveAudioRecorder>(nullptr, device);
        // The log gets "activate", "deactivate" and "error ..." entries, which the tests compare
        // in order with the "data N" entries added below.
        audiotest::logStateEvents(*recorder, log);
        recorder->OnLevel = [this](QObject*, int level) { levels.push_back(level); };
        // The fixture handler keeps the recorder's default of FreeIt being true, so the recorder
        // keeps ownership of each block.
        recorder->OnData = [this](QObject*, void* buffer, std::uint32_t size, bool& FreeIt) {
            EXPECT_TRUE(FreeIt);
            // The bytes are copied because the block stays the recorder's after the handler
            // returns.
            received.emplace_back(static_cast<const char*>(buffer), size);
            log.add("data " + std::to_string(size));
        };
    }
    // Destroying the recorder while every fixture member is still alive lets any callback fired
    // during its close still reach log and received.
    void TearDown() override { recorder.reset(); }

    // 100 ms of 2 channels x 1 byte x 48000 Hz is 96000 bytes/s x 0.1 = 9600 bytes per buffer, ten
    // buffers, the figures the tests below check.
    void startVoiceFormat()
    {
        recorder->SetPCMFormat(Stereo8bit48000Hz);
        recorder->SetBufferLength(100);
        recorder->SetBufferCount(10);
        recorder->SetActive(true);
        // Without the pump the queued activation and its log entry would not yet have run.
        pump();
    }

    std::shared_ptr<FakeWaveInDevice> device;
    std::unique_ptr<TLiveAudioRecorder> recorder;
    EventLog log;
    std::vector<std::string> received;
    std::vector<int> levels;
};

TEST_F(RecorderTest, Defaults)
{
    EXPECT_EQ(recorder->PCMFormat(), Mono16bit8000Hz);
    EXPECT_EQ(recorder->BufferLength(), 1000);
    EXPECT_EQ(recorder->BufferCount(), 2);
    EXPECT_FALSE(recorder->Async());
    EXPECT_FALSE(recorder->Paused());
}

// Recording 9650 bytes fills the first buffer and puts 50 bytes into the next; only the full one
// is handed over. Its level is (0xC0 - 128) * 100 / 127 = 64 * 100 / 127, truncated to 50.
TEST_F(RecorderTest, QueuesBufferCountBuffersAndDeliversFullOnes)
{
    startVoiceFormat();
    EXPECT_EQ(log.events(), std::vector<std::string>{"activate"});
    EXPECT_TRUE(device->recording());
    ASSERT_EQ(device->queuedCount(), 10u);
    for (const platform::WaveHeader* h : device->queued())
        EXPECT_EQ(h->bufferLength, 9600u);

    const std::string audio(9600 + 50, '\xC0');
    EXPECT_EQ(device->record(audio), audio.size());
    pump();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::string(9600, '\xC0'));
    EXPECT_EQ(levels.back(), 50);
    EXPECT_EQ(device->queuedCount(), 10u); // the buffer went back to the device
}

// 9700 bytes give one full 9600-byte block at once; the remaining 100 bytes are only delivered by
// the stop, and they are delivered before the deactivate event. The level drops back to 0 on stop.
TEST_F(RecorderTest, StopDeliversThePartialBufferBeforeDeactivating)
{
    startVoiceFormat();
    device->record(std::string(9600 + 100, '\x90'));
    pump();
    recorder->SetActive(false);
    pump();
    EXPECT_EQ(log.events(),
              (std::vector<std::string>{"activate", "data 9600", "data 100", "deactivate"}));
    EXPECT_EQ(levels.back(), 0);
    EXPECT_FALSE(device->isOpen());
    EXPECT_FALSE(recorder->Active());
    EXPECT_EQ(device->count("close"), 1);
}

// returnHead hands back the oldest buffer with nothing recorded; the recorder adds it to the
// device again without calling OnData.
TEST_F(RecorderTest, EmptyReturnedBufferIsQueuedAgainNotDelivered)
{
    startVoiceFormat();
    ASSERT_TRUE(device->returnHead());
    pump();
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(device->queuedCount(), 10u);
}

// Pausing before activation lets the recorder open and queue all ten buffers but never issue
// start; clearing the pause starts the device immediately, without a pump.
TEST_F(RecorderTest, ActivatingWhilePausedQueuesWithoutRecording)
{
    recorder->SetPaused(true);
    startVoiceFormat();
    EXPECT_EQ(device->queuedCount(), 10u);
    EXPECT_FALSE(device->recording());
    EXPECT_EQ(device->count("start"), 0);
    EXPECT_TRUE(recorder->Paused());
    recorder->SetPaused(false);
    EXPECT_TRUE(device->recording());
    EXPECT_FALSE(recorder->Paused());
}

// Pausing with 4 bytes in the current buffer stops the device, hands those 4 bytes over and puts
// the buffer back, so all ten are queued again.
TEST_F(RecorderTest, PauseStopsTheDeviceAndHandsOverThePartialBuffer)
{
    startVoiceFormat();
    device->record("abcd");
    recorder->SetPaused(true);
    pump();
    EXPECT_FALSE(device->recording());
    EXPECT_EQ(received, std::vector<std::string>{"abcd"});
    EXPECT_EQ(device->queuedCount(), 10u);
}

TEST_F(RecorderTest, HandlerMayKeepTheBlock)
{
    // 10 ms of mono 8-bit 8000 Hz is 8000 x 0.01 = 80 bytes, and with the default two buffers the
    // device holds two.
    recorder->SetPCMFormat(Mono8Bit8000Hz);
    recorder->SetBufferLength(10); // 80 bytes
    void* kept = nullptr;
    recorder->OnData = [&](QObject*, void* buffer, std::uint32_t, bool& FreeIt) {
        kept = buffer;
        // Clearing FreeIt hands the block to the handler, which must release it with std::free as
        // the end of the test does; the recorder gives the header a fresh block instead.
        FreeIt = false;
    };
    recorder->SetActive(true);
    pump();
    device->record(std::string(80, 'k'));
    pump();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(kept), 80), std::string(80, 'k'));
    // The buffer went back with a new block; the old one is the handler's.
    ASSERT_EQ(device->queuedCount(), 2u);
    for (const platform::WaveHeader* h : device->queued())
        EXPECT_NE(static_cast<void*>(h->data), kept);
    recorder->SetActive(false);
    pump();
    // The kept block still holds the recorded bytes after the recorder closes, so closing does not
    // touch blocks it has handed over.
    EXPECT_EQ(std::string(static_cast<char*>(kept), 80), std::string(80, 'k'));
    std::free(kept);
}

TEST_F(RecorderTest, FormatCannotChangeWhileRecording)
{
    // No pump: the device already counts as open, so the format change is refused with
    // EWaveInvalidOperation.
    recorder->SetActive(true);
    audiotest::expectError<EWaveInvalidOperation>(
        [&] { recorder->SetPCMFormat(Stereo8bit48000Hz); },
        "Audio format cannot be changed while device is open");
}

// When putting the buffer back fails, the block is still delivered and the failure is logged once;
// the recorder stays active with nine buffers instead of ten.
TEST_F(RecorderTest, BufferThatCannotBeRequeuedIsFreed)
{
    startVoiceFormat();
    device->fail(WaveCall::AddBuffer, platform::WaveNoMemory);
    device->record(std::string(9600, 'x'));
    pump();
    EXPECT_EQ(received.size(), 1u);
    EXPECT_EQ(log.count("error 7"), 1);
    EXPECT_EQ(device->queuedCount(), 9u); // recording goes on with fewer buffers
    EXPECT_TRUE(recorder->Active());
}

TEST_F(RecorderTest, DeviceErrorsInTheBufferCycleAreReportedAndTheCloseStillCompletes)
{
    // Each row names the failing device call, its code, how many blocks reach OnData and how many
    // buffers remain queued. A failed unprepare means no handover and the buffer returns to the
    // queue; a failed prepare or add means the block was handed over and the buffer is then
    // dropped.
    const struct {
        WaveCall call;
        std::uint32_t code;
        std::size_t delivered;
        std::uint32_t queuedAfter;
    } rows[] = {
        {WaveCall::Unprepare, platform::WaveInvalidParam, 0, 10}, // not handed over, queued again
        {WaveCall::Prepare, platform::WaveNoMemory, 1, 9},        // handed over, then freed
        {WaveCall::AddBuffer, platform::WaveNotEnabled, 1, 9},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.call));
        std::vector<std::string> reported;
        // Errors in the buffer cycle go to the error reporter rather than being thrown, which is
        // why pump() must not throw; the reporter is cleared at the end of each row so later code
        // is not captured.
        platform::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
        received.clear();
        // A fresh recorder per row on the same device; assigning destroys the previous one, which
        // the row before left inactive.
        recorder = std::make_unique<TLiveAudioRecorder>(nullptr, device);
        recorder->OnData = [this](QObject*, void* b, std::uint32_t size, bool&) {
            received.emplace_back(static_cast<const char*>(b), size);
        };
        startVoiceFormat();
        ASSERT_EQ(device->queuedCount(), 10u);
        device->fail(row.call, row.code);
        device->record(std::string(9600, 'r'));
        EXPECT_NO_THROW(pump());
        EXPECT_EQ(reported, std::vector<std::string>{platform::WaveErrorText(row.code)});
        EXPECT_EQ(received.size(), row.delivered);
        EXPECT_EQ(device->queuedCount(), row.queuedAfter);
        recorder->SetActive(false);
        pump();
        EXPECT_FALSE(recorder->Active());
        EXPECT_FALSE(device->isOpen());
        platform::SetErrorReporter({});
    }
}

// Switching off and on again before any pump leaves the close pending; the reopen waits for it, so
// the log shows the partial "data 7" and "deactivate" before the second "activate", and the device
// is closed exactly once.
TEST_F(RecorderTest, StartingAgainWhileTheCloseIsPendingOpensAfterIt)
{
    startVoiceFormat();
    device->record("partial");
    recorder->SetActive(false);
    recorder->SetActive(true);
    pump();
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "data 7", "deactivate", "activate"}));
    EXPECT_TRUE(recorder->Active());
    EXPECT_TRUE(device->recording());
    EXPECT_EQ(device->queuedCount(), 10u);
    EXPECT_EQ(device->count("close"), 1);
}

TEST_F(RecorderTest, AsyncQuickStopAndStartKeepsRecording)
{
    // Counting starts at 1 after the first activation, so the loop from 2 to 6 runs five
    // stop-and-start cycles, each of which must close the device once.
    std::atomic<int> activations{0};
    recorder->SetAsync(true);
    recorder->OnActivate = [&](QObject*) { ++activations; };
    recorder->OnData = [](QObject*, void*, std::uint32_t, bool&) {};
    recorder->SetPCMFormat(Mono8Bit8000Hz);
    recorder->SetBufferLength(10);
    recorder->SetActive(true);
    for (int i = 2; i <= 6; ++i) {
        // The default buffer count is 2, so two queued buffers mean the recorder has finished
        // setting up after a restart.
        ASSERT_TRUE(testsupport::waitUntil([&] { return device->recording() && device->queuedCount() == 2; }));
        device->record("some");
        recorder->SetActive(false);
        recorder->SetActive(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return activations == i; }));
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->recording() && device->queuedCount() == 2; }));
    EXPECT_TRUE(recorder->Active());
    EXPECT_EQ(device->count("close"), 5);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
}

// Forty iterations cover every mix of async (even i) or not, destroyed before recording starts (i
// % 3 == 0) or after, and destroyed in the middle of a close with data pending (i % 3 == 2). After
// each reset the device must already be closed.
TEST(RecorderLifetime, DestroyedWhileActiveAgainAndAgain)
{
    auto device = std::make_shared<FakeWaveInDevice>();
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        auto r = std::make_unique<TLiveAudioRecorder>(nullptr, device);
        r->SetAsync(i % 2 == 0);
        r->SetBufferLength(10);
        r->OnData = [](QObject*, void*, std::uint32_t, bool&) {};
        r->SetActive(true);
        if (i % 3 != 0)
            testsupport::waitUntil([&] { return device->recording(); });
        if (i % 3 == 2) {
            device->record(std::string(200, 'x'));
            r->SetActive(false); // destroyed while closing
        }
        r.reset();
        EXPECT_FALSE(device->isOpen());
        // Drains events the destroyed recorder may have queued before the next one is made.
        pump();
    }
}

// With OnError cleared and Reset failing, switching off must not throw and leaves the recorder
// active; a second switch-off is expected to complete the close.
TEST_F(RecorderTest, CloseErrorsAreNotPassedOn)
{
    recorder->OnError = nullptr;
    startVoiceFormat();
    device->fail(WaveCall::Reset, platform::WaveErrorUnspecified);
    EXPECT_NO_THROW(recorder->SetActive(false));
    EXPECT_TRUE(recorder->Active());
    recorder->SetActive(false);
    pump();
    EXPECT_FALSE(recorder->Active());
}

// Stopping before the pump lets the open go ahead and close again without ever issuing start, with
// one close, no errors and just the two state events.
TEST_F(RecorderTest, QuickStartAndStopClosesOnce)
{
    recorder->SetActive(true);
    recorder->SetActive(false);
    pump();
    EXPECT_FALSE(recorder->Active());
    EXPECT_EQ(device->count("close"), 1);
    EXPECT_EQ(device->count("start"), 0);
    for (const auto& e : log.events())
        EXPECT_EQ(e.rfind("error", 0), std::string::npos) << e;
    EXPECT_EQ(log.events(), (std::vector<std::string>{"activate", "deactivate"}));
}

TEST_F(RecorderTest, PositionInMilliseconds)
{
    startVoiceFormat();
    // This format takes 96000 bytes per second, 960 per 10 ms, so 2880 bytes are 30 ms; Position
    // reports them without a pump, and 0 after the recorder has closed.
    device->record(std::string(960 * 3, 'p')); // 30 ms
    EXPECT_EQ(recorder->Position(), 30u);
    recorder->SetActive(false);
    pump();
    EXPECT_EQ(recorder->Position(), 0u);
}

TEST_F(RecorderTest, AsyncDataArrivesOnTheCallbackThread)
{
    std::atomic<QThread*> dataThread{nullptr};
    std::atomic<int> chunks{0};
    std::atomic<int> deactivations{0};
    recorder->SetAsync(true);
    // Clearing OnActivate keeps the fixture's log handler from running on the callback thread.
    recorder->OnActivate = nullptr;
    recorder->OnDeactivate = [&](QObject*) { ++deactivations; };
    recorder->OnData = [&](QObject*, void*, std::uint32_t, bool&) {
        dataThread = QThread::currentThread();
        ++chunks;
    };
    recorder->SetPCMFormat(Mono8Bit8000Hz);
    recorder->SetBufferLength(10);
    recorder->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->recording() && device->queuedCount() == 2; }));
    // 160 bytes with 80-byte buffers fill both buffers, so two chunks arrive, on a thread other
    // than the test's.
    device->record(std::string(160, 'a'));
    ASSERT_TRUE(testsupport::waitUntil([&] { return chunks == 2; }));
    EXPECT_NE(dataThread.load(), QThread::currentThread());
    recorder->SetActive(false);
    // The callback thread reports the end after the recorder has become inactive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder->Active() && deactivations.load() > 0; }));
    EXPECT_EQ(deactivations.load(), 1);
}

TEST_F(RecorderTest, WindowDataArrivesOnTheActivatingThread)
{
    // In the non-async mode data is delivered on the thread that called SetActive, so activation
    // is run on a worker thread through an object living there.
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    std::atomic<QThread*> dataThread{nullptr};
    std::atomic<bool> deactivated{false};
    recorder->OnActivate = nullptr;
    recorder->OnDeactivate = [&](QObject*) { deactivated = true; };
    recorder->OnData = [&](QObject*, void*, std::uint32_t, bool&) { dataThread = QThread::currentThread(); };
    recorder->SetPCMFormat(Mono8Bit8000Hz);
    recorder->SetBufferLength(10);
    // BlockingQueuedConnection runs the lambda on the worker and waits for it to return.
    QMetaObject::invokeMethod(&context, [&] { recorder->SetActive(true); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->recording(); }));
    device->record(std::string(80, 'w'));
    ASSERT_TRUE(testsupport::waitUntil([&] { return dataThread.load() != nullptr; }));
    EXPECT_EQ(dataThread.load(), &worker);
    QMetaObject::invokeMethod(&context, [&] { recorder->SetActive(false); }, Qt::BlockingQueuedConnection);
    ASSERT_TRUE(testsupport::waitUntil([&] { return deactivated.load(); }));
    // The recorder is also destroyed on the worker, the thread that activated it, before the
    // worker is stopped.
    QMetaObject::invokeMethod(&context, [&] { recorder.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
}

// Destroying an active async recorder closes the device as its last call and still hands the 4
// partial bytes to OnData once.
TEST_F(RecorderTest, DestroyingAnActiveAsyncRecorderClosesFirst)
{
    recorder->SetAsync(true);
    std::atomic<int> chunks{0};
    recorder->OnData = [&](QObject*, void*, std::uint32_t, bool&) { ++chunks; };
    recorder->SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return device->recording(); }));
    device->record("half");
    recorder.reset();
    EXPECT_FALSE(device->isOpen());
    EXPECT_EQ(device->calls().back(), "close");
    EXPECT_EQ(chunks.load(), 1); // the partial buffer was still delivered
}

} // namespace
