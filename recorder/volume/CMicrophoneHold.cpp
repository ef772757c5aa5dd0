#include "recorder/volume/CMicrophoneHold.h"

namespace morvu {

std::unique_ptr<IInputVolume> CMicrophoneHold::OpenMicrophone(const std::string& deviceName)
{
    try {
        const int source = m_mixer.FindMicrophoneSource();
        if (source < 0)
            return nullptr;
        // No mixer of that name: the wave mapper's (-1) serves.
        return m_mixer.OpenVolume(m_mixer.FindMixerByName(deviceName), source);
    } catch (...) {
        return nullptr;
    }
}

std::uint32_t CMicrophoneHold::Lower(const std::string& deviceName)
{
    const std::unique_ptr<IInputVolume> volume = OpenMicrophone(deviceName);
    if (!volume)
        return 0;
    const std::int64_t level = volume->GetVolume();
    const std::int64_t minimum = volume->GetMinimum();
    // A level we could not read could not be put back: leave it alone.
    if (level <= 0 || level > UINT32_MAX || minimum < 0)
        return 0;
    volume->SetVolume(minimum);
    return static_cast<std::uint32_t>(level);
}

void CMicrophoneHold::Restore(const std::string& deviceName, std::uint32_t savedLevel)
{
    if (savedLevel == 0)
        return;
    if (const std::unique_ptr<IInputVolume> volume = OpenMicrophone(deviceName))
        volume->SetVolume(savedLevel);
}

}  // namespace morvu
