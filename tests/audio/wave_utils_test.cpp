/*
 * Checks the PCM helpers on which the recorder and player build: the ordinal layout and names of
 * TPCMFormat, filling the 18-byte format record, byte counts for durations, peak levels, silence
 * filling, and format sets built from device capability bits. Most tests are tables of inputs with
 * the expected result, run row by row with the row named in the failure output, and several derive
 * expected values from the filled record rather than hard-coding them.
 */
#include "audio/wave_utils.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

struct FormatRow {
    TPCMFormat format;
    const char* name;
    int channels;
    int bits;
    std::uint32_t rate;
};

// Rows follow the enum ordinals 1 to 20: mono and stereo alternate, bit depth changes every two
// rows and the rate every four.
const FormatRow Formats[] = {
    {Mono8Bit8000Hz, "Mono8Bit8000Hz", 1, 8, 8000},
    {Stereo8bit8000Hz, "Stereo8bit8000Hz", 2, 8, 8000},
    {Mono16bit8000Hz, "Mono16bit8000Hz", 1, 16, 8000},
    {Stereo16bit8000Hz, "Stereo16bit8000Hz", 2, 16, 8000},
    {Mono8bit11025Hz, "Mono8bit11025Hz", 1, 8, 11025},
    {Stereo8bit11025Hz, "Stereo8bit11025Hz", 2, 8, 11025},
    {Mono16bit11025Hz, "Mono16bit11025Hz", 1, 16, 11025},
    {Stereo16bit11025Hz, "Stereo16bit11025Hz", 2, 16, 11025},
    {Mono8bit22050Hz, "Mono8bit22050Hz", 1, 8, 22050},
    {Stereo8bit22050Hz, "Stereo8bit22050Hz", 2, 8, 22050},
    {Mono16bit22050Hz, "Mono16bit22050Hz", 1, 16, 22050},
    {Stereo16bit22050Hz, "Stereo16bit22050Hz", 2, 16, 22050},
    {Mono8bit44100Hz, "Mono8bit44100Hz", 1, 8, 44100},
    {Stereo8bit44100Hz, "Stereo8bit44100Hz", 2, 8, 44100},
    {Mono16bit44100Hz, "Mono16bit44100Hz", 1, 16, 44100},
    {Stereo16bit44100Hz, "Stereo16bit44100Hz", 2, 16, 44100},
    {Mono8bit48000Hz, "Mono8bit48000Hz", 1, 8, 48000},
    {Stereo8bit48000Hz, "Stereo8bit48000Hz", 2, 8, 48000},
    {Mono16bit48000Hz, "Mono16bit48000Hz", 1, 16, 48000},
    {Stereo16bit48000Hz, "Stereo16bit48000Hz", 2, 16, 48000},
};

TEST(WaveUtils, EveryNamedFormatFillsItsRecord)
{
    EXPECT_EQ(PCMFormatName(nonePCM), "nonePCM");
    const std::uint32_t rates[] = {8000, 11025, 22050, 44100, 48000};
    int ordinal = 1;
    for (const FormatRow& row : Formats) {
        SCOPED_TRACE(row.name);
        // The table is the channels x bits x rate grid in ordinal order.
        const int n = ordinal;
        EXPECT_EQ(row.channels, n % 2 == 1 ? 1 : 2);
        EXPECT_EQ(row.bits, ((n - 1) / 2) % 2 == 0 ? 8 : 16);
        EXPECT_EQ(row.rate, rates[(n - 1) / 4]);
        EXPECT_EQ(static_cast<int>(row.format), ordinal++);
        EXPECT_EQ(PCMFormatName(row.format), row.name);
        EXPECT_EQ(PCMFormatFromName(row.name), row.format);
        TWaveFormatEx f{};
        f.extraSize = 77; // overwritten
        FillPCMFormat(f, row.format);
        // A tag of 1 marks PCM, and the sizes follow from the fields: Stereo16bit44100Hz gives
        // blockAlign 2 x 16 / 8 = 4 and avgBytesPerSec 4 x 44100 = 176400.
        EXPECT_EQ(f.formatTag, 1);
        EXPECT_EQ(f.channels, row.channels);
        EXPECT_EQ(f.bitsPerSample, row.bits);
        EXPECT_EQ(f.samplesPerSec, row.rate);
        EXPECT_EQ(f.blockAlign, row.channels * row.bits / 8);
        EXPECT_EQ(f.avgBytesPerSec, f.blockAlign * row.rate);
        EXPECT_EQ(f.extraSize, 0);
    }
    EXPECT_EQ(PCMFormatFromName("mono8bit8000Hz"), nonePCM); // exact spelling only
}

