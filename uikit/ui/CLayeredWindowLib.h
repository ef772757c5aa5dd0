#pragma once
// The layered-window functions of USER32, looked up by name at run time,
// with helpers for the layered style and for an opacity in percent. Where a
// function is missing the forwarders answer 0 and windows stay opaque.
#include <windows.h>

class CLayeredWindowLib {
public:
    CLayeredWindowLib();
    CLayeredWindowLib(const CLayeredWindowLib&) = delete;
    CLayeredWindowLib& operator=(const CLayeredWindowLib&) = delete;
    ~CLayeredWindowLib();

    static void AddLayeredStyle(HWND window);
    static void RemoveLayeredStyle(HWND window);

    BOOL SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags) const;
    BOOL UpdateLayeredWindow(HWND window, HDC screenDc, POINT* position, SIZE* size, HDC sourceDc,
                             POINT* sourcePosition, COLORREF key, BLENDFUNCTION* blend, DWORD flags) const;
    // Opacity 0..100 (larger values count as 100) as alpha = percent x 255 / 100.
    BOOL SetOpacityPercent(HWND window, BYTE percent) const;

    static BYTE AlphaForPercent(BYTE percent);

private:
    using SetAttributesFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
    using UpdateFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);

    HMODULE m_user32 = nullptr;
    SetAttributesFn m_setAttributes = nullptr;
    UpdateFn m_update = nullptr;
};
