/*
 * Stands in for the system's mixer by keeping its state in public fields that a test sets
 * beforehand and reads afterwards. A device name is turned into an index, and OpenVolume logs the
 * device and source it was given, then returns a volume object working directly on the shared
 * microphone. A level set through that object is therefore visible in the fake at once, even after
 * the object is gone.
 */
#pragma once
// A mixer with one microphone whose level the tests read back.
#include <string>
#include <vector>

#include "recorder/volume/IMixerApi.h"

namespace morvu::test {

struct FakeMicrophone {
    std::int64_t minimum = 0;
    std::int64_t maximum = 65535;
    std::int64_t level = 40000;  // -1: unreadable
};

class FakeMixer final : public IMixerApi {
public:
    int FindMixerByName(const std::string& productName) override
    {
        // The match is exact and the position in the list is the device number: with the default
        // names "Tamo Test Tone" gives 1, an unlisted name -1.
        for (std::size_t i = 0; i < mixerNames.size(); ++i) {
            if (mixerNames[i] == productName)
                return static_cast<int>(i);
        }
        return -1;
    }
    int FindMicrophoneSource() override { return microphoneSource; }
    std::unique_ptr<IInputVolume> OpenVolume(int waveInDevice, int sourceIndex) override
    {
        // Logged on every call, whatever the arguments, so tests can also prove that nothing was
        // opened.
        opened.push_back({waveInDevice, sourceIndex});
        return std::make_unique<Volume>(microphone);
    }

    std::vector<std::string> mixerNames{"Other Card", "Tamo Test Tone"};
    int microphoneSource = 2;
    FakeMicrophone microphone;
    std::vector<std::pair<int, int>> opened;  // (wave-in device, source)

private:
    class Volume final : public IInputVolume {
    public:
        explicit Volume(FakeMicrophone& mic) : m_mic(mic) {}
        std::int64_t GetMinimum() const override { return m_mic.minimum; }
        std::int64_t GetMaximum() const override { return m_mic.maximum; }
        std::int64_t GetVolume() const override { return m_mic.level; }
        void SetVolume(std::int64_t value) override
        {
            // A value outside the range is dropped, not clamped: with a minimum of 7, setting 0
            // leaves the level as it was.
            if (value >= m_mic.minimum && value <= m_mic.maximum)
                m_mic.level = value;
        }

    private:
        // Refers to the mixer's own microphone, so a volume must not outlive the FakeMixer that
        // opened it.
        FakeMicrophone& m_mic;
    };
};

}  // namespace morvu::test