TEST(WaveUtils, RecordIsEighteenLittleEndianBytes)
{
    TWaveFormatEx f{};
    FillPCMFormat(f, Stereo8bit48000Hz);
    ASSERT_EQ(sizeof(f), 18u);
    std::array<unsigned char, 18> bytes{};
    // Copying the raw object compares the in-memory layout, so this also fails on padding or a
    // different field order.
    std::memcpy(bytes.data(), &f, 18);
    const std::array<unsigned char, 18> expected = {
        1, 0,                   // PCM
        2, 0,                   // channels
        0x80, 0xBB, 0, 0,       // 48000
        0x00, 0x77, 0x01, 0,    // 96000
        2, 0,                   // block align
        8, 0,                   // bits
        0, 0};
    EXPECT_EQ(bytes, expected);
}

// nonePCM changes nothing, so the value-initialised tag stays 0 and the planted channel count
// survives.
TEST(WaveUtils, NonePCMLeavesTheRecordAlone)
{
    TWaveFormatEx f{};
    f.channels = 9;
    FillPCMFormat(f, nonePCM);
    EXPECT_EQ(f.channels, 9);
    EXPECT_EQ(f.formatTag, 0);
}

TEST(WaveUtils, BytesForMilliseconds)
{
    struct Row {
        TPCMFormat format;
        std::uint32_t ms;
        std::uint32_t bytes;
    } rows[] = {
        {Stereo8bit48000Hz, 100, 9600},
        {Mono16bit11025Hz, 10, 222}, // 220.5 -> 221 -> next multiple of 2
        {Mono8Bit8000Hz, 0, 0},
        {Stereo16bit44100Hz, 1000, 176400},
        {Mono16bit8000Hz, 100, 1600},
        {Mono8bit11025Hz, 1, 11},   // 11.025 -> 11, block align 1
        {Stereo16bit22050Hz, 3, 268}, // 264.6 -> 265 -> 268
    };
    for (const Row& r : rows) {
        TWaveFormatEx f{};
        FillPCMFormat(f, r.format);
        EXPECT_EQ(BytesForMilliseconds(f, r.ms), r.bytes) << PCMFormatName(r.format) << " " << r.ms;
    }
}

