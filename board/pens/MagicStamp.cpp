#include "board/pens/MagicStamp.h"

#include <algorithm>

namespace magic_stamp {

namespace {

// One run of opacities starting at a column.
struct Run {
    int column;
    const uint8_t* values;
    int count;
};

constexpr uint8_t kTopCap0[] = {6, 6};
constexpr uint8_t kTopCap1[] = {6, 5, 16};
constexpr uint8_t kTopCap2[] = {6, 10, 11, 11};
constexpr uint8_t kBandOdd[] = {16, 5, 16};
constexpr uint8_t kBandEven[] = {11, 5, 16, 6};
constexpr uint8_t kBandEvenShort[] = {11, 5, 16};
constexpr uint8_t kBottomCap1[] = {11, 11, 10, 6};
constexpr uint8_t kBottomCap2[] = {16, 5, 6};
constexpr uint8_t kBottomCap3[] = {6, 6};

template <size_t N>
constexpr Run At(int column, const uint8_t (&values)[N])
{
    return {column, values, static_cast<int>(N)};
}

// The run of a row: a three-row top cap, then pairs of rows that step one
// column right every two rows, then the mirrored bottom cap ending at the
// stamp's right edge.
Run RowRun(int penWidth, int row)
{
    const int height = Height(penWidth);
    const int bottom = height - 4;  // first row of the bottom cap
    if (row == 0)
        return At(1, kTopCap0);
    if (row == 1)
        return At(0, kTopCap1);
    if (row == 2)
        return At(0, kTopCap2);
    if (row >= bottom) {
        const int column = (bottom - 1) / 2;
        switch (row - bottom) {
            case 0:
                return At(column, kBandOdd);
            case 1:
                return At(column, kBottomCap1);
            case 2:
                return At(column + 1, kBottomCap2);
            default:
                return At(column + 1, kBottomCap3);
        }
    }
    if (row % 2 != 0)
        return At((row - 1) / 2, kBandOdd);
    // The last band row above the cap of width 2's table is one value short.
    if (penWidth == 2 && row == bottom - 1)
        return At((row - 2) / 2, kBandEvenShort);
    return At((row - 2) / 2, kBandEven);
}

}  // namespace

uint8_t Alpha(int penWidth, int row, int column)
{
    penWidth = std::clamp(penWidth, 1, 10);
    if (row < 0 || row >= Height(penWidth) || column < 0 || column >= Width(penWidth))
        return 0;
    const Run run = RowRun(penWidth, row);
    const int index = column - run.column;
    return index >= 0 && index < run.count ? run.values[index] : 0;
}

}  // namespace magic_stamp
