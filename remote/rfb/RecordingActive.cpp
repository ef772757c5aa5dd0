/*
 * Defines the one process-wide flag; it starts at zero, meaning no recording.
 */
#include "remote/rfb/RecordingActive.h"

namespace morvu {

std::atomic<std::uint8_t> RecordingActive{0};

}  // namespace morvu
