/*
 * Routes the live player's format and data requests and the recorder's data to the owner's events,
 * each through callOwner so that a handler which destroys the component unwinds as Destroyed.
 */
#include "audio/wave_players.h"

TLiveAudioPlayer::TLiveAudioPlayer(QObject* owner, std::shared_ptr<platform::WaveOutDevice> device)
    : TWaveOut(owner, std::move(device))
{
}

TLiveAudioPlayer::~TLiveAudioPlayer()
{
    Shutdown();
}

void TLiveAudioPlayer::SetPCMFormat(TPCMFormat value)
{
    changePCMFormat(m_pcmFormat, value);
}

// Empty: the base and device reset of TWaveOut::SetPosition never apply to this player.
void TLiveAudioPlayer::SetPosition(std::uint32_t) {}

void TLiveAudioPlayer::GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt)
{
    namedFormatRecord(m_pcmFormat, OnFormat, format, FreeIt);
}

std::uint32_t TLiveAudioPlayer::GetData(void* buffer, std::uint32_t size, std::uint32_t& NumLoops)
{
    // Without OnData the count is 0, which the buffer cycle takes as the end of the stream.
    return OnData ? callOwner([&] { return OnData(this, buffer, size, NumLoops); }) : 0;
}

std::uint32_t TLiveAudioPlayer::GetDataPtr(void*& buffer, std::uint32_t& NumLoops, bool& FreeIt)
{
    // Cleared first, so a handler that sets nothing and returns 0 asks for neither data nor
    // silence.
    buffer = nullptr;
    return OnDataPtr ? callOwner([&] { return OnDataPtr(this, buffer, NumLoops, FreeIt); }) : 0;
}
