// Stopping or destroying a wave component from inside one of its own event handlers: on the
// callback thread (Async) or on the activating thread, while the component is in the middle of
// a device notification or of a call from its owner. Run under ASan: any use of the destroyed
// component, of a freed buffer header or of a freed callback fails here.

#include "audio/wave_callback.h"
#include "audio/wave_players.h"
#include "audio/wave_recorders.h"

#include "audio_test_util.h"
#include "support/fake_wave_device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

using audiotest::pump;
using audiotest::ReportedErrors;
using testsupport::FakeWaveInDevice;
using testsupport::FakeWaveOutDevice;
using testsupport::WaveCall;
using testsupport::waitUntil;

namespace {

enum class Kind { Player, Recorder };
enum class Mode { Window, Async };
// The handler that acts. Data is OnData (the player buffering internally); DataPtr is the
// player's OnDataPtr.
enum class Handler { Activate, Data, DataPtr, Level, Error, Deactivate, Pause, Format };
// Stop: Active := false. Delete: the component is deleted. DeleteOwner: the QObject that owns
// it is deleted (only on the owner's thread).
enum class Action { Stop, Delete, DeleteOwner };

struct Case {
    Kind kind;
    Mode mode;
    Handler handler;
    Action action;
};

const char* name(Kind k) { return k == Kind::Player ? "Player" : "Recorder"; }
const char* name(Mode m) { return m == Mode::Window ? "Window" : "Async"; }
const char* name(Handler h)
{
    switch (h) {
    case Handler::Activate: return "OnActivate";
    case Handler::Data: return "OnData";
    case Handler::DataPtr: return "OnDataPtr";
    case Handler::Level: return "OnLevel";
    case Handler::Error: return "OnError";
    case Handler::Deactivate: return "OnDeactivate";
    case Handler::Pause: return "OnPause";
    case Handler::Format: return "OnFormat";
    }
    return "?";
}
const char* name(Action a)
{
    switch (a) {
    case Action::Stop: return "Stop";
    case Action::Delete: return "Delete";
    case Action::DeleteOwner: return "DeleteOwner";
    }
    return "?";
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << name(c.kind) << ' ' << name(c.mode) << ' ' << name(c.handler) << ' ' << name(c.action);
}

// Handlers that run on the callback thread of an Async component; OnPause and OnFormat run on
// the thread that pauses or activates.
bool onCallbackThread(const Case& c)
{
    return c.mode == Mode::Async && c.handler != Handler::Pause && c.handler != Handler::Format;
}

constexpr std::uint32_t BufferBytes = 1600; // 100 ms of Mono16bit8000Hz

class HandlerTeardownTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        const Case& tc = GetParam();
        threadsBefore = audio::ThreadCallback::running();
        owner = new QObject;
        QObject* parent = tc.action == Action::DeleteOwner ? owner : nullptr;
        if (tc.kind == Kind::Player) {
            out = std::make_shared<FakeWaveOutDevice>();
            player = new TLiveAudioPlayer(parent, out);
            component = player;
        } else {
            in = std::make_shared<FakeWaveInDevice>();
            recorder = new TLiveAudioRecorder(parent, in);
            component = recorder;
        }
        c()->SetAsync(tc.mode == Mode::Async);
        c()->SetBufferLength(100);
        c()->OnDeactivate = [this](QObject*) { ++deactivations; };
        c()->OnError = [](QObject*) {};
        if (player) {
            player->OnData = [](QObject*, void* buffer, std::uint32_t size, std::uint32_t&) {
                std::memset(buffer, 0x11, size);
                return size;
            };
        } else {
            recorder->OnData = [](QObject*, void*, std::uint32_t, bool&) {};
        }
    }

    void TearDown() override
    {
        if (c() && !c()->parent())
            delete c();
        delete owner;
        pump();
    }

    // Device traffic for the component right before the action: a buffer comes back.
    void stir()
    {
        if (out)
            out->complete();
        else
            in->returnHead();
    }

    // The action, once. Records whether the device was closed by the time it returned.
    void act()
    {
        if (acted.exchange(true))
            return;
        stir();
        switch (GetParam().action) {
        case Action::Stop:
            c()->SetActive(false);
            break;
        case Action::Delete: {
            TWaveIO* gone = component.exchange(nullptr);
            delete gone;
            closedOnReturn = out ? !out->isOpen() : !in->isOpen();
            break;
        }
        case Action::DeleteOwner: {
            component = nullptr;
            QObject* gone = owner;
            owner = nullptr;
            delete gone;
            closedOnReturn = out ? !out->isOpen() : !in->isOpen();
            break;
        }
        }
        done = true;
    }

    TWaveIO* c() const { return component.load(); }
    bool deviceOpen() const { return out ? out->isOpen() : in->isOpen(); }
    // The component has queued its buffers (and, recording, started).
    bool settled() const
    {
        return out ? out->queuedCount() == 2 : in->queuedCount() == 2 && in->recording();
    }

    void installHandler()
    {
        const Handler h = GetParam().handler;
        switch (h) {
        case Handler::Activate:
            c()->OnActivate = [this](QObject*) { act(); };
            break;
        case Handler::Data:
            if (player) {
                player->OnData = [this](QObject*, void* buffer, std::uint32_t size, std::uint32_t&) {
                    std::memset(buffer, 0x22, size);
                    act();
                    return size;
                };
            } else {
                recorder->OnData = [this](QObject*, void* buffer, std::uint32_t size, bool&) {
                    EXPECT_EQ(static_cast<const char*>(buffer)[0], 'r');
                    EXPECT_EQ(size, BufferBytes);
                    act();
                };
            }
            break;
        case Handler::DataPtr:
            player->SetBufferInternally(false);
            player->OnDataPtr = [this](QObject*, void*& buffer, std::uint32_t&, bool& FreeIt) -> std::uint32_t {
                FreeIt = true;
                buffer = std::malloc(64); // the player's to free, whatever happens to it
                std::memset(buffer, 0x33, 64);
                act();
                return 64;
            };
            break;
        case Handler::Level:
            c()->OnLevel = [this](QObject*, int) { act(); };
            break;
        case Handler::Error:
            c()->OnError = [this](QObject*) { act(); };
            if (out)
                out->fail(WaveCall::Write, platform::WaveNoMemory);
            else
                in->fail(WaveCall::Start, platform::WaveNoMemory);
            break;
        case Handler::Deactivate:
            c()->OnDeactivate = [this](QObject*) {
                ++deactivations;
                act();
            };
            break;
        case Handler::Pause:
            c()->OnPause = [this](QObject*) { act(); };
            break;
        case Handler::Format:
            if (player) {
                player->SetPCMFormat(nonePCM);
                player->OnFormat = [this](QObject*, TWaveFormatEx*& format, bool& FreeIt) {
                    FreeIt = true;
                    format = new TWaveFormatEx{};
                    FillPCMFormat(*format, Stereo8bit48000Hz);
                    act();
                };
            }
            break;
        }
    }

    // Makes the handler run.
    void trigger()
    {
        const Handler h = GetParam().handler;
        c()->SetActive(true);
        if (h == Handler::Activate || h == Handler::Error || h == Handler::Format)
            return;
        if (out && (h == Handler::Data || h == Handler::DataPtr || h == Handler::Level))
            return; // the player asks for data and meters it as soon as it is open
        ASSERT_TRUE(waitUntil([&] { return settled(); }));
        if (h == Handler::Data || h == Handler::Level) {
            EXPECT_EQ(in->record(std::string(BufferBytes, 'r')), BufferBytes);
        } else if (h == Handler::Deactivate) {
            c()->SetActive(false);
        } else if (h == Handler::Pause) {
            c()->SetPaused(true);
        }
    }

    std::shared_ptr<FakeWaveOutDevice> out;
    std::shared_ptr<FakeWaveInDevice> in;
    QObject* owner = nullptr;
    TLiveAudioPlayer* player = nullptr;
    TLiveAudioRecorder* recorder = nullptr;
    std::atomic<TWaveIO*> component{nullptr};
    std::atomic<bool> acted{false};
    std::atomic<bool> done{false};
    std::atomic<bool> closedOnReturn{false};
    std::atomic<int> deactivations{0};
    int threadsBefore = 0;
};

