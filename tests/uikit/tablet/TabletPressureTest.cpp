// Pen pressure from device units to 0..255: the arithmetic of every tablet
// packet, including driver values that fall outside the axis they report.
#include <gtest/gtest.h>

#include "uikit/tablet/TabletPressure.h"

namespace {

TEST(TabletPressure, ScalesIntoRangeAndNeverLeavesIt)
{
    struct Case {
        const char* what;
        // The argument is 64 bits wide, so 0xFFFFFFFF stays the positive 4294967295. Read as -1 it
        // would lie below the origin and give 0 instead of 255.
        int64_t pressure;
        TabletPressureRange range;
        int32_t expected;
    };
    // The second number of a range is its extent, not its upper end: {511, 512} with pressure 767
    // gives (767 - 511) * 255 / 512 = 127.5, rounded to 128. With an extent of zero or less the
    // expected answer is full pressure, 255.
    const Case cases[] = {
        {"axis minimum", 0, {0, 1023}, 0},
        {"axis maximum", 1023, {0, 1023}, 255},
        {"rounds down below the half", 511, {0, 1023}, 127},  // 127.37
        {"exact", 768, {0, 1020}, 192},
        {"rounds up past the half", 512, {0, 1023}, 128},  // 127.62
        {"exact half away from zero", 1, {0, 2}, 128},     // 127.5
        {"origin past zero", 767, {511, 512}, 128},        // 127.5
        {"below the origin", 100, {511, 512}, 0},
        {"above the axis", 5000, {0, 1023}, 255},
        {"negative axis minimum", 0, {-512, 1024}, 128},  // 127.5
        {"no extent", 0, {0, 0}, 255},
        {"no extent past the origin", 700, {700, 0}, 255},
        {"negative extent", 10, {100, -50}, 255},
        {"largest driver value", 0xFFFFFFFF, {0, 1}, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleToTabletPressure(c.pressure, c.range), c.expected) << c.what;
}

TEST(TabletPressure, PressureButtonChoosesTheRange)
{
    TabletPressureRanges ranges;
    ranges.unpressed = {0, 1000};
    ranges.pressed = {200, 800};

    struct Case {
        const char* what;
        // A bit number in the button mask: 0 means 0x1 and 31 means 0x80000000. Numbers from 32 up
        // have no bit there, so 40 and 255 must give the unpressed range even with the whole mask
        // set.
        uint8_t pressureButton;
        uint32_t buttons;
        int32_t expected;  // for pressure 600
    };
    const Case cases[] = {
        {"button held", 0, 0x1, 128},        // (600-200)*255/800 = 127.5
        {"other button held", 0, 0x2, 153},  // 600*255/1000 = 153
        {"high button held", 31, 0x80000000, 128},
        {"no pressure button", 255, 0xFFFFFFFF, 153},
        {"button number past the mask", 40, 0xFFFFFFFF, 153},
        {"hovering", 0, 0x0, 153},
    };
    for (const Case& c : cases) {
        ranges.pressureButton = c.pressureButton;
        EXPECT_EQ(ScaleTabletPacketPressure(600, c.buttons, ranges), c.expected) << c.what;
    }
}

}  // namespace
