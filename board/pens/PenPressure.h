#pragma once

#include <cstdint>

// The pressure that stands for a full press (the settings' full pressure).
// The brush and speed pens scale their widths by it and pass it to the line
// library as its width limit. The program names where it comes from once
// the settings are read; until then, and without a source, it is 255.
constexpr int32_t kDefaultFullPenPressure = 255;

using FullPenPressureSource = int32_t (*)();

// A null source goes back to the default. User-interface thread only.
void SetFullPenPressureSource(FullPenPressureSource source);
int32_t FullPenPressure();
