/*
 * Creates, serves and destroys the window behind a renderer. PrepareWindow registers the class if
 * needed, creates the window and obtains both device contexts; DoneWithWindow undoes this and may
 * be called again without effect. During creation the window procedure ties the handle to its
 * object through the window's user data, and from then on it forwards messages to the virtual
 * OnReceiveMessage. Palette changes are serialised by m_WindowLock.
 */
#include "platform/dshow/video/BaseWindow.h"

namespace {

// The object whose window CreateWindowEx is making on this thread. A window
// message comes from anywhere on the desktop, so the object is never taken
// from a CREATESTRUCT.
thread_local CBaseWindow* t_creating = nullptr;

}  // namespace

CBaseWindow::~CBaseWindow()
{
    DoneWithWindow();
}

HRESULT CBaseWindow::PrepareWindow()
{
    // A second call keeps the existing window, so callers need not track whether it was made.
    if (m_hwnd)
        return S_OK;
    DWORD classStyles = 0;
    DWORD windowStyles = 0;
    DWORD windowStylesEx = 0;
    LPCTSTR className = GetClassWindowStyles(&classStyles, &windowStyles, &windowStylesEx);
    HINSTANCE instance = GetModuleHandle(nullptr);
    WNDCLASS existing = {};
    if (!GetClassInfo(instance, className, &existing)) {
        WNDCLASS windowClass = {};
        windowClass.style = classStyles;
        windowClass.lpfnWndProc = WndProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.lpszClassName = className;
        // Another thread may register the same class between the lookup and this call; that counts
        // as success.
        if (!RegisterClass(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    const RECT rect = GetDefaultRect();
    // WM_NCCREATE arrives inside CreateWindowEx, on this thread, so the pointer needs to be set
    // only around the call. Until the call returns m_hwnd is still null, so handlers of creation
    // messages must use the hwnd they are given.
    t_creating = this;
    m_hwnd =
        CreateWindowEx(windowStylesEx, className, TEXT("ActiveMovie Window"), windowStyles, 0, 0,
                       rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, instance, nullptr);
    // Needed when creation fails before WM_NCCREATE; a pointer left behind could be claimed by a
    // later window.
    t_creating = nullptr;
    if (!m_hwnd) {
        const DWORD error = GetLastError();
        return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    m_hdc = GetDC(m_hwnd);
    m_MemoryDC = CreateCompatibleDC(m_hdc);
    if (!m_hdc || !m_MemoryDC) {
        // Also copes with only one of the two contexts present, as it tests each before letting it
        // go.
        DoneWithWindow();
        return E_OUTOFMEMORY;
    }
    SetStretchBltMode(m_hdc, COLORONCOLOR);
    return S_OK;
}

// Must run on the thread that created the window, as DestroyWindow requires. The contexts go
// first, while the handle ReleaseDC needs is still valid, and the palette last, when no window
// context has it selected any more.
HRESULT CBaseWindow::DoneWithWindow()
{
    if (!m_hwnd)
        return S_FALSE;
    if (m_MemoryDC)
        DeleteDC(m_MemoryDC);
    if (m_hdc)
        ReleaseDC(m_hwnd, m_hdc);
    m_MemoryDC = nullptr;
    m_hdc = nullptr;
    // Stop messages reaching a half-destroyed object.
    SetWindowLongPtr(m_hwnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    if (m_hPalette)
        DeleteObject(m_hPalette);
    m_hPalette = nullptr;
    return S_OK;
}

LRESULT CALLBACK CBaseWindow::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Only the window being created takes its object; a WM_NCCREATE sent to a
    // window that has one (or has let go of it) changes nothing.
    if (message == WM_NCCREATE && t_creating && !GetWindowLongPtr(hwnd, GWLP_USERDATA)) {
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(t_creating));
        // Cleared at the first claim, so another window of this class created during the same call
        // cannot take the object too.
        t_creating = nullptr;
    }
    auto* window = reinterpret_cast<CBaseWindow*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (!window)
        return DefWindowProc(hwnd, message, wParam, lParam);
    return window->OnReceiveMessage(hwnd, message, wParam, lParam);
}

LRESULT CBaseWindow::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
        case WM_SIZE:
            OnSize(LOWORD(lParam), HIWORD(lParam));
            break;
        case WM_CLOSE:
            // Returning here keeps the message from DefWindowProc, which would destroy the window.
            if (OnClose())
                return 0;
            break;
        case WM_QUERYNEWPALETTE:
            DoRealisePalette();
            return TRUE;
        case WM_PALETTECHANGED:
            // Realising in answer to our own palette change would send the message round again.
            // For other windows' changes the palette is realised as a background one.
            if (reinterpret_cast<HWND>(wParam) != hwnd)
                DoRealisePalette(true);
            return 0;
        default:
            break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

BOOL CBaseWindow::OnSize(LONG width, LONG height)
{
    m_Width = width;
    m_Height = height;
    return TRUE;
}

BOOL CBaseWindow::OnClose()
{
    // The window stays: the graph owns it and decides when it goes.
    ShowWindow(m_hwnd, SW_HIDE);
    return TRUE;
}

// Takes ownership of the palette: it is deleted when replaced or when the window goes. The old one
// is swapped for the stock palette first, since a palette should not be deleted while selected.
// Passing the current handle again deletes nothing.
HRESULT CBaseWindow::SetPalette(HPALETTE palette)
{
    CAutoLock lock(&m_WindowLock);
    if (m_hPalette && m_hPalette != palette) {
        SelectPalette(m_hdc, static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), FALSE);
        DeleteObject(m_hPalette);
    }
    m_hPalette = palette;
    if (m_hPalette && m_hdc)
        SelectPalette(m_hdc, m_hPalette, TRUE);
    return S_OK;
}

HRESULT CBaseWindow::DoRealisePalette(bool forceBackground)
{
    CAutoLock lock(&m_WindowLock);
    if (!m_hPalette || !m_hdc)
        return S_FALSE;
    SelectPalette(m_hdc, m_hPalette, forceBackground ? TRUE : FALSE);
    RealizePalette(m_hdc);
    return S_OK;
}

HRESULT CBaseWindow::DoShowWindow(LONG showCommand)
{
    ShowWindow(m_hwnd, showCommand);
    return S_OK;
}

HRESULT CBaseWindow::DoSetWindowForeground(BOOL focus)
{
    // The flags make Windows ignore the zero position and size, so only the stacking order
    // changes.
    SetWindowPos(m_hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    if (focus)
        SetForegroundWindow(m_hwnd);
    return S_OK;
}

void CBaseWindow::PaintWindow(BOOL erase)
{
    // Marks the whole client area as dirty; the painting itself follows with a later WM_PAINT.
    InvalidateRect(m_hwnd, nullptr, erase);
}
