// Leaving Window mode hides every tile window of the annotation canvas (here
// a canvas with ink everywhere, so that every tile has a window). The
// canvas hides them in one batch; the baseline hides the same tiles one
// window at a time, as the program once did. Each round shows the canvas
// again first (not timed); the figure is the median of the rounds after a
// warm-up, the two ways taking turns so that a change of load falls on both.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/canvas/WindowCanvas.h"
#include "tests/board/canvas/TranslucentInk.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRounds = 9;
constexpr double kMsPerSecond = 1000;

void Pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Shows the canvas and lets the window system settle.
void ShowAll(CWindowCanvas& canvas)
{
    canvas.Show(SW_SHOW);
    Pump();
    GdiFlush();
}

double TimeMs(void (*hide)(CWindowCanvas&), CWindowCanvas& canvas)
{
    ShowAll(canvas);
    const Clock::time_point start = Clock::now();
    hide(canvas);
    Pump();
    return std::chrono::duration<double>(Clock::now() - start).count() * kMsPerSecond;
}

void HideInOneBatch(CWindowCanvas& canvas)
{
    canvas.Show(SW_HIDE);
}

void HideOneByOne(CWindowCanvas& canvas)
{
    for (size_t i = 0; i < canvas.TileCount(); ++i)
        SetWindowPos(
            canvas.Tile(i)->Handle(), nullptr, 0, 0, 0, 0,
            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_HIDEWINDOW);
    ShowWindow(canvas.GetHwnd(), SW_HIDE);
}

bool AllHidden(const CWindowCanvas& canvas)
{
    for (size_t i = 0; i < canvas.TileCount(); ++i) {
        if (IsWindowVisible(canvas.Tile(i)->Handle()))
            return false;
    }
    return true;
}

// Ink over the whole surface: every tile then gets its window.
bool InkEverywhere(CWindowCanvas& canvas, int width, int height)
{
    const bool copied = boardtest::PaintTranslucentInk(canvas.GetDrawDC(), 0, 0, width, height);
    canvas.Present({0, 0, width, height});
    for (size_t i = 0; i < canvas.TileCount(); ++i) {
        if (!canvas.Tile(i))
            return false;
    }
    return copied;
}

}  // namespace

int main()
{
    CWindowCanvas canvas;
    if (!canvas.CreateCanvas(nullptr)) {
        std::fprintf(stderr, "the annotation canvas could not be made\n");
        return 1;
    }
    canvas.Move(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    if (canvas.TileCount() == 0 ||
        !InkEverywhere(canvas, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN))) {
        std::fprintf(stderr, "the annotation canvas has no tiles\n");
        return 1;
    }

    std::vector<double> batch;
    std::vector<double> oneByOne;
    for (int round = 0; round <= kRounds; ++round) {
        const double batchMs = TimeMs(HideInOneBatch, canvas);
        if (!AllHidden(canvas)) {
            std::fprintf(stderr, "the batch left tiles shown\n");
            return 1;
        }
        const double oneByOneMs = TimeMs(HideOneByOne, canvas);
        // The first round warms up.
        if (round > 0) {
            batch.push_back(batchMs);
            oneByOne.push_back(oneByOneMs);
        }
    }
    std::printf(
        "hiding %zu tiles of a %dx%d canvas: one batch median %.1f ms, one window at a time median %.1f "
        "ms (%d rounds)\n",
        canvas.TileCount(), GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
        bench::Median(batch), bench::Median(oneByOne), kRounds);
    return 0;
}
