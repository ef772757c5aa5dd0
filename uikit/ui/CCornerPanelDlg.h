#pragma once
// The magnifier's corner panel (template 242): four buttons in a 2 x 2 grid
// that scroll the zoomed board to a corner. A click sends
// WM_TAMO_PANEL_SCROLL (wParam the corner, 0 to 3) to the notification window.
// The panel drags by its whole surface.
#include <windows.h>

#include "uikit/ui/CDialogScaler.h"
#include "uikit/ui/SurfaceDrag.h"
#include "platform/ui/Dialog.h"

class CCornerPanelDlg : public tamo::ui::Dialog {
public:
    CCornerPanelDlg();

    void SetNotifyWindow(HWND window) { m_notify = window; }
    HWND NotifyWindow() const { return m_notify; }

private:
    void LayOutButtons(int width, int height);

    CDialogScaler m_scaler;
    SurfaceDrag m_drag;
    HWND m_notify = nullptr;
};
