/*
 * Holds the Window operations that need more than one system call: reading the text into a string,
 * fetching rectangles and changing style bits through a shared helper.
 */
#include "platform/ui/Window.h"

namespace tamo::ui {

namespace {

bool ModifyLong(HWND hwnd, int index, LONG_PTR remove, LONG_PTR add)
{
    const LONG_PTR before = ::GetWindowLongPtrW(hwnd, index);
    // Removal comes first, so a bit in both masks ends up set: before 0b0110, remove 0b0010, add
    // 0b0011 gives 0b0111.
    const LONG_PTR after = (before & ~remove) | add;
    if (after == before)
        return false;
    ::SetWindowLongPtrW(hwnd, index, after);
    return true;
}

}  // namespace

std::wstring Window::GetWindowText() const
{
    const int length = ::GetWindowTextLengthW(m_hwnd);
    if (length <= 0)
        return {};
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = ::GetWindowTextW(m_hwnd, text.data(), length + 1);
    // Drops the terminator's slot, and any excess, as the reported length may be larger than the
    // text copied.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

RECT Window::GetClientRect() const
{
    RECT rect = {};
    ::GetClientRect(m_hwnd, &rect);
    return rect;
}

RECT Window::GetWindowRect() const
{
    RECT rect = {};
    ::GetWindowRect(m_hwnd, &rect);
    return rect;
}

bool Window::ModifyStyle(LONG_PTR remove, LONG_PTR add) const
{
    return ModifyLong(m_hwnd, GWL_STYLE, remove, add);
}

bool Window::ModifyStyleEx(LONG_PTR remove, LONG_PTR add) const
{
    return ModifyLong(m_hwnd, GWL_EXSTYLE, remove, add);
}

}  // namespace tamo::ui
