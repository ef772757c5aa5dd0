/*
 * Answers mixer lookups through winmm, turning failures into -1 or null so that callers need no
 * winmm error codes.
 */
#include "recorder/volume/CWinMixerApi.h"

#include <cstring>

#include "recorder/volume/CInputVolume.h"

namespace morvu {

namespace {

// Writes through `user`, the address of the caller's int, only on a match; returning false then
// ends the enumeration, so the first microphone wins.
bool StopAtMicrophone(DWORD sourceIndex, const MIXERLINEA& line, LONG_PTR user)
{
    if (line.dwComponentType != CInputVolume::kMicrophoneComponent)
        return true;
    *reinterpret_cast<int*>(user) = static_cast<int>(sourceIndex);
    return false;
}

}  // namespace

int CWinMixerApi::FindMixerByName(const std::string& productName)
{
    const UINT count = mixerGetNumDevs();
    for (UINT i = 0; i < count; ++i) {
        MIXERCAPSA caps{};
        if (mixerGetDevCapsA(i, &caps, sizeof(caps)) != MMSYSERR_NOERROR)
            continue;
        // The name holds at most 31 characters, so a longer `productName` never matches.
        caps.szPname[MAXPNAMELEN - 1] = '\0';
        if (productName == caps.szPname)
            return static_cast<int>(i);
    }
    return -1;
}

int CWinMixerApi::FindMicrophoneSource()
{
    // Stays -1 when the enumeration fails before reaching a microphone, so its result can be
    // ignored.
    int source = -1;
    EnumWaveInSources(StopAtMicrophone, reinterpret_cast<LONG_PTR>(&source));
    return source;
}

std::unique_ptr<IInputVolume> CWinMixerApi::OpenVolume(int waveInDevice, int sourceIndex)
{
    auto volume = std::make_unique<CInputVolume>(waveInDevice, sourceIndex);
    if (!volume->IsVolumeAvailable())
        return nullptr;
    return volume;
}

}  // namespace morvu
