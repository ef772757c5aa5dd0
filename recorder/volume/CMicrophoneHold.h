#pragma once
// Holds the microphone of the recording's audio device at its lowest level
// while a recording runs with sound switched off, and puts the earlier level
// back afterwards. A device without a microphone line, or whose level cannot
// be read, is left alone. Never throws.
#include <cstdint>
#include <string>

#include "recorder/volume/IMixerApi.h"

namespace morvu {

class CMicrophoneHold {
public:
    explicit CMicrophoneHold(IMixerApi& mixer) : m_mixer(mixer) {}

    // Lowers the microphone of `deviceName` (the mixer's product name) to
    // its minimum; returns the level it had, or 0 when nothing was lowered.
    std::uint32_t Lower(const std::string& deviceName);
    // Sets the microphone of `deviceName` back to `savedLevel`; 0 does nothing.
    void Restore(const std::string& deviceName, std::uint32_t savedLevel);

private:
    std::unique_ptr<IInputVolume> OpenMicrophone(const std::string& deviceName);

    IMixerApi& m_mixer;
};

}  // namespace morvu
