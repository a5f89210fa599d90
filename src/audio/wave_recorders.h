#pragma once
// TLiveAudioRecorder: delivers recorded PCM in one of the named formats through one event.

#include "audio/wave_in.h"

class TLiveAudioRecorder : public TWaveIn {
public:
    explicit TLiveAudioRecorder(QObject* owner = nullptr,
                                std::shared_ptr<platform::WaveInDevice> device = {});
    ~TLiveAudioRecorder() override;

    void SetPCMFormat(TPCMFormat value);

    TWaveDataReadyEvent OnData;

protected:
    void DoDataReady(void* data, std::uint32_t size, bool& FreeIt) override;
};
