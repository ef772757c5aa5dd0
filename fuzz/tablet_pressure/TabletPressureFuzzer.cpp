// Pen pressure from whatever a tablet driver reports: any packet pressure,
// button mask, pressure button and axis ranges (the driver's values, 32 bits
// each as it hands them over) must scale to 0..255 without overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "uikit/tablet/TabletPressure.h"

namespace {

template <typename T>
T Take(const uint8_t*& data)
{
    T value;
    std::memcpy(&value, data, sizeof value);
    data += sizeof value;
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // pressure, buttons, pressure button, axis minimum, axis maximum, press mark
    constexpr size_t kInputBytes = 4 + 4 + 1 + 4 + 4 + 4;
    if (size < kInputBytes)
        return 0;
    const uint32_t pressure = Take<uint32_t>(data);
    const uint32_t buttons = Take<uint32_t>(data);
    TabletPressureRanges ranges;
    ranges.pressureButton = Take<uint8_t>(data);
    const int32_t axisMin = Take<int32_t>(data);
    const int32_t axisMax = Take<int32_t>(data);
    const uint32_t pressMark = Take<uint32_t>(data);
    ranges.unpressed = {axisMin, int64_t{axisMax} - axisMin};
    ranges.pressed = {pressMark, int64_t{axisMax} - pressMark};

    const int32_t scaled = ScaleTabletPacketPressure(pressure, buttons, ranges);
    if (scaled < 0 || scaled > kMaxTabletPressure)
        std::abort();
    return 0;
}
