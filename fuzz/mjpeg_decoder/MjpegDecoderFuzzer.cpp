// Input: the frame size the stream states (two 16-bit little-endian values,
// each taken modulo 1024), then one Motion JPEG picture.
//
// Checks: a picture decodes to exactly a YUY2 frame of the stated size or is
// refused; one decoder serves every picture in turn, as in a replay.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/wmf/codec/MjpegDecoder.h"

namespace {

constexpr size_t kSizeBytes = 4;
constexpr int kSideModulo = 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kSizeBytes)
        return 0;
    static tamo::wmf::MjpegDecoder decoder;
    const int width = (data[0] | data[1] << 8) % kSideModulo;
    const int height = (data[2] | data[3] << 8) % kSideModulo;
    std::vector<uint8_t> yuy2;
    if (decoder.DecodeToYuy2(std::span<const uint8_t>(data + kSizeBytes, size - kSizeBytes), width, height,
                             yuy2) &&
        yuy2.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 2)
        std::abort();
    return 0;
}
