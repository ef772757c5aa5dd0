#pragma once
// Re-lays a dialog that the window system made from its template, in pixels
// that follow from a resolution the owner fixes instead of from the screen's
// DPI setting: the scaled dialog has the same pixel size and font height at
// every DPI setting.
//
// The owner calls Scale in WM_INITDIALOG and Restore in WM_DESTROY (the
// destructor restores as well). User-interface thread only.
#include <windows.h>

class CDialogScaler {
public:
    CDialogScaler() = default;
    CDialogScaler(const CDialogScaler&) = delete;
    CDialogScaler& operator=(const CDialogScaler&) = delete;
    ~CDialogScaler();

    // Lays the dialog out from template `templateId` of `module` for
    // `dotsPerInch`. A scaled dialog is restored first, so scaling twice gives
    // the layout of scaling once.
    void Scale(HINSTANCE module, HWND dialog, UINT templateId, double dotsPerInch);
    // Gives the dialog and its controls their previous font back and frees the
    // scaled font; positions stay. Does nothing when nothing is scaled.
    void Restore();

    HFONT ScaledFont() const { return m_scaledFont; }
    HWND Dialog() const { return m_dialog; }

    // The font height (negative: character height) for `points` at `dotsPerInch`.
    static int FontHeight(unsigned points, double dotsPerInch);

private:
    UINT m_templateId = 0;
    HINSTANCE m_module = nullptr;
    HWND m_dialog = nullptr;
    HFONT m_scaledFont = nullptr;
    HFONT m_previousFont = nullptr;
};
