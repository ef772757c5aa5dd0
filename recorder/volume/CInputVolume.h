#pragma once
// The recording volume of one source line of the mixer that belongs to a
// wave-in device. Failures show only as IsVolumeAvailable() false and -1
// results; nothing throws. Mixer change notices arrive on a hidden message
// window of the creating thread. User-interface thread only.
#include <windows.h>
#include <mmsystem.h>

#include <cstdint>

#include "recorder/volume/IMixerApi.h"

namespace morvu {

class CInputVolume : public IInputVolume {
public:
    using ChangeCallback = void (*)(std::int64_t volume, LONG_PTR user);
    static constexpr DWORD kMicrophoneComponent = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;

    // `waveInDevice` -1 is the wave mapper.
    CInputVolume(int waveInDevice, int sourceIndex);
    ~CInputVolume() override;
    CInputVolume(const CInputVolume&) = delete;
    CInputVolume& operator=(const CInputVolume&) = delete;

    bool IsVolumeAvailable() const { return m_volumeAvailable; }
    std::int64_t GetSteps() const;
    std::int64_t GetMinimum() const override;
    std::int64_t GetMaximum() const override;
    std::int64_t GetVolume() const override;
    void SetVolume(std::int64_t value) override;
    void SetCallback(ChangeCallback callback, LONG_PTR user);
    void Close();

    int MicrophoneSourceIndex() const { return m_microphoneSource; }

private:
    bool Open(int waveInDevice);
    bool SelectSource(int sourceIndex);
    static LRESULT CALLBACK MessageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool m_mixerOpen = false;
    bool m_lineSelected = false;
    bool m_volumeAvailable = false;
    UINT m_mixerId = 0;
    HMIXER m_mixer = nullptr;
    DWORD m_lineId = 0;
    DWORD m_controlId = 0;
    DWORD m_channels = 0;
    int m_selectedSource = -1;
    int m_microphoneSource = -1;
    HWND m_messageWindow = nullptr;
    DWORD m_minimum = 0;
    DWORD m_maximum = 0;
    DWORD m_steps = 0;
    ChangeCallback m_callback = nullptr;
    LONG_PTR m_callbackUser = 0;
};

// Calls `callback` with each source line of the wave-in destination of the
// wave mapper's mixer, in order, until it returns false. False when there is
// no callback or the mixer or a line cannot be read.
using WaveInSourceCallback = bool (*)(DWORD sourceIndex, const MIXERLINEA& line, LONG_PTR user);
bool EnumWaveInSources(WaveInSourceCallback callback, LONG_PTR user);

}  // namespace morvu