TEST_P(HandlerTeardownTest, IsSafe)
{
    const Case& tc = GetParam();
    installHandler();
    trigger();
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));

    if (tc.action == Action::Stop) {
        ASSERT_TRUE(waitUntil([&] { return !c()->Active(); }));
        pump();
        EXPECT_FALSE(deviceOpen());
        EXPECT_EQ(deactivations.load(), 1);
        if (in) {
            EXPECT_FALSE(in->recording()); // not started again after the stop (from OnActivate too)
        }
        // A stopped component starts again.
        acted = true;
        c()->SetActive(true);
        EXPECT_TRUE(waitUntil([&] { return deviceOpen() && c()->Active(); }));
    } else {
        EXPECT_EQ(component.load(), nullptr);
        // Destroyed from its own handler it closes the device at once: nothing waits for a
        // notification that would have to run inside the handler still on the stack.
        EXPECT_TRUE(closedOnReturn.load());
        EXPECT_FALSE(deviceOpen());
        // The callback thread of an Async component ends by itself.
        EXPECT_TRUE(waitUntil([&] { return audio::ThreadCallback::running() == threadsBefore; }));
        pump(); // notifications still queued for the destroyed component go nowhere
        const int calls = out ? static_cast<int>(out->calls().size()) : static_cast<int>(in->calls().size());
        pump();
        EXPECT_EQ(out ? static_cast<int>(out->calls().size()) : static_cast<int>(in->calls().size()), calls);
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (Kind k : {Kind::Player, Kind::Recorder})
        for (Mode m : {Mode::Window, Mode::Async})
            for (Handler h : {Handler::Activate, Handler::Data, Handler::DataPtr, Handler::Level,
                              Handler::Error, Handler::Deactivate, Handler::Pause, Handler::Format})
                for (Action a : {Action::Stop, Action::Delete, Action::DeleteOwner}) {
                    const Case c{k, m, h, a};
                    if (k == Kind::Recorder && (h == Handler::DataPtr || h == Handler::Format))
                        continue; // the player's events
                    if ((h == Handler::Deactivate || h == Handler::Format) && a == Action::Stop)
                        continue; // nothing to stop there
                    if (a == Action::DeleteOwner && onCallbackThread(c))
                        continue; // the owner lives on its own thread
                    cases.push_back(c);
                }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Components, HandlerTeardownTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const Case& c = info.param;
                             return std::string(name(c.kind)) + name(c.mode) + name(c.handler) +
                                    name(c.action);
                         });

} // namespace

