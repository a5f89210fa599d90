#pragma once
// TWaveIn: a wave input device: keeps BufferCount empty buffers queued and hands every filled
// buffer to its owner.

#include "audio/wave_device_io.h"

#include <memory>

class TWaveIn : public audio::WaveDeviceIO<platform::WaveInDevice> {
public:
    // device: the wave-in devices to use; the ALSA devices when empty.
    explicit TWaveIn(QObject* owner = nullptr, std::shared_ptr<platform::WaveInDevice> device = {});
    ~TWaveIn() override;

    TPCMFormat PCMFormat() const { return m_pcmFormat; }

    TWaveGetFormatEvent OnFormat;

protected:
    virtual bool AddBuffer(platform::WaveHeader* header);
    virtual void DoDataReady(void* data, std::uint32_t size, bool& FreeIt);

    void HandleWimOpen() override;
    void HandleWimClose() override;
    void HandleWimData(platform::WaveHeader* header) override;
    std::uint32_t GetPosition() override;
    void GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt) override;
    bool CloseDevice() override;
    bool PauseDevice() override;
    bool ResumeDevice() override;
    void PrimeBuffers() override;

    TPCMFormat m_pcmFormat = Mono16bit8000Hz;
};
