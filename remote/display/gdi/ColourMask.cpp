#include "remote/display/gdi/ColourMask.h"

namespace morvu {

MaxShift MaskMaxShift(std::uint32_t mask)
{
    if (mask == 0)
        return {};
    std::uint8_t shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    // Masks of a 32-bit pixel are at most 16 bits wide in any format GDI gives.
    return {static_cast<std::uint16_t>(mask), shift};
}

}  // namespace morvu
