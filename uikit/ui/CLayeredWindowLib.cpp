/*
 * Resolves the two layered-window entry points in the constructor and holds a reference on the
 * module until the destructor, so the stored pointers stay valid for the object's life. The
 * forwarders test their pointer on each call, and the percent helper converts its value and then
 * goes through the attribute forwarder. The style helpers are static and work without an instance.
 */
#include "uikit/ui/CLayeredWindowLib.h"

namespace {

constexpr BYTE kMaxPercent = 100;

template <typename Fn>
Fn Lookup(HMODULE module, const char* name)
{
    // The cast goes through a generic function pointer, as GetProcAddress answers one.
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

CLayeredWindowLib::CLayeredWindowLib() : m_user32(LoadLibraryW(L"USER32.dll"))
{
    m_setAttributes = Lookup<SetAttributesFn>(m_user32, "SetLayeredWindowAttributes");
    m_update = Lookup<UpdateFn>(m_user32, "UpdateLayeredWindow");
}

CLayeredWindowLib::~CLayeredWindowLib()
{
    if (m_user32)
        FreeLibrary(m_user32);
}

void CLayeredWindowLib::AddLayeredStyle(HWND window)
{
    // Or-ing into the current value keeps the window's other extended styles. Windows needs this
    // style on the window before the layered functions accept it.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) | WS_EX_LAYERED);
}

void CLayeredWindowLib::RemoveLayeredStyle(HWND window)
{
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR{WS_EX_LAYERED});
}

BOOL CLayeredWindowLib::SetLayeredWindowAttributes(HWND window, COLORREF key, BYTE alpha, DWORD flags) const
{
    return m_setAttributes ? m_setAttributes(window, key, alpha, flags) : FALSE;
}

BOOL CLayeredWindowLib::UpdateLayeredWindow(HWND window, HDC screenDc, POINT* position, SIZE* size,
                                            HDC sourceDc, POINT* sourcePosition, COLORREF key,
                                            BLENDFUNCTION* blend, DWORD flags) const
{
    return m_update ? m_update(window, screenDc, position, size, sourceDc, sourcePosition, key, blend, flags)
                    : FALSE;
}

BYTE CLayeredWindowLib::AlphaForPercent(BYTE percent)
{
    const unsigned limited = percent > kMaxPercent ? kMaxPercent : percent;
    // Integer division rounds down: 50 gives 12750 / 100 = 127, 100 gives 255, and 200 is first
    // limited to 100.
    return static_cast<BYTE>(limited * 255 / 100);
}

BOOL CLayeredWindowLib::SetOpacityPercent(HWND window, BYTE percent) const
{
    return SetLayeredWindowAttributes(window, 0, AlphaForPercent(percent), LWA_ALPHA);
}
