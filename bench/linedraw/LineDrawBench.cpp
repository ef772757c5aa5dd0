// Microseconds per 20-pixel stroke segment at three line widths, in one run
// on the same 32-bit DIB: the stroke core on a memory surface, Penstroke.dll
// on the DIB's memory DC (GetPixel and SetPixel per pixel), and GDI+ DrawLine
// with anti-aliasing as the reference. The line library's widths are
// thickness levels, not pixels (level 25 is about one pixel wide, 110 about
// two, its widest, 255, between five and six): the width a level draws is
// measured across a straight line first, and GDI+ draws with a pen of that
// width, so both sides draw the same ink. Also prints a 200 Hz tablet burst, four
// segments, which must stay well under a millisecond.
#include <windows.h>
#include <gdiplus.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "linedraw/CPenstroke.h"
#include "linedraw/core/MemSurface.h"

namespace {

constexpr int kSide = 512;
constexpr int kSegments = 400;
constexpr int kRounds = 15;
constexpr int kSegmentPixels = 20;
constexpr int kBurstSegments = 4;

// Thin, middle and the widest the library draws.
constexpr int kLevels[] = {25, 110, 255};

// A gently waving stroke of 20-pixel segments that stays on the surface.
std::vector<POINT> StrokePoints()
{
    std::vector<POINT> points;
    double x = 20, y = 40, angle = 0;
    for (int i = 0; i <= kSegments; ++i) {
        points.push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
        angle += 0.35 * std::sin(i * 0.7);
        x += kSegmentPixels * std::cos(angle);
        y += kSegmentPixels * std::sin(angle) * 0.3;
        if (x > kSide - 30 || x < 30) {
            x = 20;
            y += 36;
        }
        if (y > kSide - 30)
            y = 40;
    }
    return points;
}

LINE_POS PositionOf(int i)
{
    return i == 0 ? LINE_POS_FIRST : (i == kSegments - 1 ? LINE_POS_LAST : LINE_POS_MIDDLE);
}

// The width in pixels of a horizontal black line the core draws at the
// level: the ink across the column in its middle, a partly covered pixel
// counting for its share.
double DrawnWidthPixels(int level)
{
    constexpr uint32_t kPaper = 0xFFFFFF;
    constexpr int kRow = kSide / 2;
    linedraw::MemSurface surface(kSide, kSide, kPaper);
    linedraw::LineStroker core;
    // A stroke as the tools make one: the first segment only places its end
    // point, and the last one lies a pixel on, since the library passes over
    // a segment whose points coincide.
    core.LineBezier(surface, 100, kRow, 100, kRow, level, RGB(0, 0, 0), LINE_POS_FIRST, 255, 1.0f);
    core.LineBezier(surface, 100, kRow, 400, kRow, level, RGB(0, 0, 0), LINE_POS_MIDDLE, 255, 1.0f);
    core.LineBezier(surface, 400, kRow, 401, kRow, level, RGB(0, 0, 0), LINE_POS_LAST, 255, 1.0f);
    double ink = 0;
    for (int y = 0; y < kSide; ++y)
        ink += static_cast<double>(255 - (surface.At(250, y) & 0xFF)) / 255;
    return ink;
}

double MicrosecondsPerSegment(const bench::Timing& timing)
{
    // The wall clock: Wine counts process CPU time in scheduler ticks, too
    // coarse for one run.
    return timing.wallSeconds * 1e6 / kSegments;
}

void Print(const char* what, double pixels, const bench::Timing& measured, const bench::Timing& reference)
{
    const double us = MicrosecondsPerSegment(measured);
    const double referenceUs = MicrosecondsPerSegment(reference);
    const auto rounds = bench::RoundRatioRange(measured, reference);
    std::printf(
        "%-22s width %4.1f px: %7.2f us/segment, GDI+ %7.2f us/segment, ratio %.2f (rounds %.2f-%.2f); burst "
        "of "
        "%d: %7.1f us\n",
        what, pixels, us, referenceUs, bench::MedianRoundRatio(measured, reference, bench::Clock::Wall),
        rounds.first, rounds.second, kBurstSegments, us * kBurstSegments);
}

}  // namespace

int main()
{
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) {
        std::fprintf(stderr, "GDI+ did not start\n");
        return 1;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || dib == nullptr) {
        std::fprintf(stderr, "no 32-bit DIB\n");
        return 1;
    }
    const HGDIOBJ previous = SelectObject(dc, dib);
    const std::vector<POINT> points = StrokePoints();
    const COLORREF ink = RGB(20, 40, 200);

    std::printf("%d segments of %d pixels per run, median of %d alternating runs (wall clock)\n", kSegments,
                kSegmentPixels, kRounds);
    for (const int level : kLevels) {
        const double pixels = DrawnWidthPixels(level);
        if (pixels <= 0) {
            std::fprintf(stderr, "level %d draws nothing\n", level);
            return 1;
        }
        // The three alternate round by round, so a change of load falls on all.
        linedraw::MemSurface surface(kSide, kSide, 0xFFFFFF);
        linedraw::LineStroker core;
        CPenstroke line;
        const std::vector<bench::Timing> timings = bench::MedianOfAlternatingRuns(
            kRounds,
            {[&] {
                 PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
                 Gdiplus::Graphics graphics(dc);
                 graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
                 Gdiplus::Pen pen(Gdiplus::Color(255, 20, 40, 200), static_cast<Gdiplus::REAL>(pixels));
                 for (int i = 0; i < kSegments; ++i)
                     graphics.DrawLine(&pen, static_cast<int>(points[i].x), static_cast<int>(points[i].y),
                                       static_cast<int>(points[i + 1].x), static_cast<int>(points[i + 1].y));
             },
             [&] {
                 surface.Fill(0xFFFFFF);
                 for (int i = 0; i < kSegments; ++i)
                     core.LineBezier(surface, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y,
                                     level, ink, PositionOf(i), 255, 1.0f);
             },
             [&] {
                 PatBlt(dc, 0, 0, kSide, kSide, WHITENESS);
                 for (int i = 0; i < kSegments; ++i)
                     line.Line_Bezier(dc, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, level,
                                      ink, PositionOf(i), 255, 1.0f);
             }});
        const bench::Timing& gdiplus = timings[0];
        const bench::Timing& coreTiming = timings[1];
        const bench::Timing& dllTiming = timings[2];

        std::printf("level %d draws %.1f px; the GDI+ pen as wide\n", level, pixels);
        Print("core, memory surface", pixels, coreTiming, gdiplus);
        Print("Penstroke.dll, DIB DC", pixels, dllTiming, gdiplus);
    }

    SelectObject(dc, previous);
    DeleteObject(dib);
    DeleteDC(dc);
    Gdiplus::GdiplusShutdown(token);
    return 0;
}
