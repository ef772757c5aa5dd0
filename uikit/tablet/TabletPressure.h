#pragma once
// Pen pressure in the program's scale of 0 to 255, from the device units a
// tablet driver reports. Platform-neutral so that the arithmetic is checked
// natively; the ranges come from the driver (CWintabTablet).
#include <cstdint>

constexpr int32_t kMaxTabletPressure = 255;

// A stretch of the device's pressure axis that maps onto 0..255.
struct TabletPressureRange {
    int64_t origin = 0;
    int64_t extent = 0;
};

// The two ranges of one cursor: below the press mark of its pressure button
// the whole axis counts, above it only the part past the mark.
struct TabletPressureRanges {
    uint8_t pressureButton = 0xFF;  // logical button number; 255: none
    TabletPressureRange unpressed;
    TabletPressureRange pressed;
};

// (pressure - origin) * 255 / extent, rounded half away from zero and kept
// within 0..255. A driver value outside the axis, or a range without extent
// (an axis that cannot sense pressure), never gives a value out of scale: a
// range without extent answers full pressure, as a pen without pressure
// sensing presses fully.
int32_t ScaleToTabletPressure(int64_t pressure, const TabletPressureRange& range);

// The scaled pressure of a packet: the pressed range when the packet's
// buttons hold the cursor's pressure button, the unpressed one otherwise.
int32_t ScaleTabletPacketPressure(uint32_t pressure, uint32_t buttons, const TabletPressureRanges& ranges);
