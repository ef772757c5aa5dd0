#include "board/canvas/MouseMsgWindow.h"

#include "uikit/ui/CLayeredWindowLib.h"

namespace {

// The input window's opacity: the lowest that still takes the mouse. A window
// that paints nothing shows whatever its surface holds (black under a
// compositing window system), and a fully transparent layered window lets
// the mouse through.
constexpr BYTE kInputWindowAlpha = 1;

}  // namespace

using tamo::ui::Message;

MouseMsgWindow::MouseMsgWindow()
    : WindowImpl({L"TamoMouseMsgWindow", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) {
        m_owner = GetParent();
        CLayeredWindowLib::AddLayeredStyle(Handle());
        CLayeredWindowLib().SetLayeredWindowAttributes(Handle(), 0, kInputWindowAlpha, LWA_ALPHA);
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        PAINTSTRUCT ps;
        BeginPaint(Handle(), &ps);
        EndPaint(Handle(), &ps);
        return 0;
    });
    for (UINT quiet : {WM_ERASEBKGND, WM_DESTROY})
        map.OnMessage(quiet, [](Message&) { return 0; });
    map.OnMessage(WM_CLOSE, [this](Message&) {
        DestroyWindow();
        return 0;
    });
    // The input window covers the canvas exactly, so its coordinates are the
    // canvas's.
    for (UINT pointer : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONDBLCLK})
        map.OnMessage(pointer,
                      [this](Message& m) { return ::SendMessageW(m_owner, m.id, m.wParam, m.lParam); });
}

HWND MouseMsgWindow::CreateInput(HWND owner)
{
    // Not WS_EX_TRANSPARENT: with the layered style it would let every click
    // through to the desktop.
    return Create(owner, RECT{0, 0, 0, 0}, L"", WS_POPUP, WS_EX_TOPMOST);
}
