/*
 * Borrows a window's device context with GetDC and returns it through ReleaseDC, which needs the
 * same window again.
 */
#include "remote/display/gdi/WindowDcHolder.h"

#include "remote/display/gdi/SystemErrorText.h"

namespace morvu {

WindowDcHolder::WindowDcHolder(HWND window) : GdiHandleHolder(::GetDC(window)), m_window(window)
{
    if (!m_handle)
        ThrowLastError();
}

WindowDcHolder::~WindowDcHolder()
{
    if (m_handle)
        ::ReleaseDC(m_window, Dc());
}

}  // namespace morvu
