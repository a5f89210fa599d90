#include "conversations/voice/audio_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <thread>

using conversations::TAudioBuffer;

namespace {

// count bytes of a running sequence starting at first (byte i is (first + i) mod 251).
std::string sequence(std::size_t first, std::size_t count)
{
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        s[i] = static_cast<char>((first + i) % 251);
    return s;
}

std::size_t append(TAudioBuffer& buffer, const std::string& bytes)
{
    return buffer.Append(bytes.data(), bytes.size());
}

std::string read(TAudioBuffer& buffer, std::size_t count)
{
    std::string out(count, '\0');
    out.resize(buffer.Read(out.data(), count));
    return out;
}

TEST(AudioBuffer, HoldsOneSecondOfTheVoiceFormatByDefault)
{
    TAudioBuffer buffer;
    EXPECT_EQ(buffer.Capacity(), 96000u);
    EXPECT_EQ(buffer.BlockAlign(), 1u);
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST(AudioBuffer, ReadsWhatWasAppendedInOrderAndCountsOnlyWhatItMoves)
{
    TAudioBuffer buffer(100);
    EXPECT_EQ(append(buffer, "abcd"), 0u);
    EXPECT_EQ(append(buffer, "ef"), 0u);
    EXPECT_EQ(buffer.Size(), 6u);
    EXPECT_EQ(read(buffer, 3), "abc");
    EXPECT_EQ(read(buffer, 10), "def"); // asked for 10, three were there
    EXPECT_EQ(read(buffer, 10), "");
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(buffer.Append(nullptr, 0), 0u);
    EXPECT_EQ(buffer.Size(), 0u);
}

TEST(AudioBuffer, ReadsOnlyWholeFrames)
{
    TAudioBuffer buffer(100, 4);
    append(buffer, "abcdefghij"); // two frames and half of one
    EXPECT_EQ(read(buffer, 7), "abcd");
    EXPECT_EQ(read(buffer, 3), "");
    EXPECT_EQ(read(buffer, 100), "efgh");
    EXPECT_EQ(buffer.Size(), 2u); // the half frame waits for its rest
    append(buffer, "kl");
    EXPECT_EQ(read(buffer, 100), "ijkl");
}

TEST(AudioBuffer, WrapsAroundItsRing)
{
    TAudioBuffer buffer(8);
    std::string expected;
    std::size_t next = 0;
    for (int round = 0; round < 20; ++round) {
        const std::size_t n = 1 + round % 5;
        EXPECT_EQ(append(buffer, sequence(next, n)), 0u) << round;
        next += n;
        EXPECT_EQ(read(buffer, n), sequence(next - n, n)) << round;
    }
}

// The oldest bytes go when a write would exceed the capacity; what is left starts on a frame
// boundary of the stream.
struct DropCase {
    const char* name;
    std::size_t capacity;
    std::size_t blockAlign;
    std::size_t held;      // bytes appended first
    std::size_t readFirst; // of those, read before the next write
    std::size_t incoming;
    std::size_t dropped;   // expected
};

void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioBufferDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(AudioBufferDrop, DropsTheOldestWholeFrames)
{
    const DropCase& c = GetParam();
    TAudioBuffer buffer(c.capacity, c.blockAlign);
    append(buffer, sequence(0, c.held));
    ASSERT_EQ(read(buffer, c.readFirst).size(), c.readFirst);
    const std::size_t dropped = append(buffer, sequence(c.held, c.incoming));
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(dropped % c.blockAlign, 0u);
    const std::size_t left = c.held - c.readFirst + c.incoming - c.dropped;
    EXPECT_EQ(buffer.Size(), left);
    EXPECT_LE(buffer.Size(), buffer.Capacity());
    // Everything left is the newest bytes of the stream, in order, from a frame boundary.
    const std::size_t first = c.held + c.incoming - left;
    EXPECT_EQ(first % c.blockAlign, 0u);
    const std::size_t whole = left / c.blockAlign * c.blockAlign;
    EXPECT_EQ(read(buffer, left + 1), sequence(first, whole));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioBufferDrop,
    ::testing::Values(
        DropCase{"FitsExactly", 10, 2, 6, 0, 4, 0},
        DropCase{"OneFrameOver", 10, 2, 8, 0, 4, 2},
        DropCase{"OddExcessDropsAWholeFrame", 12, 4, 8, 0, 6, 4},
        DropCase{"HalfAFrameHeldAtTheEnd", 12, 4, 10, 0, 6, 4},
        DropCase{"AfterAReadTheDropStillGoesByFrames", 12, 4, 12, 4, 9, 8},
        DropCase{"NewBytesAloneExceedIt", 8, 2, 4, 0, 13, 10},
        DropCase{"OneSecondOfVoiceAndThirtyMsMore", 96000, 2, 96000, 0, 2880, 2880}),
    [](const ::testing::TestParamInfo<DropCase>& info) { return std::string(info.param.name); });

TEST(AudioBuffer, CapacityIsAWholeNumberOfFrames)
{
    TAudioBuffer buffer(11, 4);
    EXPECT_EQ(buffer.Capacity(), 8u);
    buffer.SetCapacity(0);
    EXPECT_EQ(buffer.Capacity(), 4u); // never less than one frame
    buffer.SetBlockAlign(0);
    EXPECT_EQ(buffer.BlockAlign(), 1u);
    buffer.SetCapacity(96001);
    buffer.SetBlockAlign(2);
    EXPECT_EQ(buffer.Capacity(), 96000u); // the order of the two does not matter
}

TEST(AudioBuffer, LoweringTheCapacityDropsTheOldestWholeFrames)
{
    TAudioBuffer buffer(100, 2);
    append(buffer, sequence(0, 21));
    buffer.SetCapacity(8);
    // 21 held (the last frame half), at most 8 kept: 14 (seven frames) go, 7 remain.
    EXPECT_EQ(buffer.Size(), 7u);
    EXPECT_EQ(read(buffer, 100), sequence(14, 6));
    append(buffer, sequence(21, 1));
    EXPECT_EQ(read(buffer, 100), sequence(20, 2));
    buffer.SetCapacity(100);
    append(buffer, sequence(0, 50));
    EXPECT_EQ(read(buffer, 100), sequence(0, 50)); // the larger ring is used whole
}

TEST(AudioBuffer, TakeAllHandsOverAMallocBlockOfTheWholeFrames)
{
    TAudioBuffer buffer(16, 2);
    void* data = reinterpret_cast<void*>(1);
    std::size_t count = 99;
    EXPECT_FALSE(buffer.TakeAll(data, count));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(count, 0u);
    append(buffer, sequence(0, 12));
    read(buffer, 10);
    append(buffer, sequence(12, 11)); // across the end of the ring, the last frame half
    ASSERT_TRUE(buffer.TakeAll(data, count));
    EXPECT_EQ(std::string(static_cast<char*>(data), count), sequence(10, 12));
    std::free(data);
    EXPECT_EQ(buffer.Size(), 1u);
    EXPECT_FALSE(buffer.TakeAll(data, count));
}

TEST(AudioBuffer, KeepNewestDropsTheOldestWholeFramesBeyondTheLimit)
{
    TAudioBuffer buffer(100, 2);
    append(buffer, "aabbccdde"); // four frames and half of one
    EXPECT_EQ(buffer.KeepNewest(20), 0u);
    EXPECT_EQ(buffer.KeepNewest(4), 6u); // 9 bytes held, at most 4 stay: three frames go
    EXPECT_EQ(buffer.Size(), 3u);
    append(buffer, "e");
    EXPECT_EQ(read(buffer, 100), "ddee");
    EXPECT_EQ(buffer.KeepNewest(0), 0u);
}

TEST(AudioBuffer, ClearEmpties)
{
    TAudioBuffer buffer(16);
    append(buffer, "abcdef");
    buffer.Clear();
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(read(buffer, 4), "");
    append(buffer, "xy");
    EXPECT_EQ(read(buffer, 4), "xy");
}

// A buffer that never carries audio holds no storage; the first append makes the whole ring,
// a capacity change before it only moves the size the ring will have, and Release gives the
// storage back and empties the buffer, which then works as new.
TEST(AudioBuffer, StorageComesWithTheFirstAppendAndGoesWithRelease)
{
    TAudioBuffer buffer(TAudioBuffer::DefaultCapacity, 2);
    EXPECT_EQ(buffer.StorageBytes(), 0u);
    EXPECT_EQ(buffer.Append(nullptr, 0), 0u);
    EXPECT_EQ(buffer.StorageBytes(), 0u);
    buffer.SetCapacity(64);
    EXPECT_EQ(buffer.StorageBytes(), 0u);
    EXPECT_EQ(buffer.Capacity(), 64u);
    EXPECT_EQ(append(buffer, sequence(0, 70)), 6u); // the first append already keeps the capacity
    EXPECT_EQ(buffer.StorageBytes(), 64u);
    EXPECT_EQ(read(buffer, 100), sequence(6, 64));
    append(buffer, sequence(0, 5));
    buffer.Release();
    EXPECT_EQ(buffer.StorageBytes(), 0u);
    EXPECT_EQ(buffer.Size(), 0u);
    EXPECT_EQ(read(buffer, 10), "");
    EXPECT_EQ(buffer.Capacity(), 64u);
    append(buffer, sequence(40, 30)); // across where the old head was
    append(buffer, sequence(70, 40));
    EXPECT_EQ(buffer.StorageBytes(), 64u);
    EXPECT_EQ(read(buffer, 100), sequence(46, 64));
}

// A writer thread (the connection) and a reader thread (the player), as in a voice chat: the
// frames come out in the order they went in, whole, never more than the capacity, and every
// byte is either read or counted as dropped.
TEST(AudioBuffer, AWriterAndAReaderOnTwoThreads)
{
    constexpr std::size_t Align = 4;
    constexpr std::uint32_t Frames = 200000;
    TAudioBuffer buffer(4000, Align);
    std::atomic<bool> writing{true};
    std::atomic<std::size_t> droppedTotal{0};
    std::atomic<bool> overCapacity{false};

    std::thread writer([&] {
        std::mt19937 random(1);
        std::uint32_t next = 0;
        std::size_t dropped = 0;
        std::string pending; // frames are handed over in pieces of any size
        while (next < Frames || !pending.empty()) {
            const std::uint32_t n = std::min<std::uint32_t>(random() % 600, Frames - next);
            for (std::uint32_t i = 0; i < n; ++i) {
                const std::uint32_t value = next + i;
                pending.append(reinterpret_cast<const char*>(&value), Align);
            }
            next += n;
            const std::size_t piece = next == Frames ? pending.size()
                                                     : std::min<std::size_t>(pending.size(), random() % 2400);
            dropped += buffer.Append(pending.data(), piece);
            if (buffer.Size() > buffer.Capacity())
                overCapacity = true;
            pending.erase(0, piece);
        }
        droppedTotal = dropped;
        writing = false;
    });

    std::size_t readBytes = 0;
    std::int64_t last = -1;
    bool ordered = true;
    bool wholeFrames = true;
    std::mt19937 random(2);
    for (;;) {
        const bool finished = !writing;
        if (buffer.Size() > buffer.Capacity())
            overCapacity = true;
        const std::string got = read(buffer, 1 + random() % 1500); // not whole frames
        readBytes += got.size();
        wholeFrames = wholeFrames && got.size() % Align == 0;
        for (std::size_t at = 0; at + Align <= got.size(); at += Align) {
            std::uint32_t value;
            std::memcpy(&value, &got[at], Align);
            ordered = ordered && static_cast<std::int64_t>(value) > last;
            last = value;
        }
        if (finished && buffer.Size() == 0)
            break; // (a read of fewer bytes than a frame takes nothing)
        if (got.empty())
            std::this_thread::yield();
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(wholeFrames);
    EXPECT_FALSE(overCapacity.load());
    EXPECT_EQ(last, Frames - 1); // the newest frame always arrives
    EXPECT_EQ(readBytes + droppedTotal.load(), std::size_t{Frames} * Align);
}

} // namespace
