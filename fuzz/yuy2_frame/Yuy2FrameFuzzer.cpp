// Input: u16 LE width, u8 height, u8 flags, then the frame. Sizes the kernels
// refuse and frames shorter than their size are dropped as the filter drops
// them; the rest are converted exactly as long as they are, both ways.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "filters/colorconvert/kernels/Yuy2Kernels.h"

using namespace colorconvert;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeaderBytes = 4;
    if (size < kHeaderBytes)
        return 0;
    const int width = data[0] | data[1] << 8;
    const int height = data[2];
    const unsigned flags = data[3];
    const std::size_t frameBytes = Yuy2FrameBytes(width, height);
    if (frameBytes == 0 || size - kHeaderBytes < frameBytes)
        return 0;
    // A copy exactly the frame's length, so reading past it is caught.
    const std::vector<std::uint8_t> frame(data + kHeaderBytes, data + kHeaderBytes + frameBytes);
    const std::size_t imageBytes = Rgb32FrameBytes(width, height);
    const std::ptrdiff_t rowBytes = 2 * width;
    const std::uint8_t* begin = frame.data();
    const std::uint8_t* end = begin + frame.size();

    std::vector<std::uint8_t> simd(imageBytes);
    std::vector<std::uint8_t> reference(imageBytes);
    Yuy2ToRgb32Flip(begin, simd.data(), end, rowBytes, rowBytes, flags);
    Yuy2ToRgb32FlipReference(begin, reference.data(), end, rowBytes, rowBytes, flags);
    if (simd != reference)
        std::abort();
    Yuy2ToRgb32Straight(begin, simd.data() + imageBytes, end, rowBytes, rowBytes, flags);
    Yuy2ToRgb32StraightReference(begin, reference.data() + imageBytes, end, rowBytes, rowBytes, flags);
    if (simd != reference)
        std::abort();
    return 0;
}
