#pragma once
// One picture drawn the same way natively on a memory surface and under Wine
// through Penstroke.dll on a memory DC: thin and thick strokes, a sharp turn,
// a short thick scribble and a zoomed stroke, over a grey ramp so the blend
// reads back real colours. Both builds must reach the same checksum.

#include <cstdint>
#include <functional>

namespace scene {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The background pixel at (x, y), 0x00BBGGRR.
inline uint32_t Background(int x, int y)
{
    const uint32_t grey = 160 + static_cast<uint32_t>((x + y) % 96);
    return grey | grey << 8 | grey << 16;
}

struct Segment {
    int xPrev, yPrev, x, y, width;
    uint32_t colour;
    int position;
    int limit;
    float zoom;
};

// The stroke segments in drawing order, all through one line object.
inline void ForEachSegment(const std::function<void(const Segment&)>& draw)
{
    // A thin wave.
    const int wave[][2] = {{6, 10}, {20, 18}, {34, 8}, {48, 20}, {62, 9}, {76, 22}, {90, 12}};
    for (int i = 0; i + 1 < 7; ++i)
        draw({wave[i][0], wave[i][1], wave[i + 1][0], wave[i + 1][1], 25, 0x00302080,
              i == 0 ? 0 : (i == 5 ? 2 : 1), 255, 1.0f});
    // A thick stroke with a sharp turn back.
    const int turn[][2] = {{10, 40}, {30, 44}, {50, 50}, {70, 58}, {52, 70}, {30, 80}, {14, 90}, {15, 90}};
    for (int i = 0; i + 1 < 8; ++i)
        draw({turn[i][0], turn[i][1], turn[i + 1][0], turn[i + 1][1], 230 - 10 * i, 0x000000C0,
              i == 0 ? 0 : (i == 6 ? 2 : 1), 255, 1.0f});
    // A short, thick scribble (round dots in place of curves).
    const int scribble[][2] = {{120, 20}, {121, 22}, {123, 21}, {124, 23}, {126, 22}, {127, 24}};
    for (int i = 0; i + 1 < 6; ++i)
        draw({scribble[i][0], scribble[i][1], scribble[i + 1][0], scribble[i + 1][1], 200, 0x0000A000,
              i == 0 ? 0 : (i == 4 ? 2 : 1), 255, 1.0f});
    // A medium stroke at zoom 2 and one at zoom 0.5.
    const int zoomed[][2] = {{50, 5}, {58, 12}, {66, 10}, {74, 18}, {75, 18}};
    for (int i = 0; i + 1 < 5; ++i)
        draw({zoomed[i][0], zoomed[i][1], zoomed[i + 1][0], zoomed[i + 1][1], 120, 0x00A00000,
              i == 0 ? 0 : (i == 3 ? 2 : 1), 255, 2.0f});
    for (int i = 0; i + 1 < 5; ++i)
        draw({zoomed[i][0] + 150, zoomed[i][1] + 120, zoomed[i + 1][0] + 150, zoomed[i + 1][1] + 120, 120,
              0x00008080, i == 0 ? 0 : (i == 3 ? 2 : 1), 255, 0.5f});
}

// The checksum (linedraw::PixelChecksum) of the finished picture.
constexpr uint64_t kExpectedChecksum = 11107894045572026128ull;

}  // namespace scene
