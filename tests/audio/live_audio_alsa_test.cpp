// The live player and recorder on the ALSA devices, through the ALSA file plugin: what the
// player plays reaches a file byte for byte, and what a file holds reaches the recorder.

#include "support/needs.h"
#include "audio/wave_callback.h"
#include "audio/wave_players.h"
#include "audio/wave_recorders.h"

#include "support/fake_wave_device.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string, so a
// missing output shows up as a size mismatch.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A repeatable byte sequence: different seeds make different blocks, so a piece in the wrong place
// or order fails the comparison.
std::string pattern(std::size_t size, int seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(i * 13 + seed);
    return s;
}

// The player's output is redirected into a raw file, and the bytes written are compared with what
// OnDataPtr handed over.
TEST(LiveAudioOnAlsa, PlayerWritesSilenceLoopsAndDataToTheFile)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("played.raw").toStdString();
    testsupport::PcmOverride file("file:FILE=" + path + ",FORMAT=raw");

    struct Answer {
        std::string bytes;
        std::uint32_t silenceMs;
        std::uint32_t loops;
    };
    const std::string looped = pattern(160, 1);
    const std::string tail = pattern(80, 7);
    // In turn: 10 ms of silence, a block played with NumLoops 3, a block played once, then an
    // empty answer with 0 ms that ends the stream.
    std::vector<Answer> script = {{"", 10, 0}, {looped, 0, 3}, {tail, 0, 0}, {"", 0, 0}};
    std::mutex mutex;
    std::atomic<int> errors{0};
    std::atomic<int> deactivations{0};

    TLiveAudioPlayer player;
    player.SetPCMFormat(Mono8Bit8000Hz);
    // With a single buffer each answer is asked for only after the previous one has played, so the
    // answers reach the file in script order.
    player.SetBufferCount(1);
    player.SetBufferInternally(false);
    player.SetAsync(true);
    player.OnError = [&](QObject*) { ++errors; };
    player.OnDeactivate = [&](QObject*) { ++deactivations; };
    // Runs on the callback thread because the player is Async, so the script is shared under the
    // mutex.
    player.OnDataPtr = [&](QObject*, void*& buffer, std::uint32_t& NumLoops, bool&) -> std::uint32_t {
        std::lock_guard lock(mutex);
        if (script.empty())
            return 0;
        const Answer a = script.front();
        script.erase(script.begin());
        NumLoops = a.loops;
        if (a.bytes.empty())
            return a.silenceMs;
        // The block is allocated with malloc because the player takes it over; the script's string
        // stays with the test.
        buffer = std::malloc(a.bytes.size());
        std::memcpy(buffer, a.bytes.data(), a.bytes.size());
        return static_cast<std::uint32_t>(a.bytes.size());
    };
    player.SetActive(true);
    // The callback thread reports the end after the player has become inactive.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !player.Active() && deactivations.load() > 0; }));
    EXPECT_EQ(errors.load(), 0);
    EXPECT_EQ(deactivations.load(), 1);
    // Ten milliseconds of Mono8Bit8000Hz is 80 one-byte samples of 0x80, the midpoint of unsigned
    // 8-bit PCM, followed by the looped block three times and then the tail: 80 + 3 × 160 + 80 =
    // 640 bytes.
    const std::string expected = std::string(80, '\x80') + looped + looped + looped + tail;
    const std::string out = readFile(path);
    EXPECT_TRUE(out == expected) << "file holds " << out.size() << " bytes, expected "
                                 << expected.size();
}

TEST(LiveAudioOnAlsa, RecorderDeliversTheFileInBufferSizedPieces)
{
    QTemporaryDir dir;
    // 2400 bytes are exactly three buffers of 800 bytes (100 ms at 8000 one-byte samples per
    // second).
    const std::string input = pattern(2400, 3);
    const std::string inPath = dir.filePath("in.raw").toStdString();
    std::ofstream(inPath, std::ios::binary) << input;
    testsupport::CaptureFilePcm capture(dir.path().toStdString(), inPath);
    // The capture device reads this file only if the ALSA configuration could be extended;
    // otherwise the test cannot run.
    QUORVALE_NEEDS(capture.ok(), "the ALSA configuration to extend");

    std::mutex mutex;
    std::vector<std::string> pieces;
    std::atomic<int> errors{0};
    TLiveAudioRecorder recorder;
    recorder.SetPCMFormat(Mono8Bit8000Hz);
    recorder.SetBufferLength(100); // 800 bytes
    // Three buffers are enough to queue the whole 2400-byte input at once.
    recorder.SetBufferCount(3);
    recorder.SetAsync(true);
    recorder.OnError = [&](QObject*) { ++errors; };
    recorder.OnData = [&](QObject*, void* buffer, std::uint32_t size, bool&) {
        std::lock_guard lock(mutex);
        pieces.emplace_back(static_cast<const char*>(buffer), size);
    };
    recorder.SetActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::lock_guard lock(mutex);
        return pieces.size() >= 3;
    }));
    // The recorder is stopped before the pieces are read, so no handler call can change the vector
    // during the check under the lock.
    recorder.SetActive(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !recorder.Active(); }));
    EXPECT_EQ(errors.load(), 0);
    std::lock_guard lock(mutex);
    // Each piece must be the next 800-byte slice of the file, which shows that the input arrives
    // in order with nothing lost or repeated.
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(pieces[i].size(), 800u) << i;
        EXPECT_TRUE(pieces[i] == input.substr(i * 800, 800)) << "piece " << i;
    }
}

