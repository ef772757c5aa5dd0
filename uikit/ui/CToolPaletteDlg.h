#pragma once
// The small topmost palette (template 232) that the main dialog shows for
// "Capture Screen": capture the whole screen, capture a region, or go back
// to the board. Its picks reach the owner as commands; it drags by its whole
// surface. Created once, then only hidden and shown.
#include <windows.h>

#include <memory>
#include <vector>

#include "uikit/ui/CAlphaBitmapButton.h"
#include "uikit/ui/CDialogScaler.h"
#include "uikit/ui/SurfaceDrag.h"
#include "platform/ui/Dialog.h"

class CToolPaletteDlg : public tamo::ui::Dialog {
public:
    CToolPaletteDlg();

    // The button that took over dialog item `id`, or null.
    CAlphaBitmapButton* Button(UINT id) const;

private:
    LRESULT OnInitDialog();
    void OnPick(UINT command, bool backToBoard);
    HWND Owner() const { return ::GetWindow(m_hwnd, GW_OWNER); }

    CDialogScaler m_scaler;
    SurfaceDrag m_drag;
    std::vector<std::unique_ptr<CAlphaBitmapButton>> m_buttons;
};
