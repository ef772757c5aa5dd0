#pragma once
// The replay's full-screen host: parent of the replay dialog and the replay
// canvas. The canvas reports a shown sample to its parent, so the host hands
// that note on to the dialog; it tells the dialog too when it was restacked,
// so that the windows it owns come back over it.
#include <windows.h>

#include "uikit/ui/CFullscreenWnd.h"

namespace morvu {

class CReplayHostWnd : public CFullscreenWnd {
public:
    // Posted to the dialog after the host moved in the window order (the
    // dialog posts it too as the host is activated).
    static constexpr UINT kMsgRestacked = WM_APP + 0x148;

    CReplayHostWnd();
    void SetDialog(HWND dialog) { m_dialog = dialog; }

private:
    HWND m_dialog = nullptr;
};

}  // namespace morvu
