#pragma once
// Lets a small caption-less panel be dragged by its whole surface: its own
// area answers HTCAPTION, and the move cursor shows over it.
#include <windows.h>

#include "platform/ui/MessageMap.h"

class SurfaceDrag {
public:
    // Adds the WM_NCHITTEST and WM_SETCURSOR entries to `map`.
    void Attach(tamo::ui::MessageMap& map);

    bool CursorSet() const { return m_cursorSet; }

private:
    HCURSOR m_moveCursor = LoadCursorW(nullptr, IDC_SIZEALL);
    HCURSOR m_previousCursor = nullptr;
    bool m_cursorSet = false;
};
