#pragma once
// A frame pixel buffer in plain memory: for platform-neutral decoding (tests,
// fuzzing, the decoder benchmark) where no window shows the frame.

#include <cstdint>
#include <vector>

#include "remote/pixels/FramePixelBuffer.h"

namespace morvu {

class MemoryPixelBuffer : public FramePixelBuffer {
public:
    MemoryPixelBuffer() = default;

    // A new format or size keeps the old picture in the top-left area where
    // the pixel size stays the same; new areas are zero.
    void setPF(const PixelFormat& pf) override;
    void setSize(int width, int height);

private:
    void Reallocate(int width, int height, const PixelFormat& pf);

    std::vector<std::uint8_t> m_pixels;
};

}  // namespace morvu
