/*
 * Maps raw pressure linearly onto 0 to kMaxTabletPressure and clamps the rest. The packet version
 * only chooses the range, by whether the pressure button is held.
 */
#include "uikit/tablet/TabletPressure.h"

int32_t ScaleToTabletPressure(int64_t pressure, const TabletPressureRange& range)
{
    // A range without extent would divide by zero below.
    if (range.extent <= 0)
        return kMaxTabletPressure;
    const int64_t numerator = (pressure - range.origin) * kMaxTabletPressure;
    // Adding half rounds to the nearest step: 512 in 0 to 1023 gives (130560 + 511) / 1023 = 128.
    const int64_t half = range.extent / 2;
    const int64_t scaled =
        numerator >= 0 ? (numerator + half) / range.extent : -((-numerator + half) / range.extent);
    if (scaled < 0)
        return 0;
    if (scaled > kMaxTabletPressure)
        return kMaxTabletPressure;
    return static_cast<int32_t>(scaled);
}

int32_t ScaleTabletPacketPressure(uint32_t pressure, uint32_t buttons, const TabletPressureRanges& ranges)
{
    // Button numbers past the mask's 32 bits (255 among them) never count as held.
    const bool pressureButtonHeld = ranges.pressureButton < 32 && (buttons >> ranges.pressureButton) & 1U;
    return ScaleToTabletPressure(pressure, pressureButtonHeld ? ranges.pressed : ranges.unpressed);
}
