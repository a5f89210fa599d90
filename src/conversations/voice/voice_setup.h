#pragma once
// What the voice of a conversation window uses from the rest of the client: the sound devices
// its recorder and player open, the clock of its connection time-outs, and the peer connection
// table whose listener carries the voice links the partner opens.

#include <functional>
#include <memory>

namespace platform {
class Clock;
class WaveInDevice;
class WaveOutDevice;
} // namespace platform

namespace conversations {

class P2PConnections;

struct VoiceDevices {
    // Each window's player and recorder get a device of their own from these; unset: the ALSA
    // devices, whose default PCM is $QUORVALE_PCM when set, else "default".
    std::function<std::shared_ptr<platform::WaveOutDevice>()> output;
    std::function<std::shared_ptr<platform::WaveInDevice>()> input;
};

struct VoiceSetup {
    VoiceDevices devices;
    // The clock of the five-second connection time-outs; null: the system clock.
    platform::Clock* clock = nullptr;
    // The table of the connections the peer-to-peer listener accepted; null: none is read.
    P2PConnections* peers = nullptr;
};

} // namespace conversations
