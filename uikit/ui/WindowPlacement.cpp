/*
 * Computes a dialog's top-left corner from the rectangle of its owner or parent, then limits it to
 * the work area and moves the window without changing its size, z-order or activation.
 */
#include "uikit/ui/WindowPlacement.h"

void CenterOverParent(HWND window)
{
    HWND over = GetWindow(window, GW_OWNER);
    if (!over)
        over = GetParent(window);
    RECT area{};
    if (!over || !IsWindowVisible(over) || !GetWindowRect(over, &area) || IsRectEmpty(&area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    RECT own{};
    GetWindowRect(window, &own);
    const int width = own.right - own.left;
    const int height = own.bottom - own.top;
    RECT screen{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &screen, 0);
    int x = area.left + (area.right - area.left - width) / 2;
    int y = area.top + (area.bottom - area.top - height) / 2;
    if (x + width > screen.right)
        x = screen.right - width;
    if (y + height > screen.bottom)
        y = screen.bottom - height;
    // The left and top limits come last, so a window larger than the work area keeps its
    // upper-left corner visible.
    if (x < screen.left)
        x = screen.left;
    if (y < screen.top)
        y = screen.top;
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
