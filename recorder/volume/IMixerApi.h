#pragma once
// The seam between the recording controller and the system's mixer: finding
// the microphone line of the audio device and reading or setting its
// recording volume. CWinMixerApi is the real one; tests use a fake.
#include <cstdint>
#include <memory>
#include <string>

namespace morvu {

// The volume control of one source line; -1 from a getter means the value
// is not available.
class IInputVolume {
public:
    virtual ~IInputVolume() = default;
    virtual std::int64_t GetMinimum() const = 0;
    virtual std::int64_t GetMaximum() const = 0;
    virtual std::int64_t GetVolume() const = 0;
    // Ignored outside minimum..maximum.
    virtual void SetVolume(std::int64_t value) = 0;
};

class IMixerApi {
public:
    virtual ~IMixerApi() = default;
    // Index of the first mixer whose product name equals `productName`
    // exactly; -1 when none does.
    virtual int FindMixerByName(const std::string& productName) = 0;
    // Index of the first microphone source of the wave-in destination of
    // the wave mapper's mixer; -1 when there is none.
    virtual int FindMicrophoneSource() = 0;
    // The volume of `sourceIndex` on the mixer of wave-in device
    // `waveInDevice` (-1: the wave mapper); null when it has no usable
    // volume control.
    virtual std::unique_ptr<IInputVolume> OpenVolume(int waveInDevice, int sourceIndex) = 0;
};

}  // namespace morvu