TEST(LiveAudioOnAlsa, DestroyedWhileActiveAgainAndAgain)
{
    // Real device threads: the player and recorder go while buffers are in flight.
    testsupport::PcmOverride null("null");
    // Even passes are Async and odd ones are not. i % 3 chooses the moment: 0 destroys right after
    // the start, 1 destroys after some traffic, 2 also stops the player first.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        std::atomic<int> played{0};
        std::atomic<int> recorded{0};
        auto player = std::make_unique<TLiveAudioPlayer>();
        auto recorder = std::make_unique<TLiveAudioRecorder>();
        for (TWaveIO* c : std::initializer_list<TWaveIO*>{player.get(), recorder.get()}) {
            c->SetAsync(i % 2 == 0);
            // Ten-millisecond buffers, four of each, keep many device callbacks in flight at the
            // moment of destruction.
            c->SetBufferLength(10);
            c->SetBufferCount(4);
        }
        player->OnData = [&](QObject*, void* b, std::uint32_t size, std::uint32_t&) {
            std::memset(b, 0, size);
            ++played;
            return size;
        };
        recorder->OnData = [&](QObject*, void*, std::uint32_t, bool&) { ++recorded; };
        player->SetActive(true);
        recorder->SetActive(true);
        if (i % 3 != 0) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return played > 4 && recorded > 0; }));
        }
        if (i % 3 == 2)
            player->SetActive(false); // gone while closing
        player.reset();
        recorder.reset();
        // The counts are taken after both components are gone. Any data event delivered later
        // would raise them.
        const int after = played + recorded;
        QCoreApplication::processEvents(); // nothing is delivered to the freed components
        EXPECT_EQ(played + recorded, after);
    }
}

TEST(LiveAudioOnAlsa, DeletedFromTheirOwnDataHandlersWhileTheDevicesRun)
{
    // Real device threads keep posting while the handler deletes its component: on the
    // callback thread (Async) and on this thread, a few buffers in, again and again.
    testsupport::PcmOverride null("null");
    const int threadsBefore = audio::ThreadCallback::running();
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        // The deleting event cycles through 1 to 4, so the delete comes at different points of the
        // buffer cycle.
        const int after = 1 + i % 4; // the data event that deletes
        std::atomic<int> played{0};
        std::atomic<int> recorded{0};
        std::atomic<TLiveAudioPlayer*> player{new TLiveAudioPlayer};
        std::atomic<TLiveAudioRecorder*> recorder{new TLiveAudioRecorder};
        for (TWaveIO* c : std::initializer_list<TWaveIO*>{player.load(), recorder.load()}) {
            c->SetAsync(i % 2 == 0);
            c->SetBufferLength(10);
            c->SetBufferCount(4);
        }
        player.load()->OnData = [&](QObject*, void* b, std::uint32_t size, std::uint32_t&) {
            std::memset(b, 0, size);
            // exchange makes sure only the handler that reaches the count deletes, and the test
            // then sees null.
            if (++played == after)
                delete player.exchange(nullptr);
            return size;
        };
        recorder.load()->OnData = [&](QObject*, void*, std::uint32_t, bool&) {
            if (++recorded == after)
                delete recorder.exchange(nullptr);
        };
        player.load()->SetActive(true);
        recorder.load()->SetActive(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !player.load() && !recorder.load(); }));
        // Both components are gone once their handlers have run. Waiting for the callback-thread
        // count to return shows that the Async threads ended by themselves.
        ASSERT_TRUE(testsupport::waitUntil([&] { return audio::ThreadCallback::running() == threadsBefore; }));
        QCoreApplication::processEvents();
        // Exactly `after` data events each: none arrived once the component had deleted itself.
        EXPECT_EQ(played.load(), after);
        EXPECT_EQ(recorded.load(), after);
    }
}

} // namespace
