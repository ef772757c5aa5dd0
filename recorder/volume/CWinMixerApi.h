#pragma once
// The system's mixer behind IMixerApi (winmm).
#include "recorder/volume/IMixerApi.h"

namespace morvu {

class CWinMixerApi final : public IMixerApi {
public:
    int FindMixerByName(const std::string& productName) override;
    int FindMicrophoneSource() override;
    std::unique_ptr<IInputVolume> OpenVolume(int waveInDevice, int sourceIndex) override;
};

}  // namespace morvu
