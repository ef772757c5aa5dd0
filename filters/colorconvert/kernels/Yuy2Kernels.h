#pragma once
// Packed YUY2 (bytes Y0 U Y1 V for each pair of pixels) to 32-bit RGB: bytes
// B, G, R and an opaque alpha. Pixel 2k takes macropixel k's chroma, pixel
// 2k+1 the mean of macropixel k's and k+1's; a row's last macropixel is its
// own successor, so no kernel reads or writes beyond a row.
#include <cstddef>
#include <cstdint>

namespace colorconvert {

// The largest frame accepted: each side, and the pixels of the whole frame.
constexpr int kMaxFrameSide = 8192;
constexpr std::int64_t kMaxFramePixels = 4096 * 4096;

// Bytes of a YUY2 frame (2 per pixel) and of its RGB image (4 per pixel), or
// 0 for a size the kernels do not take: a width that is odd or below 2, a
// height below 1, a side above kMaxFrameSide or more than kMaxFramePixels.
std::size_t Yuy2FrameBytes(int width, int height);
std::size_t Rgb32FrameBytes(int width, int height);

// The filter's kernel call. The rows between sourceStart and sourceEnd lie
// sourceStrideBytes apart; rowBytes of each (2 per pixel, a whole number of
// macropixels) are converted into an output row of 2 x rowBytes. Flags bit 0
// (kFlagBt709) selects the BT.709 coefficients, otherwise BT.601.
using Yuy2Kernel = void (*)(const std::uint8_t* sourceStart, std::uint8_t* destination,
                            const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                            std::ptrdiff_t rowBytes, unsigned flags);

// Output rows forwards from `destination`, the last source row first: a
// top-down YUY2 frame becomes a bottom-up bitmap that shows the right way up.
void Yuy2ToRgb32Flip(const std::uint8_t* sourceStart, std::uint8_t* destination,
                     const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes, std::ptrdiff_t rowBytes,
                     unsigned flags);
// `destination` is the end of the output; the output keeps the source's row
// order.
void Yuy2ToRgb32Straight(const std::uint8_t* sourceStart, std::uint8_t* destination,
                         const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                         std::ptrdiff_t rowBytes, unsigned flags);

// The same one pixel at a time in plain C++: the reference that the SIMD
// kernels above must match byte for byte.
void Yuy2ToRgb32FlipReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                              const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                              std::ptrdiff_t rowBytes, unsigned flags);
void Yuy2ToRgb32StraightReference(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                  const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                  std::ptrdiff_t rowBytes, unsigned flags);

// The kernels with each chroma sample used for both pixels of its pair, as
// most converters do. The filter never uses them: they show what the
// interpolation costs.
void Yuy2ToRgb32FlipRepeatedChroma(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                   const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                   std::ptrdiff_t rowBytes, unsigned flags);
void Yuy2ToRgb32StraightRepeatedChroma(const std::uint8_t* sourceStart, std::uint8_t* destination,
                                       const std::uint8_t* sourceEnd, std::ptrdiff_t sourceStrideBytes,
                                       std::ptrdiff_t rowBytes, unsigned flags);

// Whether this processor runs the SIMD rows (otherwise the kernels fall back
// to the reference rows), and which: "AVX-512", "AVX2", "SSE2" or "none".
bool SimdRowsAvailable();
const char* SimdRowsName();

}  // namespace colorconvert