// Only excursions above the midpoint count: 8-bit samples are measured from 128 and scaled by 127,
// 16-bit samples are signed and scaled by 32767, with division truncating. An unsupported bit
// depth or a non-PCM tag yields -1.
TEST(WaveUtils, PeakLevels)
{
    TWaveFormatEx f8{}, f16{};
    FillPCMFormat(f8, Mono8Bit8000Hz);
    FillPCMFormat(f16, Mono16bit8000Hz);
    TWaveFormatEx f24 = f16;
    f24.bitsPerSample = 24;
    TWaveFormatEx notPcm = f16;
    notPcm.formatTag = 2;

    const struct {
        const char* what;
        std::vector<unsigned char> data;
        const TWaveFormatEx* format;
        int level;
    } rows[] = {
        {"8-bit empty", {}, &f8, 0},
        {"8-bit below the midpoint", {0, 127, 12}, &f8, 0},
        {"8-bit midpoint", {128}, &f8, 0},
        {"8-bit 192", {192}, &f8, 50}, // 64 * 100 / 127
        {"8-bit full", {128, 255, 0}, &f8, 100},
        {"16-bit empty", {}, &f16, 0},
        {"16-bit only negative", {0xFF, 0xFF, 0x00, 0x80, 0x38, 0xFF}, &f16, 0},
        {"16-bit 16383 and -32768", {0xFF, 0x3F, 0x00, 0x80}, &f16, 49},
        {"16-bit full", {0xFF, 0x7F}, &f16, 100},
        {"16-bit little-endian", {0x00, 0x01, 0x01, 0x00}, &f16, 0}, // 256 * 100 / 32767
        {"16-bit odd trailing byte", {0, 0, 0xFF}, &f16, 0},
        {"24-bit", {0xFF, 0x7F}, &f24, -1},
        {"not PCM", {0xFF, 0x7F}, &notPcm, -1},
    };
    for (const auto& row : rows) {
        const auto size = static_cast<std::uint32_t>(row.data.size());
        EXPECT_EQ(PeakLevel(row.data.data(), size, *row.format), row.level) << row.what;
    }
    // The sizes are in bytes: one byte of the 16-bit array holds no whole sample, so it yields 0
    // rather than 100.
    const unsigned char loud[] = {255};
    EXPECT_EQ(PeakLevel8(loud, 0), 0); // the size is obeyed
    const std::int16_t full[] = {32767, 32767};
    EXPECT_EQ(PeakLevel16(full, 1), 0);
}

// Silence is 128 for 8-bit and 0 for 16-bit; other formats return false and leave the buffer
// untouched. The 12-byte buffer with a size of 10 checks that the last two bytes are never
// written.
TEST(WaveUtils, Silence)
{
    TWaveFormatEx f8{}, f16{};
    FillPCMFormat(f8, Stereo8bit48000Hz);
    FillPCMFormat(f16, Stereo16bit48000Hz);
    TWaveFormatEx f24 = f16;
    f24.bitsPerSample = 24;
    TWaveFormatEx notPcm = f8;
    notPcm.formatTag = 2;

    const struct {
        const char* what;
        const TWaveFormatEx* format;
        bool filled;
        unsigned char byte; // every byte afterwards
    } rows[] = {
        {"8-bit", &f8, true, 128},
        {"16-bit", &f16, true, 0},
        {"24-bit", &f24, false, 9},
        {"not PCM", &notPcm, false, 9},
    };
    for (const auto& row : rows) {
        std::vector<unsigned char> data(12, 9);
        EXPECT_EQ(FillSilence(data.data(), 10, *row.format), row.filled) << row.what;
        std::vector<unsigned char> expected(10, row.byte);
        expected.push_back(9); // nothing beyond the size
        expected.push_back(9);
        EXPECT_EQ(data, expected) << row.what;
    }
}

// With the first argument false only the four 8000 Hz formats are offered, whatever the bits; with
// it true each capability bit adds its 11025, 22050 or 44100 Hz format, and 48000 Hz formats never
// appear.
TEST(WaveUtils, FormatsFromCapabilityBits)
{
    const TPCMFormats none = PCMFormatsFromCaps(false, 0xFFF);
    EXPECT_TRUE(none.contains(Mono8Bit8000Hz));
    EXPECT_TRUE(none.contains(Stereo16bit8000Hz));
    EXPECT_FALSE(none.contains(Mono8bit11025Hz));

    const TPCMFormats some = PCMFormatsFromCaps(true, platform::Format1S16 | platform::Format4M08);
    EXPECT_TRUE(some.contains(Stereo16bit11025Hz));
    EXPECT_TRUE(some.contains(Mono8bit44100Hz));
    EXPECT_FALSE(some.contains(Mono8bit11025Hz));
    EXPECT_FALSE(some.contains(Stereo16bit22050Hz));

    const TPCMFormats all = PCMFormatsFromCaps(true, 0xFFF);
    for (int f = 1; f <= 16; ++f)
        EXPECT_TRUE(all.contains(TPCMFormat(f))) << f;
    for (int f = 17; f <= 20; ++f)
        EXPECT_FALSE(all.contains(TPCMFormat(f))) << f; // 48000 Hz never
}

} // namespace
