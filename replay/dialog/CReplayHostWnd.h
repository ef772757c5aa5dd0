#pragma once
// The replay's full-screen host: parent of the replay dialog and the replay
// canvas. The canvas reports a shown sample to its parent, so the host hands
// that note on to the dialog.
#include <windows.h>

#include "uikit/ui/CFullscreenWnd.h"

namespace morvu {

class CReplayHostWnd : public CFullscreenWnd {
public:
    CReplayHostWnd();
    void SetDialog(HWND dialog) { m_dialog = dialog; }

private:
    HWND m_dialog = nullptr;
};

}  // namespace morvu