namespace {

class TeardownTest : public ::testing::TestWithParam<bool> {}; // Async

TEST_P(TeardownTest, AHandlerThatDeletesAndThrowsIsReportedOnTheApplicationThread)
{
    ReportedErrors reported;
    auto device = std::make_shared<FakeWaveInDevice>();
    std::atomic<TLiveAudioRecorder*> recorder{new TLiveAudioRecorder(nullptr, device)};
    recorder.load()->SetAsync(GetParam());
    recorder.load()->SetBufferLength(100);
    recorder.load()->OnData = [&](QObject*, void*, std::uint32_t, bool&) {
        delete recorder.exchange(nullptr);
        throw EWaveError("gone and failing");
    };
    recorder.load()->SetActive(true);
    ASSERT_TRUE(waitUntil([&] { return device->recording(); }));
    device->record(std::string(BufferBytes, 'x'));
    ASSERT_TRUE(waitUntil([&] { return !reported.messages().empty(); }));
    pump();
    EXPECT_EQ(recorder.load(), nullptr);
    EXPECT_EQ(reported.messages(), std::vector<std::string>{"gone and failing"});
    EXPECT_EQ(reported.threads(), std::vector<QThread*>{QThread::currentThread()});
    EXPECT_FALSE(device->isOpen());
}

TEST_P(TeardownTest, ABlockKeptByTheDataHandlerOutlivesTheRecorderItDeletes)
{
    const int threadsBefore = audio::ThreadCallback::running();
    auto device = std::make_shared<FakeWaveInDevice>();
    std::atomic<TLiveAudioRecorder*> recorder{new TLiveAudioRecorder(nullptr, device)};
    std::atomic<char*> kept{nullptr};
    recorder.load()->SetAsync(GetParam());
    recorder.load()->SetBufferLength(100);
    recorder.load()->OnData = [&](QObject*, void* buffer, std::uint32_t, bool& FreeIt) {
        FreeIt = false;
        kept = static_cast<char*>(buffer);
        delete recorder.exchange(nullptr);
    };
    recorder.load()->SetActive(true);
    ASSERT_TRUE(waitUntil([&] { return device->recording(); }));
    device->record(std::string(BufferBytes, 'k'));
    ASSERT_TRUE(waitUntil([&] { return kept.load() != nullptr && recorder.load() == nullptr; }));
    EXPECT_EQ(std::string(kept.load(), BufferBytes), std::string(BufferBytes, 'k'));
    std::free(kept.load()); // the handler's block: neither freed nor freed twice by the recorder
    EXPECT_TRUE(waitUntil([&] { return audio::ThreadCallback::running() == threadsBefore; }));
}

TEST_P(TeardownTest, OnErrorOfAPublicCallMayDeleteThePlayer)
{
    const int threadsBefore = audio::ThreadCallback::running();
    auto device = std::make_shared<FakeWaveOutDevice>();
    device->caps.support = platform::SupportVolume | platform::SupportLRVolume;
    std::atomic<TLiveAudioPlayer*> player{new TLiveAudioPlayer(nullptr, device)};
    std::atomic<int> errors{0};
    player.load()->SetAsync(GetParam());
    player.load()->SetBufferLength(100);
    player.load()->SetOptions(woSetVolume);
    player.load()->OnData = [](QObject*, void*, std::uint32_t size, std::uint32_t&) { return size; };
    player.load()->OnError = [&](QObject*) {
        ++errors;
        delete player.exchange(nullptr);
    };
    player.load()->SetActive(true);
    ASSERT_TRUE(waitUntil([&] { return device->queuedCount() == 2; }));
    device->fail(WaveCall::SetVolume, platform::WaveNotSupported);
    player.load()->SetVolume(40); // returns normally although the player is gone
    EXPECT_EQ(errors.load(), 1);
    EXPECT_EQ(player.load(), nullptr);
    EXPECT_FALSE(device->isOpen());
    EXPECT_TRUE(waitUntil([&] { return audio::ThreadCallback::running() == threadsBefore; }));
    pump();
}

INSTANTIATE_TEST_SUITE_P(Modes, TeardownTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Async" : "Window");
                         });

} // namespace
