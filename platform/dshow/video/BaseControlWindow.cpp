/*
 * Exposes a renderer's window as a set of properties, each turned into Win32 calls on the window
 * or into a flag kept in the object. Every property call depends on CheckConnected, which needs a
 * connected pin and an existing window. Some settings act later: OnReceiveMessage reads the
 * message drain and the hidden-cursor flag as messages arrive. Positions are read through
 * WindowRectInParent, so reading and moving a child window use the same coordinates.
 */
#include "platform/dshow/video/BaseControlWindow.h"

#include "platform/dshow/BaseFilter.h"

namespace {

// The longest caption kept; longer ones are cut.
constexpr int kMaxCaptionChars = 256;

}  // namespace

CBaseControlWindow::CBaseControlWindow(CBaseFilter* filter, CCritSec* interfaceLock)
    : m_pFilter(filter), m_pInterfaceLock(interfaceLock)
{}

// Stricter than a pin check alone: the window must exist too, because the callers pass its handle
// straight to Win32.
HRESULT CBaseControlWindow::CheckConnected() const
{
    if (!m_pPin || !m_pPin->IsConnected() || !m_hwnd)
        return VFW_E_NOT_CONNECTED;
    return S_OK;
}

// Runs before the argument checks in the methods below, so an unconnected renderer answers
// VFW_E_NOT_CONNECTED even when an argument is also bad.
#define CHECK_CONNECTED()                    \
    do {                                     \
        CAutoLock lock(m_pInterfaceLock);    \
        const HRESULT hr = CheckConnected(); \
        if (FAILED(hr))                      \
            return hr;                       \
    } while (0)

