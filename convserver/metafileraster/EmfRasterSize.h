#pragma once
// The pixel size an enhanced metafile is rasterised at, read from its
// header record alone: the picture frame (hundredths of a millimetre) at
// 96 dots per inch, or the drawing's bounds where the frame is empty.
// Platform-neutral, so that it is fuzzed natively.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace tamo::metafileraster {

// A metafile whose header cannot be rasterised.
class MetafileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct RasterSize {
    int32_t width = 0;
    int32_t height = 0;
};

inline constexpr uint32_t kEmrHeader = 1;
inline constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
inline constexpr size_t kEmfHeaderBytes = 88;
inline constexpr int32_t kRasterDpi = 96;
// A slide of 56 inches at 96 dpi, well past any real page.
inline constexpr int32_t kMaxRasterSide = 5400;
// The 24-bit bitmap stays below this many bytes.
inline constexpr int64_t kMaxRasterBytes = int64_t{64} << 20;

// `bytes` is the whole file (its size is checked against the header's
// record size). Throws MetafileError.
RasterSize ReadEmfRasterSize(const uint8_t* bytes, size_t sizeBytes);

// Bytes per row of a 24-bit bottom-up bitmap, padded to 4 bytes.
int64_t BitmapRowBytes(int32_t width);

}  // namespace tamo::metafileraster
