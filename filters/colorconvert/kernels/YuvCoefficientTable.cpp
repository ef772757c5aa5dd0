#include "filters/colorconvert/kernels/YuvCoefficientTable.h"

namespace colorconvert {

// Luma 255/219 = 1.16438; the chroma scale 255/224 times 2(1 - Kr) for red,
// 2(1 - Kb) for blue and 2(1 - Kb)Kb/Kg, 2(1 - Kr)Kr/Kg for green, each x 8192
// and rounded. BT.601 (Kr 0.299, Kb 0.114): R 1.59603, G 0.39176 and
// 0.81297, B 2.01723.
const YuvCoefficientTable kBt601 = {9539, 13075, -3209, -6660, 16525};
// BT.709 (Kr 0.2126, Kb 0.0722): R 1.79274, G 0.21325 and 0.53291,
// B 2.11240.
const YuvCoefficientTable kBt709 = {9539, 14686, -1747, -4366, 17305};

const YuvCoefficientTable& CoefficientsFor(unsigned flags)
{
    return (flags & kFlagBt709) != 0 ? kBt709 : kBt601;
}

}  // namespace colorconvert
