// Wave files played by the sound player: the RIFF reader on good and broken files, the player's
// one-sound-at-a-time rules against a scripted output, and the ALSA output on the null PCM and
// a file PCM whose bytes are compared with what sox reads from the same file.

#include "support/needs.h"
#include "platform/sound.h"

#include "support/fake_wave_device.h"
#include "support/pcm_faults/pcm_faults.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <mutex>
#include <vector>

using namespace platform;
using testsupport::waitUntil;

namespace {

// Writes the low 16 bits of v as two bytes, least significant first, the byte order of RIFF
// fields. For example, 0x1234 gives 0x34 then 0x12. Higher bits are dropped.
std::string le16(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string le32(std::uint32_t v)
{
    // Builds the four little-endian bytes from two 16-bit halves, low half first. For example,
    // 0x00010002 gives 02 00 01 00.
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// Lays out a chunk as a four-byte id, the body size, the body and, for an odd body, one pad byte.
// The size field counts the body without the pad, so "abc" is stored with size 3 and four body
// bytes, and the next chunk starts on an even offset.
std::string chunk(const std::string& id, const std::string& body)
{
    std::string c = id + le32(static_cast<std::uint32_t>(body.size())) + body;
    if (body.size() % 2)
        c += '\0';
    return c;
}

// A chunk whose size field says `size` whatever the body holds.
std::string chunkClaiming(const std::string& id, std::uint32_t size, const std::string& body)
{
    // No pad is added and the size is taken on trust, so the parser can be shown sizes that
    // overrun the file or leave it short.
    return id + le32(size) + body;
}

// Builds the 16-byte PCM format record: tag, channels, rate, byte rate, block align and bits.
// Block align is bytes per frame, channels * bits / 8, so stereo 16-bit gives 4 and the byte rate
// at 8000 Hz is 32000.
std::string fmtBody(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate,
                    std::uint16_t bits)
{
    const std::uint16_t align = static_cast<std::uint16_t>(channels * bits / 8);
    return le16(tag) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

std::string fmt(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    return chunk("fmt ", fmtBody(1, channels, rate, bits));
}

// The extensible record: cbSize 22, valid bits, channel mask, sub-format GUID (first two bytes
// are the format tag).
std::string fmtExtensible(std::uint16_t subTag, std::uint16_t channels, std::uint16_t bits)
{
    // These 14 bytes follow the two-byte sub-format tag to fill the 16-byte GUID. cbSize 22 counts
    // the valid-bits field (2), the channel mask (4) and the GUID (16). The rate is fixed at
    // 22050, which the extensible rows expect.
    const std::string guidTail("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    return chunk("fmt ", fmtBody(0xFFFE, channels, 22050, bits) + le16(22) + le16(bits) +
                             le32(channels == 1 ? 4 : 3) + le16(subTag) + guidTail);
}

std::string riff(const std::string& chunks, const std::string& form = "WAVE")
{
    // The RIFF size counts the form type and the chunks but not the eight-byte RIFF header, hence
    // 4 + chunks.size(). The form can be overridden to build a non-WAVE file.
    return "RIFF" + le32(static_cast<std::uint32_t>(4 + chunks.size())) + form + chunks;
}

std::string samples(std::size_t n)
{
    std::string s(n, '\0');
    // The bytes follow i * 7 + 3 wrapped to a byte (3, 10, 17, ...), so a dropped, shifted or
    // reordered byte changes the comparison.
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

// One parse row. The format fields and data are checked only for playable rows, so rejected rows
// leave them at their defaults.
struct ParseCase {
    const char* name;
    std::string bytes;
    bool playable;
    std::uint16_t channels = 0;
    std::uint16_t bits = 0;
    std::uint32_t rate = 0;
    std::string data = {};
};

std::vector<ParseCase> parseCases()
{
    // 400 bytes is a whole number of frames for every 1-, 2- and 4-byte frame format. With 2x16
    // frames of 4 bytes, 398 bytes keep 396, and a chunk claiming 1000 with 101 present keeps 100.
    // With 8-bit mono frames of one byte, all 399 stay.
    const std::string d = samples(400);
    return {
        {"16-bit mono", riff(fmt(1, 22050, 16) + chunk("data", d)), true, 1, 16, 22050, d},
        {"16-bit stereo", riff(fmt(2, 44100, 16) + chunk("data", d)), true, 2, 16, 44100, d},
        {"8-bit mono", riff(fmt(1, 8000, 8) + chunk("data", d)), true, 1, 8, 8000, d},
        {"8-bit stereo", riff(fmt(2, 11025, 8) + chunk("data", d)), true, 2, 8, 11025, d},
        {"odd chunk before fmt is padded",
         riff(chunk("LIST", "abc") + fmt(1, 22050, 16) + chunk("data", d)), true, 1, 16, 22050, d},
        {"odd chunk between fmt and data",
         riff(fmt(2, 8000, 8) + chunk("junk", "12345") + chunk("data", d)), true, 2, 8, 8000, d},
        {"odd 8-bit data keeps every byte",
         riff(fmt(1, 8000, 8) + chunk("data", d.substr(0, 399))), true, 1, 8, 8000,
         d.substr(0, 399)},
        {"half a frame at the end is dropped",
         riff(fmt(2, 8000, 16) + chunk("data", d.substr(0, 398))), true, 2, 16, 8000,
         d.substr(0, 396)},
        {"truncated data plays what is there",
         riff(fmt(2, 8000, 16) + chunkClaiming("data", 1000, d.substr(0, 101))), true, 2, 16,
         8000, d.substr(0, 100)},
        {"huge data size plays what is there",
         riff(fmt(1, 8000, 16) + chunkClaiming("data", 0xFFFFFFFFu, d)), true, 1, 16, 8000, d},
        {"chunks after data are ignored",
         riff(fmt(1, 8000, 8) + chunk("data", d) + chunk("LIST", "x")), true, 1, 8, 8000, d},
        {"extensible PCM", riff(fmtExtensible(1, 2, 16) + chunk("data", d)), true, 2, 16, 22050, d},
        {"fmt after data", riff(chunk("data", d) + fmt(1, 8000, 16)), false},
        {"no fmt", riff(chunk("data", d)), false},
        {"no data", riff(fmt(1, 8000, 16)), false},
        {"ADPCM", riff(chunk("fmt ", fmtBody(2, 1, 8000, 4) + le16(0)) + chunk("data", d)), false},
        {"IEEE float", riff(chunk("fmt ", fmtBody(3, 1, 8000, 32)) + chunk("data", d)), false},
        {"A-law", riff(chunk("fmt ", fmtBody(6, 1, 8000, 8)) + chunk("data", d)), false},
        {"extensible float", riff(fmtExtensible(3, 2, 16) + chunk("data", d)), false},
        {"24-bit", riff(fmt(1, 8000, 24) + chunk("data", d)), false},
        {"three channels", riff(fmt(3, 8000, 16) + chunk("data", d)), false},
        {"zero rate", riff(fmt(1, 0, 16) + chunk("data", d)), false},
        {"block align wrong",
         riff(chunk("fmt ", le16(1) + le16(2) + le32(8000) + le32(32000) + le16(2) + le16(16)) +
              chunk("data", d)),
         false},
        {"fmt too short", riff(chunk("fmt ", fmtBody(1, 1, 8000, 16).substr(0, 14)) + chunk("data", d)),
         false},
        {"huge fmt size", riff(chunkClaiming("fmt ", 0xFFFFFFFFu, fmtBody(1, 1, 8000, 16)) + chunk("data", d)),
         false},
        {"huge chunk before data",
         riff(fmt(1, 8000, 16) + chunkClaiming("LIST", 0xFFFFFFF0u, "abcd") + chunk("data", d)), false},
        {"not RIFF", "RIFX" + riff(fmt(1, 8000, 16) + chunk("data", d)).substr(4), false},
        {"not WAVE", riff(fmt(1, 8000, 16) + chunk("data", d), "AVI "), false},
        {"header only", std::string("RIFF\0\0\0\0WAV", 11), false},
        {"empty", "", false},
    };
}

TEST(WaveFileParse, Table)
{
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        const std::optional<WaveSound> s = parseWaveFile(c.bytes);
        // A wrong playable answer stops this row at once, since its fields would be meaningless.
        ASSERT_EQ(s.has_value(), c.playable);
        if (!s)
            continue;
        EXPECT_EQ(s->channels, c.channels);
        EXPECT_EQ(s->bitsPerSample, c.bits);
        EXPECT_EQ(s->samplesPerSec, c.rate);
        // Compared with == so that a mismatch prints only the size, not 400 raw bytes.
        EXPECT_TRUE(s->data == c.data) << "data has " << s->data.size() << " bytes";
    }
}

// Every cut of a good file parses without reading past its end.
TEST(WaveFileParse, EveryPrefixIsSafe)
{
    const std::string file =
        riff(chunk("LIST", "abc") + fmt(2, 8000, 16) + chunk("data", samples(64)));
    // The cuts run from the empty string up to and including the whole file.
    for (std::size_t n = 0; n <= file.size(); ++n) {
        const std::string cut = file.substr(0, n); // a copy of its own, so ASan sees overreads
        const std::optional<WaveSound> s = parseWaveFile(cut);
        if (s) {
            // Frames here are stereo 16-bit, 4 bytes each, so any prefix that parses must hold
            // whole frames only.
            EXPECT_EQ(s->data.size() % 4, 0u);
        }
    }
}

std::string soxRaw(const QStringList& args)
{
    // Returns sox's standard output. A sox that fails to start, runs past 10 s or exits nonzero
    // gives an empty string, which callers reject.
    QProcess sox;
    sox.start("sox", args);
    if (!sox.waitForFinished(10000) || sox.exitCode() != 0)
        return {};
    return sox.readAllStandardOutput().toStdString();
}

bool haveSox()
{
    // Looks for sox on the executable path, and the sox-based tests are gated on it.
    return !QStandardPaths::findExecutable("sox").isEmpty();
}

QStringList schemeSounds()
{
    // The source-tree macro joins the literal at compile time. Listing by name gives a stable
    // order of the .wav files only.
    const QDir dir(QStringLiteral(QUORVALE_SOURCE_DIR "/share/quorvale/sounds/Default"));
    QStringList files;
    for (const QString& name : dir.entryList({"*.wav"}, QDir::Files, QDir::Name))
        files << dir.filePath(name);
    return files;
}

// The scheme's sounds read as sox reads them.
TEST(WaveFileLoad, SchemeSoundsMatchSox)
{
    QUORVALE_NEEDS(haveSox(), "sox");
    const QStringList files = schemeSounds();
    // Without this check, an empty folder would let the loop pass without testing anything.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        const std::optional<WaveSound> s = loadWaveFile(path);
        ASSERT_TRUE(s);
        // Every sound in the scheme is expected to be mono, 16-bit, 22050 Hz.
        EXPECT_EQ(s->channels, 1);
        EXPECT_EQ(s->bitsPerSample, 16);
        EXPECT_EQ(s->samplesPerSec, 22050u);
        // "-t raw -" makes sox write the decoded samples with no header to standard output, for a
        // byte comparison with data.
        const std::string raw = soxRaw({path, "-t", "raw", "-"});
        ASSERT_FALSE(raw.empty());
        EXPECT_TRUE(s->data == raw);
    }
}

TEST(WaveFileLoad, MissingFileIsNothing)
{
    EXPECT_FALSE(loadWaveFile(QStringLiteral("/nonexistent/quorvale/none.wav")));
}

// A scripted output: takes as many frames as the test allows, records everything.
struct OutputScript {
    std::mutex mutex;
    // ~0ull is effectively unlimited. write takes min(frames, room) and subtracts it, so
    // allow(100) lets 100 frames through in total across all outputs. After that, writes take 0
    // until allow is called again.
    std::uint64_t room = ~0ull; // frames the outputs may still take
    bool openFails = false;
    std::vector<std::string> log;       // "open 2x16@8000", "close finished", "close dropped"
    // One string per open, in open order, so index 0 is the first sound's output even when its
    // open failed.
    std::vector<std::string> written;   // bytes per opened output
    std::uint64_t writtenBytes(std::size_t output)
    {
        std::lock_guard lock(mutex);
        return output < written.size() ? written[output].size() : 0;
    }
    std::vector<std::string> events()
    {
        std::lock_guard lock(mutex);
        return log;
    }
    void allow(std::uint64_t frames)
    {
        std::lock_guard lock(mutex);
        room = frames;
    }
};

class ScriptedOutput final : public SoundOutput {
public:
    explicit ScriptedOutput(OutputScript& script) : m_script(script) {}
    bool open(const WaveSound& f) override
    {
        // The output's frame size and a fresh written slot are recorded, and the open is logged,
        // before openFails decides the result.
        std::lock_guard lock(m_script.mutex);
        m_frameBytes = f.frameBytes();
        m_index = m_script.written.size();
        m_script.written.emplace_back();
        m_script.log.push_back("open " + std::to_string(f.channels) + "x" +
                               std::to_string(f.bitsPerSample) + "@" +
                               std::to_string(f.samplesPerSec));
        return !m_script.openFails;
    }
    std::int64_t write(const char* data, std::uint64_t frames) override
    {
        std::lock_guard lock(m_script.mutex);
        // Returns the frames taken, possibly 0, and appends n * frameBytes. At 1x16 with room 100,
        // that is 200 bytes.
        const std::uint64_t n = std::min(frames, m_script.room);
        m_script.room -= n;
        m_script.written[m_index].append(data, n * m_frameBytes);
        return static_cast<std::int64_t>(n);
    }
    // Always reports that nothing is still queued in the output.
    std::uint64_t pending() override { return 0; }
    void close(bool finished) override
    {
        std::lock_guard lock(m_script.mutex);
        m_script.log.push_back(finished ? "close finished" : "close dropped");
    }

private:
    OutputScript& m_script;
    std::size_t m_index = 0;
    // Stays 1 until open sets the real frame size.
    std::uint32_t m_frameBytes = 1;
};

// Builds a WaveSound directly without parsing, with `bytes` bytes of the samples() pattern.
WaveSound sound(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, std::size_t bytes)
{
    WaveSound s;
    s.channels = channels;
    s.bitsPerSample = bits;
    s.samplesPerSec = rate;
    s.data = samples(bytes);
    return s;
}

class SoundPlayerTest : public ::testing::Test {
protected:
    OutputScript script;
    // Each sound gets a fresh ScriptedOutput bound to the shared script. Being declared after
    // script, the player is destroyed first, before the outputs' script reference goes.
    std::unique_ptr<SoundPlayer> player = std::make_unique<SoundPlayer>(
        [this] { return std::make_unique<ScriptedOutput>(script); });

    bool countsAre(std::uint64_t completed, std::uint64_t stopped, std::uint64_t failed)
    {
        // Polls until all three counts match at the same moment.
        return waitUntil([&] {
            const SoundCounts c = player->counts();
            return c.completed == completed && c.stopped == stopped && c.failed == failed;
        });
    }
};

TEST_F(SoundPlayerTest, PlaysEveryFrameThenCloses)
{
    // 40000 bytes at 4 bytes per frame is 10000 frames, all let through by the unlimited room.
    const WaveSound s = sound(2, 16, 8000, 40000);
    EXPECT_TRUE(player->play(s));
    ASSERT_TRUE(countsAre(1, 0, 0));
    EXPECT_EQ(player->counts().started, 1u);
    EXPECT_EQ(script.events(), (std::vector<std::string>{"open 2x16@8000", "close finished"}));
    EXPECT_TRUE(script.written[0] == s.data);
}

TEST_F(SoundPlayerTest, NewSoundStopsTheLast)
{
    // 100 frames of 1x16 is 200 bytes, so the first sound stalls at 200 of its 100000 bytes.
    // Waiting for exactly 200 makes sure it is open and held before the second play.
    script.allow(100);
    const WaveSound first = sound(1, 16, 22050, 100000);
    const WaveSound second = sound(2, 8, 11025, 5000);
    ASSERT_TRUE(player->play(first));
    ASSERT_TRUE(waitUntil([&] { return script.writtenBytes(0) == 200; }));
    ASSERT_TRUE(player->play(second));
    // Room is reopened only after the second play, so the first sound can never finish. That gives
    // one completed and one stopped.
    script.allow(~0ull);
    ASSERT_TRUE(countsAre(1, 1, 0));
    EXPECT_EQ(script.events(), (std::vector<std::string>{"open 1x16@22050", "close dropped",
                                                         "open 2x8@11025", "close finished"}));
    EXPECT_LT(script.written[0].size(), first.data.size());
    EXPECT_TRUE(script.written[1] == second.data);
    EXPECT_EQ(player->counts().started, 2u);
}

TEST_F(SoundPlayerTest, StopCutsTheSoundShort)
{
    // Ten frames of 1x8 is ten bytes, after which the sound stalls until stopped.
    script.allow(10);
    ASSERT_TRUE(player->play(sound(1, 8, 8000, 50000)));
    ASSERT_TRUE(waitUntil([&] { return script.writtenBytes(0) == 10; }));
    EXPECT_TRUE(player->busy());
    player->stop();
    ASSERT_TRUE(countsAre(0, 1, 0));
    // The stop count and busy() are awaited separately.
    ASSERT_TRUE(waitUntil([&] { return !player->busy(); }));
    EXPECT_EQ(script.events(), (std::vector<std::string>{"open 1x8@8000", "close dropped"}));
}

TEST_F(SoundPlayerTest, BadFileLeavesTheCurrentSoundPlaying)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath("bad.wav");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Tag 2 is a format the parser rejects, as in the ADPCM row, and empty.wav has a data chunk of
    // zero bytes.
    f.write(QByteArray::fromStdString(riff(chunk("fmt ", fmtBody(2, 1, 8000, 4)) + chunk("data", samples(80)))));
    f.close();
    const QString empty = dir.filePath("empty.wav");
    QFile e(empty);
    ASSERT_TRUE(e.open(QIODevice::WriteOnly));
    e.write(QByteArray::fromStdString(riff(fmt(1, 8000, 8) + chunk("data", ""))));
    e.close();

    script.allow(10);
    const WaveSound s = sound(1, 8, 8000, 3000);
    ASSERT_TRUE(player->play(s));
    ASSERT_TRUE(waitUntil([&] { return script.writtenBytes(0) == 10; }));
    // Each rejected play returns false and leaves the stalled sound alone. It still completes with
    // all its bytes, and started stays 1.
    EXPECT_FALSE(player->play(bad));
    EXPECT_FALSE(player->play(empty));
    EXPECT_FALSE(player->play(dir.filePath("missing.wav")));
    script.allow(~0ull);
    ASSERT_TRUE(countsAre(1, 0, 0));
    EXPECT_EQ(player->counts().started, 1u);
    EXPECT_TRUE(script.written[0] == s.data);
}

TEST_F(SoundPlayerTest, DestructionStopsAndJoins)
{
    script.allow(10);
    ASSERT_TRUE(player->play(sound(1, 8, 8000, 50000)));
    ASSERT_TRUE(waitUntil([&] { return script.writtenBytes(0) == 10; }));
    // The player is destroyed while its sound is stalled. The dropped close must already be logged
    // when reset returns, with no waiting.
    player.reset();
    EXPECT_EQ(script.events(), (std::vector<std::string>{"open 1x8@8000", "close dropped"}));
}

TEST_F(SoundPlayerTest, DeviceThatWillNotOpenCountsAFailure)
{
    // A failed open still returns true from play. The failure shows only in the failed count.
    script.openFails = true;
    ASSERT_TRUE(player->play(sound(1, 16, 8000, 100)));
    ASSERT_TRUE(countsAre(0, 0, 1));
    // The next sound gets a device of its own.
    script.openFails = false;
    ASSERT_TRUE(player->play(sound(1, 16, 8000, 100)));
    ASSERT_TRUE(countsAre(1, 0, 1));
}

// The ALSA output on the null PCM the test launcher names.
TEST(AlsaSound, SchemeSoundsPlayOnTheNullPcm)
{
    // The override names the PCM that the ALSA output opens while it is alive.
    testsupport::PcmOverride pcm("null");
    SoundPlayer player;
    const QStringList files = schemeSounds();
    ASSERT_FALSE(files.isEmpty());
    std::uint64_t n = 0;
    for (const QString& path : files) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(player.play(path));
        ++n;
        // Each sound is awaited before the next play, since a new play stops the sound before it.
        // n counts the completions expected so far.
        ASSERT_TRUE(waitUntil([&] { return player.counts().completed == n; }));
    }
    EXPECT_EQ(player.counts().failed, 0u);
}

TEST(AlsaSound, MissingPcmCountsAFailure)
{
    testsupport::PcmOverride pcm("quorvale_no_such_pcm");
    SoundPlayer player;
    // play accepts the sound even though the PCM does not exist, and the failure appears in the
    // counts.
    ASSERT_TRUE(player.play(sound(1, 16, 8000, 100)));
    ASSERT_TRUE(waitUntil([&] { return player.counts().failed == 1; }));
}

// A device suspended for good or unplugged while a sound plays fails the sound: the player
// never waits for the suspend to lift, so it stops, plays again and quits at once.
TEST(AlsaSound, ASuspendThatNeverLiftsOrAnUnpluggedDeviceFailsTheSound)
{
    testsupport::PcmOverride pcm("null");
    for (const testsupport::PcmFault fault : {testsupport::PcmFault::Suspended, testsupport::PcmFault::Unplugged}) {
        testsupport::PcmFaultScope scope;
        testsupport::setPcmFault(testsupport::PcmDirection::Playback, fault);
        SoundPlayer player;
        // 16000 bytes of 1x16 at 8000 Hz is 8000 frames, one second of sound for the fault to land
        // in.
        ASSERT_TRUE(player.play(sound(1, 16, 8000, 16000)));
        // alsa-lib's own recovery would wait for the suspend (the fault lets it wait 20 s).
        EXPECT_TRUE(waitUntil([&] { return player.counts().failed == 1; }, 10000));
        // Confirms that the failure came through the injected fault.
        EXPECT_GT(testsupport::pcmFaultHits(), 0);
        ASSERT_TRUE(player.play(sound(1, 16, 8000, 16000)));
        player.stop();
        // Depending on timing, the second sound either fails on the fault or is stopped first, so
        // only the sum is checked.
        EXPECT_TRUE(waitUntil([&] { return player.counts().failed + player.counts().stopped == 2; }, 10000));
    }
}

// What reaches a file PCM is exactly what sox reads from the wave file.
TEST(AlsaSound, FilePcmHoldsTheSamplesSoxReads)
{
    QUORVALE_NEEDS(haveSox(), "sox");
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QStringList format;
    };
    const Case cases[] = {
        {"s16-stereo", {"-r", "8000", "-c", "2", "-b", "16", "-e", "signed"}},
        {"u8-mono", {"-r", "11025", "-c", "1", "-b", "8", "-e", "unsigned"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = dir.filePath(QString(c.name) + ".wav");
        QStringList make{"-n"};
        // sox writes 0.3 s of a 440 Hz sine in the row's format. execute returns sox's exit code.
        make << c.format << wav << "synth" << "0.3" << "sine" << "440";
        ASSERT_TRUE(QProcess::execute("sox", make) == 0);
        const std::string raw = soxRaw({wav, "-t", "raw", "-"});
        ASSERT_FALSE(raw.empty());

        const std::string out = dir.filePath(QString(c.name) + ".raw").toStdString();
        {
            // FORMAT=raw makes the file PCM write the samples with no header. The block ends the
            // player and the override before the file is read.
            testsupport::PcmOverride pcm("file:FILE=" + out + ",FORMAT=raw");
            SoundPlayer player;
            ASSERT_TRUE(player.play(wav));
            ASSERT_TRUE(waitUntil([&] { return player.counts().completed == 1; }));
        }
        QFile file(QString::fromStdString(out));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const std::string heard = file.readAll().toStdString();
        // The bytes must match exactly. The message gives both sizes, so a short or long file
        // shows at once.
        EXPECT_TRUE(heard == raw) << "file holds " << heard.size() << " of " << raw.size();
    }
}

} // namespace
