#pragma once
// Page orientations of a PostScript spool file, read from its document
// structuring comments. The header sets the default rotation (a
// "%%ViewingOrientation:" matrix, or "%%Orientation:" Landscape); pages
// may then set their own with a "%%ViewingOrientation:" after their
// "%%Page:" line. Rotation of page k is entry k - 1; pages beyond the list
// use the default.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <vector>

namespace tamo::convserver {

struct OrientationInfo {
    // Degrees, 0 or 90, by page number - 1.
    std::vector<int> rotations;
    // 0 or 90; -1 when the header sets none.
    int defaultRotation = -1;
};

// Pages beyond this number are not listed: a spool file cannot make the
// list grow without bound by naming a huge page number.
constexpr int32_t kMaxOrientationPages = 10000;
// Only the header of a larger file is read.
constexpr uint64_t kMaxOrientationScanBytes = uint64_t{50} << 20;
// Lines are read in pieces of at most this many characters.
constexpr size_t kMaxDscLineChars = 1023;

// `sizeBytes` is the size of what `in` holds.
OrientationInfo ReadOrientationInfo(std::istream& in, uint64_t sizeBytes);
// An unreadable file gives no rotations and no default.
OrientationInfo ReadOrientationInfo(const std::filesystem::path& spoolFile);

}  // namespace tamo::convserver
