// The system's mixer under a sound system without cards: no microphone, no
// volume, and holding the microphone does nothing and says nothing.
#include <gtest/gtest.h>

#include "recorder/volume/CInputVolume.h"
#include "recorder/volume/CMicrophoneHold.h"
#include "recorder/volume/CWinMixerApi.h"

namespace morvu {
namespace {

TEST(InputVolume, NoMicrophoneLineIsQuiet)
{
    CWinMixerApi mixer;
    EXPECT_EQ(mixer.FindMixerByName("Tamo Test Tone"), -1);
    EXPECT_EQ(mixer.FindMicrophoneSource(), -1);
    EXPECT_EQ(mixer.OpenVolume(-1, 0), nullptr);

    CInputVolume volume(-1, 0);
    EXPECT_FALSE(volume.IsVolumeAvailable());
    EXPECT_EQ(volume.GetVolume(), -1);
    EXPECT_EQ(volume.GetMinimum(), -1);
    volume.SetVolume(0);  // ignored

    CMicrophoneHold hold(mixer);
    EXPECT_EQ(hold.Lower("Tamo Test Tone"), 0u);
    hold.Restore("Tamo Test Tone", 1234);
}

}  // namespace
}  // namespace morvu
