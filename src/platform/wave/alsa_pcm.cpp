/*
 * An ALSA back end for a wave-device interface. It maps Wave* result codes to message text and
 * device IDs to PCM names, where 0 or WaveMapper means the default PCM and 1 to n mean the sound
 * cards in enumeration order. It also silences ALSA's error printing once per process and checks
 * that a format is plain 8- or 16-bit mono or stereo PCM. From these it reports a device count and
 * capabilities, opens a PCM with hardware parameters, and fills buffers with silence.
 */
#include "platform/wave/alsa_pcm.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

std::string WaveErrorText(std::uint32_t code)
{
    switch (code) {
    case WaveNoError: return "The command completed successfully.";
    case WaveErrorUnspecified: return "Undefined external error.";
    case WaveBadDeviceId: return "A device ID has been used that is out of range for your system.";
    case WaveNotEnabled: return "The driver was not enabled.";
    case WaveAllocated: return "The specified device is already in use. Wait until it is free, and then try again.";
    case WaveInvalidHandle: return "The specified device handle is invalid.";
    case WaveNoDriver: return "There is no driver installed on your system.";
    case WaveNoMemory: return "There is not enough memory available for this task. Quit one or more applications to increase available memory, and then try again.";
    case WaveNotSupported: return "This function is not supported. Use the Capabilities function to determine which functions and messages the driver supports.";
    case WaveInvalidFlag: return "An invalid flag was passed to a system function.";
    case WaveInvalidParam: return "An invalid parameter was passed to a system function.";
    case WaveBadFormat: return "The specified format is not supported or cannot be translated. Use the Capabilities function to determine the supported formats.";
    case WaveStillPlaying: return "Cannot perform this operation while media data is still playing. Reset the device, or wait until the data is finished playing.";
    case WaveUnprepared: return "The wave header was not prepared. Use the Prepare function to prepare the header, and then try again.";
    // An unknown code gives an empty string.
    default: return {};
    }
}

namespace {
const char* defaultPcm()
{
    const char* name = std::getenv("QUORVALE_PCM");
    // An empty environment value counts as unset.
    return (name && *name) ? name : "default";
}
} // namespace

std::string alsaPcmName(int deviceId)
{
    if (deviceId == WaveMapper || deviceId == 0)
        return defaultPcm();
    // Any other negative ID names no device; an empty name means WaveBadDeviceId to callers.
    if (deviceId < 0)
        return {};
    wave::silenceAlsaErrors();
    int card = -1;
    int index = 0;
    // Card numbers need not be consecutive, so the nth card is found by enumeration. With cards 0
    // and 2, ID 1 gives "plughw:0" and ID 2 gives "plughw:2".
    while (snd_card_next(&card) == 0 && card >= 0) {
        if (++index == deviceId)
            return "plughw:" + std::to_string(card);
    }
    return {};
}

namespace wave {

namespace {
// Discards every message ALSA would otherwise print to stderr.
void quietHandler(const char*, int, const char*, int, const char*, ...) {}
} // namespace

void silenceAlsaErrors()
{
    static std::once_flag once;
    // call_once installs the handler a single time, even when several threads call this at once.
    std::call_once(once, [] { snd_lib_error_set_handler(&quietHandler); });
}

bool isPlayableFormat(const WaveFormatEx& f)
{
    if (f.formatTag != WaveFormatPcm || (f.channels != 1 && f.channels != 2))
        return false;
    if ((f.bitsPerSample != 8 && f.bitsPerSample != 16) || f.samplesPerSec < 1000 ||
        f.samplesPerSec > 192000)
        return false;
    // The derived fields must agree. For 44100 Hz stereo 16-bit, blockAlign must be 4 and
    // avgBytesPerSec must be 176400.
    return f.blockAlign == f.channels * f.bitsPerSample / 8 &&
           f.avgBytesPerSec == f.blockAlign * f.samplesPerSec;
}

std::uint32_t alsaNumDevs()
{
    silenceAlsaErrors();
    // Counting starts at 1 because ID 0 is the default PCM, so two cards give 3 devices, IDs 0 to
    // 2.
    std::uint32_t count = 1; // the default PCM
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0)
        ++count;
    return count;
}

