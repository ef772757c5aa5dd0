#pragma once
// The screen-stream samples of a recording, whichever way it was kept: an ASF
// recording (its stream 3, read by our demuxer) or a plain file of samples
// (ScreenSampleFile.h). The two are told apart by their first bytes.
#include <cstdint>
#include <functional>
#include <string>

#include "recorder/screen/ScreenSampleFile.h"

namespace morvu {

// The screen stream's number in every recording profile.
constexpr std::uint16_t kScreenStreamNumber = 3;

enum class RecordingEnd { Whole = 1, CutShort };

// Calls `visit` for each screen-stream sample in file order; ASF samples come
// one at a time, so a long recording is never held whole. A recording cut off
// after its header (the program stopped mid-lesson) reads up to its last whole
// packet and says so. Throws InternalErrException (11000) for a file that is
// neither format, an ASF file without a screen stream or with broken packets,
// and whatever `visit` throws.
RecordingEnd ForEachRecordedScreenSample(const std::string& path,
                                         const std::function<void(const StoredScreenSample&)>& visit);

}  // namespace morvu
