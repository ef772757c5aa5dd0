/*
 * Wraps a window handle in thin methods that pass it to the system call of the same purpose,
 * mostly turning BOOL results into bool. The methods are const because they change the window and
 * not the stored handle.
 */
#pragma once
// A window handle with the everyday operations. It does not own the window:
// copying it copies the handle, and nothing is destroyed with it.
#include <windows.h>

#include <string>

namespace tamo::ui {

class Window {
public:
    Window() = default;
    explicit Window(HWND hwnd) : m_hwnd(hwnd) {}

    HWND Handle() const { return m_hwnd; }
    // Lets a Window be passed directly wherever an HWND is expected.
    operator HWND() const { return m_hwnd; }
    bool IsWindow() const { return m_hwnd && ::IsWindow(m_hwnd); }

    // Returns only after the window has handled the message, even when it belongs to another
    // thread.
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageW(m_hwnd, message, wParam, lParam);
    }
    // True means the message was queued, not that it has been handled.
    bool PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageW(m_hwnd, message, wParam, lParam) != FALSE;
    }

    // The result is whether the window was visible before the call, not whether the call worked.
    bool ShowWindow(int showCommand) const { return ::ShowWindow(m_hwnd, showCommand) != FALSE; }
    bool IsVisible() const { return ::IsWindowVisible(m_hwnd) != FALSE; }
    // True when the window was disabled before the call.
    bool EnableWindow(bool enable) const { return ::EnableWindow(m_hwnd, enable ? TRUE : FALSE) != FALSE; }
    bool IsEnabled() const { return ::IsWindowEnabled(m_hwnd) != FALSE; }
    // Works only on the thread that created the window. The stored handle is not reset, so
    // Handle() still returns the old value afterwards.
    bool DestroyWindow() const { return ::DestroyWindow(m_hwnd) != FALSE; }

    bool SetWindowText(const std::wstring& text) const
    {
        return ::SetWindowTextW(m_hwnd, text.c_str()) != FALSE;
    }
    std::wstring GetWindowText() const;

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hwnd, id); }
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hwnd); }
    // For a top-level popup this is the owner window, not a parent.
    HWND GetParent() const { return ::GetParent(m_hwnd); }

    // In client coordinates, so left and top are 0; GetWindowRect uses screen coordinates. Both
    // give an all-zero rectangle when the call fails.
    RECT GetClientRect() const;
    RECT GetWindowRect() const;
    bool MoveWindow(const RECT& rect, bool repaint = true) const
    {
        // The system takes a size, not a corner: left 10 and right 110 give a width of 100.
        return ::MoveWindow(m_hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                            repaint ? TRUE : FALSE) != FALSE;
    }
    bool SetWindowPos(HWND insertAfter, int x, int y, int width, int height, UINT flags) const
    {
        return ::SetWindowPos(m_hwnd, insertAfter, x, y, width, height, flags) != FALSE;
    }
    bool Invalidate(bool erase = true) const
    {
        return ::InvalidateRect(m_hwnd, nullptr, erase ? TRUE : FALSE) != FALSE;
    }
    bool UpdateWindow() const { return ::UpdateWindow(m_hwnd) != FALSE; }

    LONG_PTR GetStyle() const { return ::GetWindowLongPtrW(m_hwnd, GWL_STYLE); }
    LONG_PTR GetExStyle() const { return ::GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE); }
    // Adds and removes style bits; true when the style changed.
    bool ModifyStyle(LONG_PTR remove, LONG_PTR add) const;
    bool ModifyStyleEx(LONG_PTR remove, LONG_PTR add) const;

    // Window timers; WM_TIMER reaches the window's message map.
    UINT_PTR SetTimer(UINT_PTR id, UINT intervalMs) const
    {
        return ::SetTimer(m_hwnd, id, intervalMs, nullptr);
    }
    bool KillTimer(UINT_PTR id) const { return ::KillTimer(m_hwnd, id) != FALSE; }

protected:
    HWND m_hwnd = nullptr;
};

}  // namespace tamo::ui
