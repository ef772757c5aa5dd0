// Holding the microphone at its minimum while sound is off, and putting the
// level back.
#include <gtest/gtest.h>

#include "FakeMixer.h"
#include "recorder/volume/CMicrophoneHold.h"

namespace morvu {
namespace {

using test::FakeMixer;

TEST(MicrophoneHold, LowersToTheMinimumAndRestoresTheSavedLevel)
{
    FakeMixer mixer;
    // A minimum other than 0 tells lowering to the line's minimum apart from simply writing 0.
    mixer.microphone.minimum = 7;
    CMicrophoneHold hold(mixer);
    const std::uint32_t saved = hold.Lower("Tamo Test Tone");
    EXPECT_EQ(saved, 40000u);
    EXPECT_EQ(mixer.microphone.level, 7);
    ASSERT_EQ(mixer.opened.size(), 1u);
    // "Tamo Test Tone" is second in the fake's list, hence device 1; 2 is its microphone source.
    EXPECT_EQ(mixer.opened[0], std::make_pair(1, 2)) << "the mixer of that name, the microphone line";

    hold.Restore("Tamo Test Tone", saved);
    EXPECT_EQ(mixer.microphone.level, 40000);
}

TEST(MicrophoneHold, LeavesTheMicrophoneAloneWhenThereIsNothingToPutBack)
{
    struct Case {
        const char* what;
        int microphoneSource;
        std::int64_t level;
        std::size_t opens;
    };
    // Without a microphone line no volume is opened at all. In the other two cases it is opened
    // once, to read the level.
    for (const Case c : {Case{"no microphone line", -1, 40000, 0}, Case{"level unreadable", 2, -1, 1},
                         Case{"level already 0", 2, 0, 1}}) {
        FakeMixer mixer;
        mixer.microphoneSource = c.microphoneSource;
        mixer.microphone.level = c.level;
        // Both -1 and 0 lie below this minimum, so a Lower that wrote it anyway would change the
        // level to 3 and be noticed.
        mixer.microphone.minimum = 3;
        CMicrophoneHold hold(mixer);
        EXPECT_EQ(hold.Lower("Tamo Test Tone"), 0u) << c.what;
        EXPECT_EQ(mixer.microphone.level, c.level) << c.what;
        EXPECT_EQ(mixer.opened.size(), c.opens) << c.what;
        hold.Restore("Tamo Test Tone", 0);
        // 0 doubles as the mark for "nothing saved", so Restore returns without touching the mixer
        // and the count stays put.
        EXPECT_EQ(mixer.opened.size(), c.opens) << c.what << ": a saved 0 opens nothing";
    }
}

TEST(MicrophoneHold, UnknownDeviceNameFallsBackToTheWaveMapper)
{
    FakeMixer mixer;
    CMicrophoneHold hold(mixer);
    hold.Lower("USB Headset");
    ASSERT_EQ(mixer.opened.size(), 1u);
    // The -1 of the failed name search is passed on as the device number, and -1 is the wave
    // mapper's.
    EXPECT_EQ(mixer.opened[0].first, -1);
}

}  // namespace
}  // namespace morvu
