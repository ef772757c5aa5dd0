#include "filters/colorconvert/kernels/YuvCoefficientTable.h"

namespace colorconvert {

// 1.1644 (Y - 16); R 1.596 V, G -0.392 U -0.813 V, B 2.017 U.
const YuvCoefficientTable kBt601 = {19077, 13075, -3209, -6660, 16525};
// 1.1644 (Y - 16); R 1.793 V, G -0.213 U -0.533 V, B 2.113 U.
const YuvCoefficientTable kBt709 = {19077, 14688, -1744, -4363, 17307};

const YuvCoefficientTable& CoefficientsFor(unsigned flags)
{
    return (flags & kFlagBt709) != 0 ? kBt709 : kBt601;
}

}  // namespace colorconvert
