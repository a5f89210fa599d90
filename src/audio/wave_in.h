#pragma once
// TWaveIn: a wave input device: keeps BufferCount empty buffers queued and hands every filled
// buffer to its owner.

#include "audio/wave_io.h"

#include <memory>

class TWaveIn : public TWaveIO {
public:
    // device: the wave-in devices to use; the ALSA devices when empty.
    explicit TWaveIn(QObject* owner = nullptr, std::shared_ptr<platform::WaveInDevice> device = {});
    ~TWaveIn() override;

    TPCMFormat PCMFormat() const { return m_pcmFormat; }

    std::uint32_t GetNumDevs() override;
    std::string GetDeviceName() override;
    TPCMFormats GetDeviceFormats() override;
    std::string GetErrorText(std::uint32_t code) override;
    std::uint32_t ValidateDeviceID(int id) override;
    bool IsFormatSupported(const TWaveFormatEx& format) override;
    bool GetPaused() override;

    TWaveGetFormatEvent OnFormat;

protected:
    virtual bool AddBuffer(platform::WaveHeader* header);
    virtual void DoDataReady(void* data, std::uint32_t size, bool& FreeIt);

    void HandleWimOpen() override;
    void HandleWimClose() override;
    void HandleWimData(platform::WaveHeader* header) override;
    std::uint32_t GetPosition() override;
    void GetWaveFormat(TWaveFormatEx*& format, bool& FreeIt) override;
    bool OpenDevice() override;
    bool CloseDevice() override;
    bool PauseDevice() override;
    bool ResumeDevice() override;
    bool IsDeviceOpen() override;
    void PrimeBuffers() override;
    void AbandonDevice() override;
    void FlushDevice() override;

    TPCMFormat m_pcmFormat = Mono16bit8000Hz;

private:
    bool closeDeviceOnce();
    void freeHeader(platform::WaveHeader*& header);

    std::shared_ptr<platform::WaveInDevice> m_device;
    platform::WaveHandle m_handle = 0;
    std::atomic<bool> m_paused{false};
    bool m_closeIssued = false;
};
