#pragma once
// The lesson-like screen the screen benchmarks serve or record: a ruled page
// over the whole screen on which a teacher writes, one short stroke of
// handwriting per step and a line of notes every few steps. A step timer
// at kLessonStepIntervalMs gives five changes a second.
#include <windows.h>

#include <string>

namespace tamo::bench {

inline constexpr UINT_PTR kLessonStepTimer = 1;
inline constexpr UINT kLessonStepIntervalMs = 200;

namespace lesson_detail {

inline int s_step = 0;

inline void DrawPage(HDC dc, const RECT& area)
{
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HPEN rule = CreatePen(PS_SOLID, 1, RGB(200, 220, 255));
    HGDIOBJ old = SelectObject(dc, rule);
    for (int y = 80; y < area.bottom; y += 40) {
        MoveToEx(dc, 40, y, nullptr);
        LineTo(dc, area.right - 40, y);
    }
    SelectObject(dc, old);
    DeleteObject(rule);
    SetBkMode(dc, TRANSPARENT);
    const char title[] = "Lesson 7: the water cycle";
    TextOutA(dc, 60, 30, title, static_cast<int>(sizeof title - 1));
}

inline void WriteStep(HWND window)
{
    RECT area;
    GetClientRect(window, &area);
    HDC dc = GetDC(window);
    const int lines = (area.bottom - 120) / 40;
    const int line = (s_step / 24) % lines;
    const int column = s_step % 24;
    const int baseY = 115 + line * 40;
    const int x = 60 + column * ((area.right - 160) / 24);
    if (column == 0 && line == 0 && s_step > 0)
        DrawPage(dc, area);
    HPEN pen = CreatePen(PS_SOLID, 3, (s_step / 24) % 2 ? RGB(200, 30, 30) : RGB(20, 40, 160));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, baseY, nullptr);
    for (int i = 1; i <= 8; ++i)
        LineTo(dc, x + i * 5, baseY - ((i * 7 + s_step * 3) % 22));
    SelectObject(dc, old);
    DeleteObject(pen);
    if (column % 8 == 7) {
        const std::string note = "step " + std::to_string(s_step) + ": evaporation, condensation";
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, area.right - 420, baseY - 20, note.c_str(), static_cast<int>(note.size()));
    }
    ReleaseDC(window, dc);
    ++s_step;
}

inline LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            DrawPage(dc, area);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_TIMER:
            WriteStep(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace lesson_detail

// A topmost window over the whole screen showing the page; writing starts
// with SetTimer(page, kLessonStepTimer, kLessonStepIntervalMs, nullptr).
inline HWND ShowLessonPage()
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = lesson_detail::PageProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TamoBenchLessonPage";
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"lesson",
                           WS_POPUP | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                           GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, nullptr);
}

}  // namespace tamo::bench
