#pragma once
// The device context of a window, released when the holder ends.
// Throws SystemErrException when the window has none to give.

#include "remote/display/gdi/GdiHandleHolder.h"

namespace morvu {

class WindowDcHolder : public GdiHandleHolder {
public:
    explicit WindowDcHolder(HWND window);
    ~WindowDcHolder() override;

    HDC Dc() const { return static_cast<HDC>(m_handle); }
    operator HDC() const { return Dc(); }

private:
    HWND m_window;
};

}  // namespace morvu