std::uint32_t alsaDevCaps(int deviceId, bool output, WaveCaps& caps)
{
    const std::string name = alsaPcmName(deviceId);
    if (name.empty())
        return WaveBadDeviceId;
    caps = WaveCaps{};
    // The name is cut to at most 31 bytes.
    caps.productName = name.substr(0, 31);
    caps.formats = 0xFFF; // the plug layer converts every PCM format
    caps.channels = 2;
    // Only output devices claim volume and sample-accurate support.
    caps.support = output ? (SupportVolume | SupportLRVolume | SupportSampleAccurate) : 0;
    return WaveNoError;
}

std::uint32_t openAlsaPcm(int deviceId, bool output, const WaveFormatEx& format, snd_pcm_t** pcm,
                          std::uint64_t* bufferFrames, bool* canPause)
{
    silenceAlsaErrors();
    const std::string name = alsaPcmName(deviceId);
    if (name.empty())
        return WaveBadDeviceId;
    if (!isPlayableFormat(format))
        return WaveBadFormat;
    snd_pcm_t* handle = nullptr;
    // The non-blocking open returns at once on a busy device; EBUSY becomes WaveAllocated and any
    // other error WaveBadDeviceId.
    const int err = snd_pcm_open(&handle, name.c_str(),
                                 output ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                                 SND_PCM_NONBLOCK);
    if (err < 0)
        return err == -EBUSY ? WaveAllocated : WaveBadDeviceId;

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_malloc(&hw);
    unsigned rate = format.samplesPerSec;
    unsigned bufferUs = 200000;
    unsigned periodUs = 20000;
    // The chain stops at the first failing step. 8-bit samples are unsigned and 16-bit samples are
    // signed little-endian, and enabling resampling lets the exact rate be set.
    bool ok = hw && snd_pcm_hw_params_any(handle, hw) >= 0 &&
              snd_pcm_hw_params_set_access(handle, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(handle, hw,
                                           format.bitsPerSample == 8 ? SND_PCM_FORMAT_U8
                                                                     : SND_PCM_FORMAT_S16_LE) >= 0 &&
              snd_pcm_hw_params_set_channels(handle, hw, format.channels) >= 0 &&
              snd_pcm_hw_params_set_rate_resample(handle, hw, 1) >= 0 &&
              snd_pcm_hw_params_set_rate(handle, hw, rate, 0) >= 0;
    if (ok) {
        // These are hints (200 ms buffer, 20 ms period) that the device may round, and their
        // results are not checked.
        snd_pcm_hw_params_set_buffer_time_near(handle, hw, &bufferUs, nullptr);
        snd_pcm_hw_params_set_period_time_near(handle, hw, &periodUs, nullptr);
        ok = snd_pcm_hw_params(handle, hw) >= 0;
    }
    snd_pcm_uframes_t frames = 0;
    if (ok) {
        snd_pcm_hw_params_get_buffer_size(hw, &frames);
        if (canPause)
            *canPause = snd_pcm_hw_params_can_pause(hw) != 0;
    }
    if (hw)
        snd_pcm_hw_params_free(hw);
    // Any failure here, including a failed parameter allocation, closes the handle and reports
    // WaveBadFormat.
    if (!ok) {
        snd_pcm_close(handle);
        return WaveBadFormat;
    }
    if (bufferFrames)
        *bufferFrames = frames ? frames : format.samplesPerSec / 5;
    if (pcm)
        *pcm = handle;
    else
        snd_pcm_close(handle);
    return WaveNoError;
}

void fillFormatSilence(char* data, std::size_t size, const WaveFormatEx& format)
{
    // Silence is the midpoint 128 for unsigned 8-bit samples and 0 for signed 16-bit samples.
    std::memset(data, format.bitsPerSample == 8 ? 128 : 0, size);
}

} // namespace wave
} // namespace platform
