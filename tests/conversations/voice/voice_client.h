#pragma once
// A client signed in as alice to a scripted server with its conversation windows, its peer
// connection table listening on loopback and the voice handlers, whose windows record and play
// on scripted wave devices (the test says what is recorded and when a buffer has played).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QPushButton>

#include "../transfer/transfer_client.h"
#include "conversations/chat/chat_frm.h"
#include "conversations/voice/voice_chat.h"
#include "conversations/voice/voice_commands.h"
#include "html/viewer/html_view.h"
#include "support/board_button.h"
#include "support/fake_wave_device.h"

namespace voicetest {

using testsupport::boardButton;
using testsupport::withoutSilence;

inline constexpr const char* Format = "Stereo8bit48000Hz";

struct VoiceClient : transfertest::TransferClient {
    // alsaDevices: the windows record and play on the ALSA devices ($QUORVALE_PCM) instead.
    explicit VoiceClient(testsupport::FakeImServer* server, bool alsaDevices = false)
        : TransferClient(server), alsa(alsaDevices), voice(main, chats, p2p, setup())
    {
    }

    conversations::VoiceSetup setup()
    {
        conversations::VoiceSetup s;
        s.clock = &clock;
        if (alsa)
            return s;
        s.devices.output = [this] {
            auto device = std::make_shared<testsupport::FakeWaveOutDevice>();
            if (failOpen)
                device->fail(testsupport::WaveCall::Open, 2, -1);
            outputs.push_back(device);
            return device;
        };
        s.devices.input = [this] {
            auto device = std::make_shared<testsupport::FakeWaveInDevice>();
            inputs.push_back(device);
            return device;
        };
        return s;
    }

    // The devices of the last window made.
    testsupport::FakeWaveOutDevice& out() { return *outputs.back(); }
    testsupport::FakeWaveInDevice& in() { return *inputs.back(); }

    // The lines sent after the first skip, beginning with prefix.
    std::vector<std::string> sentWith(const std::string& prefix, std::size_t skip = 0) const
    {
        std::vector<std::string> out;
        for (const std::string& line : sentAfter(skip))
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    bool alsa = false;
    bool failOpen = false; // every output device made from now on fails to open
    std::vector<std::shared_ptr<testsupport::FakeWaveOutDevice>> outputs;
    std::vector<std::shared_ptr<testsupport::FakeWaveInDevice>> inputs;
    conversations::VoiceCommands voice;
};

// count bytes of a ramp of 8-bit samples that never holds the silence byte 0x80.
inline std::string ramp(std::size_t count, int start = 0)
{
    std::string s(count, '\0');
    for (std::size_t i = 0; i < count; ++i) {
        int v = static_cast<int>((start + i) % 255);
        if (v >= 0x80)
            ++v;
        s[i] = static_cast<char>(v);
    }
    return s;
}

} // namespace voicetest
