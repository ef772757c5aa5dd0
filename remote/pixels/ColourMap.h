#pragma once
// Colours of an indexed (not true-colour) pixel format.

#include <cstdint>

namespace morvu {

class ColourMap {
public:
    // Components are 16-bit (0-65535).
    virtual void lookup(std::uint32_t index, int* red, int* green, int* blue) = 0;

protected:
    ~ColourMap() = default;
};

}  // namespace morvu
