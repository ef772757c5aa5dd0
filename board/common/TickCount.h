#pragma once

#include <cstdint>

// Milliseconds since an arbitrary start, wrapping at 32 bits: GetTickCount
// on Windows, a steady clock elsewhere. Element ids mix it in.
uint32_t BoardTickCountMs();
