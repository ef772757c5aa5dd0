#pragma once
// Where the sampler reads the screen from: GDI in the module, a picture in
// memory in the tests.
#include <cstdint>

#include "remote/pixels/Rect.h"

namespace morvu {

class IScreenReader {
public:
    virtual ~IScreenReader() = default;

    // Reads `area` (within the screen, at most kMaxReadRows high) and
    // returns its pixels (0xXXRRGGBB), rows `stride` pixels apart, valid
    // until the next read; null when the screen cannot be read.
    virtual const std::uint32_t* Read(const Rect& area, int& stride) = 0;

    static constexpr int kMaxReadRows = 64;
};

}  // namespace morvu
