#pragma once
// TLiveAudioPlayer: plays a live stream that its owner supplies buffer by buffer through
// events, in one of the named PCM formats.

#include "audio/wave_out.h"

class TLiveAudioPlayer : public TWaveOut {
public:
    explicit TLiveAudioPlayer(QObject* owner = nullptr,
                              std::shared_ptr<platform::WaveOutDevice> device = {});
    ~TLiveAudioPlayer() override;

    TPCMFormat PCMFormat() const { return m_pcmFormat; }
    void SetPCMFormat(TPCMFormat value);
    void SetPosition(std::uint32_t milliseconds) override;

    TWaveGetFormatEvent OnFormat;
    TWaveGetDataEvent OnData;
    TWaveGetDataPtrEvent OnDataPtr;

protected:
    void GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt) override;
    std::uint32_t GetData(void* buffer, std::uint32_t size, std::uint32_t& NumLoops) override;
    std::uint32_t GetDataPtr(void*& buffer, std::uint32_t& NumLoops, bool& FreeIt) override;

private:
    TPCMFormat m_pcmFormat = Mono16bit8000Hz;
};
