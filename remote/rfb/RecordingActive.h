#pragma once
// Set while a recording's clock runs (the recording controller sets and
// clears it). The update reader reads it when its thread starts: a reader
// that feeds a recording runs below normal priority, so that capture and
// encoding come first.

#include <atomic>
#include <cstdint>

namespace morvu {

extern std::atomic<std::uint8_t> RecordingActive;

}  // namespace morvu
