// A real window under Xvfb: pixels drawn with GDI are read back from the screen.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/support/TestOutput.h"

namespace {

// Paints a window in four colours and reads one pixel of each back from the screen device context,
// so the whole way from WM_PAINT to the display is covered. The test then polls until the colours
// show or time runs out, and saves a picture before the window goes.
LRESULT CALLBACK PaintQuadrants(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        const COLORREF colours[4] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(255, 255, 255)};
        for (int i = 0; i < 4; ++i) {
            // i % 2 picks the column and i / 2 the row. In a 200 by 100 client area, i = 1 gives
            // left 100, top 0, right 200, bottom 50.
            RECT quadrant{(i % 2) * client.right / 2, (i / 2) * client.bottom / 2,
                          (i % 2 + 1) * client.right / 2, (i / 2 + 1) * client.bottom / 2};
            HBRUSH brush = CreateSolidBrush(colours[i]);
            FillRect(dc, &quadrant, brush);
            DeleteObject(brush);
        }
        EndPaint(window, &paint);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void PumpPending()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

}  // namespace

TEST(GdiWindow, DrawnPixelsReadBackFromScreen)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = PaintQuadrants;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TamoBenchQuadrants";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    // A popup without a border has its client area at the window's own corner, so client (0, 0) is
    // screen (100, 100).
    HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"bench", WS_POPUP | WS_VISIBLE,
                                  100, 100, 200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);

    // The X server maps and paints the window in its own time: on a busy
    // machine the screen still shows what lay there before for a while.
    struct Probe {
        int x, y;
        COLORREF expected;
    };
    // The middle of each quadrant, in screen coordinates: 100 + 50 = 150 across and 100 + 25 = 125
    // down for the first.
    const Probe probes[] = {{150, 125, RGB(255, 0, 0)},
                            {250, 125, RGB(0, 255, 0)},
                            {150, 175, RGB(0, 0, 255)},
                            {250, 175, RGB(255, 255, 255)}};
    HDC screen = GetDC(nullptr);
    const auto allShown = [&] {
        for (const Probe& probe : probes)
            if (GetPixel(screen, probe.x, probe.y) != probe.expected)
                return false;
        return true;
    };
    constexpr ULONGLONG kShowMs = 30000;
    const ULONGLONG deadline = GetTickCount64() + kShowMs;
    // Messages are pumped on each round so that a late WM_PAINT is still handled. The deadline
    // ends the wait, and the checks below then name the wrong pixels.
    for (;;) {
        PumpPending();
        if (allShown() || GetTickCount64() >= deadline)
            break;
        Sleep(20);
    }
    for (const Probe& probe : probes)
        EXPECT_EQ(GetPixel(screen, probe.x, probe.y), probe.expected) << probe.x << "," << probe.y;
    ReleaseDC(nullptr, screen);

    EXPECT_TRUE(tamo::test::SaveWindowPng(window, tamo::test::OutputPath(L"quadrants.png")));
    DestroyWindow(window);
    // A class can't be unregistered while a window of it exists, hence the order.
    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
}
