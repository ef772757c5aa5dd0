#include "platform/ui/WindowImpl.h"

namespace tamo::ui {

WindowImpl::WindowImpl(WindowClass windowClass) : m_windowClass(std::move(windowClass)) {}

WindowImpl::~WindowImpl()
{
    if (m_hwnd && ::IsWindow(m_hwnd)) {
        HWND hwnd = m_hwnd;
        // The derived parts are already gone: the window's last messages must
        // not reach the object.
        Release();
        ::DestroyWindow(hwnd);
    }
}

HWND WindowImpl::Create(HWND parent, const RECT& rect, const wchar_t* windowName, DWORD style, DWORD exStyle,
                        UINT_PTR idOrMenu, void* createParam)
{
    if (m_hwnd)
        return nullptr;
    WNDPROC baseProc = nullptr;
    const ATOM atom = RegisterWindowClass(m_windowClass, &WindowBase::StartWindowProc, baseProc);
    if (!atom)
        return nullptr;
    m_superProc = baseProc;

    m_creating = this;
    HWND hwnd = ::CreateWindowExW(exStyle, MAKEINTATOM(atom), windowName, style, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(idOrMenu), LibraryModule(), createParam);
    // A window that failed before its first message leaves the slot set.
    if (m_creating == this)
        m_creating = nullptr;
    return hwnd;
}

}  // namespace tamo::ui
