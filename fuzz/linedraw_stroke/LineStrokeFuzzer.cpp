// Each 10-byte record is one segment: two points (16-bit, little-endian, so
// strokes run off the surface on every side), a width, a position byte (its
// low bits choose first, middle or last; the rest also tries odd values), a
// limit byte and a zoom byte. One line object draws them all, like a line
// object that goes from pen to pen; a width byte of 255 also tries the
// extreme ints.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "linedraw/core/LineStroker.h"
#include "linedraw/core/MemSurface.h"

namespace {

constexpr size_t kRecordBytes = 10;
// Long enough strokes to reach every branch, short enough to stay quick.
constexpr size_t kMaxRecords = 256;

int16_t Coordinate(const uint8_t* p)
{
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    linedraw::MemSurface surface(48, 40, 0x808080);
    linedraw::LineStroker line;
    size_t records = 0;
    int x = 0, y = 0;
    for (size_t at = 0; at + kRecordBytes <= size && records < kMaxRecords; at += kRecordBytes, ++records) {
        const uint8_t* r = data + at;
        // Small steps most of the time, so curves stay on the surface.
        const int xPrev = (r[8] & 0x80) ? x : Coordinate(r) % 64;
        const int yPrev = (r[8] & 0x80) ? y : Coordinate(r + 2) % 64;
        x = Coordinate(r + 4) % ((r[9] & 0x80) ? 32768 : 64);
        y = Coordinate(r + 6) % ((r[9] & 0x80) ? 32768 : 64);
        int width = r[0] ^ r[5];
        if (width == 255 && (r[1] & 1))
            width = (r[1] & 2) ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        const int position = (r[8] & 3) == 3 ? static_cast<int8_t>(r[8]) : r[8] & 3;
        const int limits[] = {255, 256, 300, 511, 766, 0, -1, 1 << 30};
        const int limit = limits[(r[9] >> 4) & 7];
        const float zooms[] = {1.0f,  2.0f,          0.5f,  3.0f,   0.25f, 0.0f,
                               -1.0f, std::nanf(""), 1e20f, 1e-20f, 1.5f};
        const float zoom = zooms[(r[9] & 0x0F) % 11];
        line.LineBezier(surface, xPrev, yPrev, x, y, width,
                        static_cast<uint32_t>(r[3] << 16 | r[2] << 8 | r[1]), position, limit, zoom);
    }
    return 0;
}
