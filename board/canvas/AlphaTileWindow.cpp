/*
 * Creates the tile windows and keeps each one's screen rectangle in step by reading it again on
 * creation, move and resize, so ScreenRect() needs no system call.
 */
#include "board/canvas/AlphaTileWindow.h"

#include "uikit/ui/CLayeredWindowLib.h"

using tamo::ui::Message;

AlphaTileWindow::AlphaTileWindow()
    : WindowImpl({L"TamoAlphaWindow", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) {
        TakeRect();
        m_owner = GetParent();
        CLayeredWindowLib::AddLayeredStyle(Handle());
        return 0;
    });
    for (UINT moved : {WM_MOVE, WM_SIZE})
        map.OnMessage(moved, [this](Message&) {
            TakeRect();
            return 0;
        });
    map.OnMessage(WM_DESTROY, [](Message&) { return 0; });
}

HWND AlphaTileWindow::CreateTile(HWND owner, const RECT& screenRect, bool shown)
{
    // WS_EX_TRANSPARENT lets the mouse through to other programs' windows only together with the
    // layered style, which the WM_CREATE handler adds.
    return Create(owner, screenRect, L"", WS_POPUP | (shown ? WS_VISIBLE : 0),
                  WS_EX_TOPMOST | WS_EX_TRANSPARENT);
}

void AlphaTileWindow::TakeRect()
{
    ::GetWindowRect(Handle(), &m_screenRect);
}
