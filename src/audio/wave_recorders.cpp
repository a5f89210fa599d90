#include "audio/wave_recorders.h"

TLiveAudioRecorder::TLiveAudioRecorder(QObject* owner, std::shared_ptr<platform::WaveInDevice> device)
    : TWaveIn(owner, std::move(device))
{
}

TLiveAudioRecorder::~TLiveAudioRecorder()
{
    Shutdown();
}

void TLiveAudioRecorder::SetPCMFormat(TPCMFormat value)
{
    // Refused while the recorder is active.
    changePCMFormat(m_pcmFormat, value);
}

void TLiveAudioRecorder::DoDataReady(void* data, std::uint32_t size, bool& FreeIt)
{
    // Without OnData, FreeIt is left as the caller set it.
    if (OnData)
        callOwner([&] { OnData(this, data, size, FreeIt); });
}
