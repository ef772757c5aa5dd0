#pragma once
// Asks for a pen width from 1 to 10 (template 206), placed so that it stands
// centred on a point with its bottom edge on it (over the pressed button).
#include <windows.h>

#include "platform/ui/Dialog.h"

class CThicknessDlg : public tamo::ui::Dialog {
public:
    // A width below 1 becomes 1, above 10 becomes 10.
    CThicknessDlg(int width, int x, int y);

    // The width entered; a number typed by hand outside 1..10 is returned as
    // typed, text that is not a number gives 0.
    int Width() const { return m_width; }

    static constexpr int kMinWidth = 1;
    static constexpr int kMaxWidth = 10;

private:
    LRESULT OnInitDialog();
    void OnClose(WORD id);

    int m_width;
    POINT m_anchor;
};
