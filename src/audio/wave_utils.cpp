/*
 * Converts between the 21 format ordinals, their names and wave format records, and measures PCM
 * buffers. FillPCMFormat splits an ordinal into channel, rate and bit-depth indices, and
 * FillWaveFormatFields turns those into a record. BytesForMilliseconds, PeakLevel and FillSilence
 * then read that record's fields to size, measure or blank a buffer. PCMFormatsFromCaps builds the
 * set of ordinals that a device's capability bits offer.
 */
#include "audio/wave_utils.h"

#include <algorithm>
#include <cstring>

namespace {
// Indexed by ordinal, so its order must match TPCMFormat entry for entry; PCMFormatFromName
// searches it as well.
constexpr std::array<std::string_view, PCMFormatCount> FormatNames = {
    "nonePCM",
    "Mono8Bit8000Hz", "Stereo8bit8000Hz", "Mono16bit8000Hz", "Stereo16bit8000Hz",
    "Mono8bit11025Hz", "Stereo8bit11025Hz", "Mono16bit11025Hz", "Stereo16bit11025Hz",
    "Mono8bit22050Hz", "Stereo8bit22050Hz", "Mono16bit22050Hz", "Stereo16bit22050Hz",
    "Mono8bit44100Hz", "Stereo8bit44100Hz", "Mono16bit44100Hz", "Stereo16bit44100Hz",
    "Mono8bit48000Hz", "Stereo8bit48000Hz", "Mono16bit48000Hz", "Stereo16bit48000Hz",
};
constexpr std::array<std::uint32_t, 5> Rates = {8000, 11025, 22050, 44100, 48000};
} // namespace

std::string_view PCMFormatName(TPCMFormat format)
{
    // at() throws std::out_of_range for an ordinal of 21 or more.
    return FormatNames.at(format);
}

TPCMFormat PCMFormatFromName(std::string_view name)
{
    const auto it = std::find(FormatNames.begin(), FormatNames.end(), name);
    return it == FormatNames.end() ? nonePCM : TPCMFormat(it - FormatNames.begin());
}

void FillWaveFormatFields(TWaveFormatEx& format, int channels, int rateIndex, int bits)
{
    format.formatTag = platform::WaveFormatPcm;
    format.channels = static_cast<std::uint16_t>(channels + 1);
    format.samplesPerSec = Rates.at(static_cast<std::size_t>(rateIndex));
    format.bitsPerSample = bits ? 16 : 8;
    format.blockAlign = static_cast<std::uint16_t>(format.channels * format.bitsPerSample / 8);
    format.avgBytesPerSec = format.blockAlign * format.samplesPerSec;
    format.extraSize = 0;
}

void FillPCMFormat(TWaveFormatEx& format, TPCMFormat pcm)
{
    if (pcm == nonePCM || pcm >= PCMFormatCount)
        return;
    // Ordinals 1 to 20 vary mono/stereo fastest, then 8/16 bits, then rate, so n = ordinal - 1
    // splits into those digits. Stereo16bit22050Hz is 12, so n = 11: channels 11 % 2 = 1 (two),
    // bits (11 / 2) % 2 = 1 (16), rate 11 / 4 = 2 (22050 Hz).
    const int n = pcm - 1;
    FillWaveFormatFields(format, n % 2, n / 4, (n / 2) % 2);
}

std::uint32_t BytesForMilliseconds(const TWaveFormatEx& format, std::uint32_t milliseconds)
{
    // milliseconds * bytes per second / 1000, rounded to nearest, in 64 bits.
    std::uint64_t bytes = (std::uint64_t(milliseconds) * format.avgBytesPerSec + 500) / 1000;
    // Rounds up to a whole frame so a buffer never ends mid-sample. At 11025 Hz stereo 16-bit
    // (44100 bytes/s, blockAlign 4), 7 ms gives 309 bytes, which is raised to 312.
    if (format.blockAlign >= 2 && bytes % format.blockAlign != 0)
        bytes += format.blockAlign - bytes % format.blockAlign;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xFFFFFFFFu));
}

int PeakLevel8(const void* data, std::uint32_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    unsigned char peak = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        peak = std::max(peak, p[i]);
    // Unsigned 8-bit samples centre on 128 and only the upward swing counts: 255 gives 100, 191
    // gives 49, and any peak at or below 128, or an empty buffer, gives 0.
    return peak < 128 ? 0 : (peak - 128) * 100 / 127;
}

int PeakLevel16(const void* data, std::uint32_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    int peak = 0;
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
        // Samples are little-endian and signed. A trailing odd byte is skipped, and only positive
        // values raise the peak, so 16384 gives 50.
        const auto sample = static_cast<std::int16_t>(p[i] | (p[i + 1] << 8));
        peak = std::max<int>(peak, sample);
    }
    return peak * 100 / 32767;
}

int PeakLevel(const void* data, std::uint32_t size, const TWaveFormatEx& format)
{
    if (format.formatTag != platform::WaveFormatPcm)
        return -1;
    if (format.bitsPerSample == 8)
        return PeakLevel8(data, size);
    if (format.bitsPerSample == 16)
        return PeakLevel16(data, size);
    return -1;
}

bool FillSilence(void* data, std::uint32_t size, const TWaveFormatEx& format)
{
    if (format.formatTag != platform::WaveFormatPcm)
        return false;
    // Silence is the midpoint: 128 for unsigned 8-bit bytes and 0 for signed 16-bit samples. Other
    // depths return false and leave the buffer untouched.
    if (format.bitsPerSample == 8)
        std::memset(data, 128, size);
    else if (format.bitsPerSample == 16)
        std::memset(data, 0, size);
    else
        return false;
    return true;
}

TPCMFormats PCMFormatsFromCaps(bool capsRead, std::uint32_t formatBits)
{
    TPCMFormats set;
    for (TPCMFormat f : {Mono8Bit8000Hz, Stereo8bit8000Hz, Mono16bit8000Hz, Stereo16bit8000Hz})
        set += f;
    // Bit (rate - 1) * 4 + i maps to ordinal 1 + rate * 4 + i; for example, bit 5 is rate 2 and i
    // 1, which gives ordinal 10, Stereo8bit22050Hz.
    if (!capsRead)
        return set;
    // 11025, 22050 and 44100 Hz have four bits each, in the order of the formats.
    for (int rate = 1; rate <= 3; ++rate)
        for (int i = 0; i < 4; ++i)
            if (formatBits & (1u << ((rate - 1) * 4 + i)))
                set += TPCMFormat(1 + rate * 4 + i);
    return set;
}