// Handles redirected input and the hidden cursor first; everything else goes to the base window.
LRESULT CBaseControlWindow::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Keyboard and mouse input goes to the drain when the application set one.
    const bool input = (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
                       (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
    if (input && m_hwndDrain) {
        // Posting does not wait for the drain to process the message. The parameters are passed on
        // unchanged, so client mouse coordinates remain relative to the video window.
        PostMessage(m_hwndDrain, message, wParam, lParam);
        // Returning here means that the base class does not see input that was passed to the
        // drain.
        return 0;
    }
    if (message == WM_SETCURSOR && m_bCursorHidden) {
        SetCursor(nullptr);
        // TRUE tells Windows that the cursor has been dealt with; default handling would set it
        // again.
        return TRUE;
    }
    return CBaseWindow::OnReceiveMessage(hwnd, message, wParam, lParam);
}

STDMETHODIMP CBaseControlWindow::GetTypeInfoCount(UINT* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Caption(BSTR caption)
{
    CHECK_CONNECTED();
    if (!caption)
        return E_POINTER;
    WCHAR text[kMaxCaptionChars] = {};
    // The limit includes the terminating null, so at most 255 characters are kept.
    lstrcpynW(text, caption, kMaxCaptionChars);
    SetWindowTextW(m_hwnd, text);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Caption(BSTR* caption)
{
    CHECK_CONNECTED();
    if (!caption)
        return E_POINTER;
    WCHAR text[kMaxCaptionChars] = {};
    GetWindowTextW(m_hwnd, text, kMaxCaptionChars);
    *caption = SysAllocString(text);
    // The caller owns the returned string and frees it with SysFreeString. A null result means
    // that the allocation failed.
    return *caption ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CBaseControlWindow::put_WindowStyle(long style)
{
    CHECK_CONNECTED();
    // These belong to the window itself and cannot be changed from outside.
    if (style & (WS_DISABLED | WS_ICONIC | WS_MAXIMIZE | WS_MINIMIZE | WS_HSCROLL | WS_VSCROLL))
        return E_INVALIDARG;
    // Going through DWORD prevents sign extension on 64-bit Windows: WS_POPUP is 0x80000000, which
    // is negative as a long and would otherwise set the upper 32 bits too.
    SetWindowLongPtr(m_hwnd, GWL_STYLE, static_cast<LONG_PTR>(static_cast<DWORD>(style)));
    // Windows caches frame data, so a style change needs SWP_FRAMECHANGED to take effect. The
    // other flags keep position, size and stacking order as they are.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_WindowStyle(long* style)
{
    CHECK_CONNECTED();
    if (!style)
        return E_POINTER;
    *style = static_cast<long>(GetWindowLongPtr(m_hwnd, GWL_STYLE));
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_WindowStyleEx(long style)
{
    CHECK_CONNECTED();
    // Unlike put_WindowStyle, no extended style bits are refused here.
    SetWindowLongPtr(m_hwnd, GWL_EXSTYLE, static_cast<LONG_PTR>(static_cast<DWORD>(style)));
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_WindowStyleEx(long* style)
{
    CHECK_CONNECTED();
    if (!style)
        return E_POINTER;
    *style = static_cast<long>(GetWindowLongPtr(m_hwnd, GWL_EXSTYLE));
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_AutoShow(long autoShow)
{
    CHECK_CONNECTED();
    // Any value other than OAFALSE turns this on, whereas put_Visible accepts only OATRUE and
    // OAFALSE. The window is not shown or hidden by this call.
    m_bDoShowWindow = autoShow != OAFALSE;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_AutoShow(long* autoShow)
{
    CHECK_CONNECTED();
    if (!autoShow)
        return E_POINTER;
    *autoShow = m_bDoShowWindow ? OATRUE : OAFALSE;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_WindowState(long showCommand)
{
    CHECK_CONNECTED();
    ShowWindow(m_hwnd, showCommand);
    return S_OK;
}

// The tests run in order, so a window that is both hidden and minimized reads as SW_HIDE.
// IsWindowVisible also looks at parent windows, so a child of a hidden parent reads as hidden too.
STDMETHODIMP CBaseControlWindow::get_WindowState(long* showCommand)
{
    CHECK_CONNECTED();
    if (!showCommand)
        return E_POINTER;
    if (!IsWindowVisible(m_hwnd))
        *showCommand = SW_HIDE;
    else if (IsIconic(m_hwnd))
        *showCommand = SW_MINIMIZE;
    else if (IsZoomed(m_hwnd))
        *showCommand = SW_MAXIMIZE;
    else
        *showCommand = SW_SHOW;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_BackgroundPalette(long background)
{
    CHECK_CONNECTED();
    // OATRUE is -1, so a caller that passes 1 for true is refused.
    if (background != OATRUE && background != OAFALSE)
        return E_INVALIDARG;
    m_bBackground = background == OATRUE;
    // The palette is realised again straight away so that the new setting applies without waiting
    // for a palette message.
    DoRealisePalette(m_bBackground != FALSE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_BackgroundPalette(long* background)
{
    CHECK_CONNECTED();
    if (!background)
        return E_POINTER;
    *background = m_bBackground ? OATRUE : OAFALSE;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Visible(long visible)
{
    CHECK_CONNECTED();
    if (visible != OATRUE && visible != OAFALSE)
        return E_INVALIDARG;
    // SW_SHOWNORMAL also restores a minimized or maximized window, so making it visible can change
    // its size.
    ShowWindow(m_hwnd, visible == OATRUE ? SW_SHOWNORMAL : SW_HIDE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Visible(long* visible)
{
    CHECK_CONNECTED();
    if (!visible)
        return E_POINTER;
    *visible = IsWindowVisible(m_hwnd) ? OATRUE : OAFALSE;
    return S_OK;
}

// Returns the window's rectangle in the coordinates that SetWindowPos expects: the parent's client
// area for a child, the screen otherwise. If the parent's client area starts at (100, 200) on
// screen, a child at (110, 220) is reported at (10, 20).
RECT CBaseControlWindow::WindowRectInParent() const
{
    RECT rect = {};
    GetWindowRect(m_hwnd, &rect);
    // GetParent can also return the owner of a popup, which is still positioned in screen
    // coordinates, so the WS_CHILD style is tested as well.
    if (HWND parent = GetParent(m_hwnd); parent && (GetWindowLongPtr(m_hwnd, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

STDMETHODIMP CBaseControlWindow::put_Left(long left)
{
    CHECK_CONNECTED();
    const RECT rect = WindowRectInParent();
    // SetWindowPos takes both coordinates, so the current top is passed back. The zero sizes are
    // ignored because of SWP_NOSIZE.
    SetWindowPos(m_hwnd, nullptr, left, rect.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Left(long* left)
{
    CHECK_CONNECTED();
    if (!left)
        return E_POINTER;
    *left = WindowRectInParent().left;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Width(long width)
{
    CHECK_CONNECTED();
    if (width < 0)
        return E_INVALIDARG;
    const RECT rect = WindowRectInParent();
    // SWP_NOMOVE makes the zero position irrelevant, and the current height is passed back so that
    // only the width changes.
    SetWindowPos(m_hwnd, nullptr, 0, 0, width, rect.bottom - rect.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Width(long* width)
{
    CHECK_CONNECTED();
    if (!width)
        return E_POINTER;
    // The size is the whole window including its frame, not the client area.
    const RECT rect = WindowRectInParent();
    *width = rect.right - rect.left;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Top(long top)
{
    CHECK_CONNECTED();
    const RECT rect = WindowRectInParent();
    SetWindowPos(m_hwnd, nullptr, rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Top(long* top)
{
    CHECK_CONNECTED();
    if (!top)
        return E_POINTER;
    *top = WindowRectInParent().top;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Height(long height)
{
    CHECK_CONNECTED();
    // Zero is allowed; only negative sizes are refused.
    if (height < 0)
        return E_INVALIDARG;
    const RECT rect = WindowRectInParent();
    SetWindowPos(m_hwnd, nullptr, 0, 0, rect.right - rect.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Height(long* height)
{
    CHECK_CONNECTED();
    if (!height)
        return E_POINTER;
    const RECT rect = WindowRectInParent();
    *height = rect.bottom - rect.top;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_Owner(OAHWND owner)
{
    CHECK_CONNECTED();
    HWND ownerWindow = reinterpret_cast<HWND>(owner);
    // The handle is checked before anything is stored, so a bad one leaves the current owner in
    // place. Null is valid and detaches the window.
    if (ownerWindow && !IsWindow(ownerWindow))
        return E_INVALIDARG;
    m_hwndOwner = ownerWindow;
    // A window with an owner becomes its child; without one it is a popup again.
    LONG_PTR style = GetWindowLongPtr(m_hwnd, GWL_STYLE);
    // WS_POPUP and WS_CHILD exclude each other, so one is cleared as the other is set; the
    // remaining style bits are kept.
    if (ownerWindow)
        style = (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD;
    else
        style = (style & ~static_cast<LONG_PTR>(WS_CHILD)) | WS_POPUP;
    SetParent(m_hwnd, ownerWindow);
    SetWindowLongPtr(m_hwnd, GWL_STYLE, style);
    // Applies the changed style to the frame without moving or resizing the window.
    SetWindowPos(m_hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_Owner(OAHWND* owner)
{
    CHECK_CONNECTED();
    if (!owner)
        return E_POINTER;
    *owner = reinterpret_cast<OAHWND>(m_hwndOwner);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_MessageDrain(OAHWND drain)
{
    CHECK_CONNECTED();
    HWND drainWindow = reinterpret_cast<HWND>(drain);
    // Null is accepted and stops the forwarding in OnReceiveMessage.
    if (drainWindow && !IsWindow(drainWindow))
        return E_INVALIDARG;
    m_hwndDrain = drainWindow;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_MessageDrain(OAHWND* drain)
{
    CHECK_CONNECTED();
    if (!drain)
        return E_POINTER;
    *drain = reinterpret_cast<OAHWND>(m_hwndDrain);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_BorderColor(long* colour)
{
    CHECK_CONNECTED();
    if (!colour)
        return E_POINTER;
    *colour = static_cast<long>(m_BorderColour);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::put_BorderColor(long colour)
{
    CHECK_CONNECTED();
    m_BorderColour = static_cast<COLORREF>(colour);
    // Asks for a repaint so that the new colour does not wait for the next one.
    PaintWindow(TRUE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::get_FullScreenMode(long* fullScreen)
{
    CHECK_CONNECTED();
    if (!fullScreen)
        return E_POINTER;
    // Full screen is the graph manager's business, never the window's own.
    *fullScreen = OAFALSE;
    // The result is filled in even though the call reports failure.
    return E_NOTIMPL;
}

STDMETHODIMP CBaseControlWindow::put_FullScreenMode(long)
{
    CHECK_CONNECTED();
    return E_NOTIMPL;
}

STDMETHODIMP CBaseControlWindow::SetWindowForeground(long focus)
{
    CHECK_CONNECTED();
    if (focus != OATRUE && focus != OAFALSE)
        return E_INVALIDARG;
    // Converts the automation flag, where true is -1, to an ordinary boolean.
    return DoSetWindowForeground(focus == OATRUE);
}

// Lets the owner relay system-wide changes, which Windows sends to top-level windows and not to
// their children. The first argument is unused.
STDMETHODIMP CBaseControlWindow::NotifyOwnerMessage(OAHWND, long message, LONG_PTR wParam, LONG_PTR lParam)
{
    CHECK_CONNECTED();
    // Only what a child window misses from its owner is passed on.
    switch (message) {
        case WM_SYSCOLORCHANGE:
        case WM_PALETTECHANGED:
        case WM_PALETTEISCHANGING:
        case WM_QUERYNEWPALETTE:
        case WM_DEVMODECHANGE:
        case WM_DISPLAYCHANGE:
        case WM_ACTIVATEAPP:
            // Sent instead of posted, so the window has handled the message before this call
            // returns.
            SendMessage(m_hwnd, static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                        static_cast<LPARAM>(lParam));
            break;
        // Other messages are ignored without an error, so an owner can relay everything it
        // receives.
        default:
            break;
    }
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::SetWindowPosition(long left, long top, long width, long height)
{
    CHECK_CONNECTED();
    if (width < 0 || height < 0)
        return E_INVALIDARG;
    // Moves and resizes in one step. For a child window, left and top are relative to the parent's
    // client area, matching what GetWindowPosition returns.
    SetWindowPos(m_hwnd, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::GetWindowPosition(long* left, long* top, long* width, long* height)
{
    CHECK_CONNECTED();
    if (!left || !top || !width || !height)
        return E_POINTER;
    const RECT rect = WindowRectInParent();
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
}

// Reports the default rectangle's size as the ideal one. S_FALSE still passes SUCCEEDED, but a
// comparison with S_OK fails.
STDMETHODIMP CBaseControlWindow::GetMinIdealImageSize(long* width, long* height)
{
    CHECK_CONNECTED();
    if (!width || !height)
        return E_POINTER;
    // GDI stretches any size equally well.
    const RECT rect = GetDefaultRect();
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_FALSE;
}

STDMETHODIMP CBaseControlWindow::GetMaxIdealImageSize(long* width, long* height)
{
    // The smallest and largest ideal sizes are the same, so the checks and result code are shared
    // too.
    return GetMinIdealImageSize(width, height);
}

STDMETHODIMP CBaseControlWindow::GetRestorePosition(long* left, long* top, long* width, long* height)
{
    CHECK_CONNECTED();
    if (!left || !top || !width || !height)
        return E_POINTER;
    WINDOWPLACEMENT placement = {};
    // GetWindowPlacement requires the structure's length to be set beforehand.
    placement.length = sizeof placement;
    GetWindowPlacement(m_hwnd, &placement);
    // This is the rectangle of the restored window, even while it is minimized or maximized, when
    // GetWindowPosition would give the current one.
    const RECT& rect = placement.rcNormalPosition;
    *left = rect.left;
    *top = rect.top;
    *width = rect.right - rect.left;
    *height = rect.bottom - rect.top;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::HideCursor(long hide)
{
    CHECK_CONNECTED();
    if (hide != OATRUE && hide != OAFALSE)
        return E_INVALIDARG;
    // Only the flag changes here; the cursor follows at the next WM_SETCURSOR, usually when the
    // mouse moves over the window.
    m_bCursorHidden = hide == OATRUE;
    return S_OK;
}

STDMETHODIMP CBaseControlWindow::IsCursorHidden(long* hidden)
{
    CHECK_CONNECTED();
    if (!hidden)
        return E_POINTER;
    *hidden = m_bCursorHidden ? OATRUE : OAFALSE;
    return S_OK;
}
