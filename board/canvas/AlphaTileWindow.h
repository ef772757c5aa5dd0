#pragma once
// One display tile of the annotation canvas: a layered popup of at most
// 96 x 96 pixels that shows its part of the ink surface with per-pixel alpha
// and lets the mouse through.
#include <windows.h>

#include "platform/ui/WindowImpl.h"

class AlphaTileWindow : public tamo::ui::WindowImpl {
public:
    static constexpr int kMaxSide = 96;

    AlphaTileWindow();

    // A tile over `screenRect`, owned by `owner`, shown or hidden from the
    // start.
    HWND CreateTile(HWND owner, const RECT& screenRect, bool shown);

    const RECT& ScreenRect() const { return m_screenRect; }

private:
    void TakeRect();

    RECT m_screenRect{};
    HWND m_owner = nullptr;
};
