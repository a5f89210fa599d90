#pragma once
// The shared vocabulary of the wave components: the named PCM formats, wave format records,
// buffer sizes, peak levels, silence, the error classes and the event types.

#include "platform/exception.h"
#include "platform/wave_device.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

class QObject;

enum TPCMFormat : std::uint8_t {
    nonePCM,
    Mono8Bit8000Hz, Stereo8bit8000Hz, Mono16bit8000Hz, Stereo16bit8000Hz,
    Mono8bit11025Hz, Stereo8bit11025Hz, Mono16bit11025Hz, Stereo16bit11025Hz,
    Mono8bit22050Hz, Stereo8bit22050Hz, Mono16bit22050Hz, Stereo16bit22050Hz,
    Mono8bit44100Hz, Stereo8bit44100Hz, Mono16bit44100Hz, Stereo16bit44100Hz,
    Mono8bit48000Hz, Stereo8bit48000Hz, Mono16bit48000Hz, Stereo16bit48000Hz,
};
constexpr int PCMFormatCount = 21;

// A set of formats (bit n = ordinal n).
class TPCMFormats {
public:
    TPCMFormats& operator+=(TPCMFormat f) { m_bits |= 1u << f; return *this; }
    bool contains(TPCMFormat f) const { return (m_bits >> f) & 1u; }
    bool empty() const { return m_bits == 0; }
    std::uint32_t bits() const { return m_bits; }
    bool operator==(const TPCMFormats&) const = default;

private:
    std::uint32_t m_bits = 0;
};

// The name of a format as written ("Stereo8bit48000Hz"); the ordinal must be in range.
std::string_view PCMFormatName(TPCMFormat format);
// The format of a name (exact spelling); nonePCM when there is none.
TPCMFormat PCMFormatFromName(std::string_view name);

using TWaveFormatEx = platform::WaveFormatEx;

// channels: 0 mono, 1 stereo; rateIndex: 0..4 for 8000, 11025, 22050, 44100, 48000 Hz;
// bits: 0 for 8, 1 for 16.
void FillWaveFormatFields(TWaveFormatEx& format, int channels, int rateIndex, int bits);
// Fills the record for ordinals 1 to 20; nonePCM leaves it untouched.
void FillPCMFormat(TWaveFormatEx& format, TPCMFormat pcm);
std::uint32_t BytesForMilliseconds(const TWaveFormatEx& format, std::uint32_t milliseconds);
int PeakLevel8(const void* data, std::uint32_t size);
int PeakLevel16(const void* data, std::uint32_t size);
// 0 to 100, or -1 when the format is not 8- or 16-bit PCM.
int PeakLevel(const void* data, std::uint32_t size, const TWaveFormatEx& format);
bool FillSilence(void* data, std::uint32_t size, const TWaveFormatEx& format);
// The formats a device offers by its capability bits: the 8000 Hz formats always, 11025 to
// 44100 Hz by their bits (when the capabilities could be read), 48000 Hz never.
TPCMFormats PCMFormatsFromCaps(bool capsRead, std::uint32_t formatBits);

class EWaveError : public platform::Exception {
public:
    using Exception::Exception;
};

class EWaveSysError : public EWaveError {
public:
    using EWaveError::EWaveError;
};

class EWaveInvalidOperation : public EWaveError {
public:
    using EWaveError::EWaveError;
};

// Event types. Data blocks exchanged with the components are allocated with std::malloc and
// released with std::free; format records handed over with FreeIt true are allocated with new.
using TWaveEvent = std::function<void(QObject* Sender)>;
using TWaveLevelEvent = std::function<void(QObject* Sender, int Level)>;
using TWaveGetFormatEvent =
    std::function<void(QObject* Sender, TWaveFormatEx*& pWaveFormat, bool& FreeIt)>;
using TWaveGetDataEvent = std::function<std::uint32_t(QObject* Sender, void* Buffer,
                                                      std::uint32_t BufferSize,
                                                      std::uint32_t& NumLoops)>;
using TWaveGetDataPtrEvent = std::function<std::uint32_t(QObject* Sender, void*& Buffer,
                                                         std::uint32_t& NumLoops, bool& FreeIt)>;
using TWaveDataReadyEvent = std::function<void(QObject* Sender, void* Buffer,
                                               std::uint32_t BufferSize, bool& FreeIt)>;
