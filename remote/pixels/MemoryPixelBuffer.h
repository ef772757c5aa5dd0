#pragma once
// A frame pixel buffer in plain memory: for platform-neutral decoding (tests,
// fuzzing, the decoder benchmark) where no window shows the frame.

#include <cstdint>
#include <cstdlib>
#include <memory>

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

    struct FreeDeleter {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    // From calloc: a large frame comes as zero pages from the system,
    // without a pass that writes zeros over it.
    std::unique_ptr<std::uint8_t, FreeDeleter> m_pixels;
};

}  // namespace morvu
