/*
 * Answers hit tests with the caption code, so the system's own window moving does the dragging,
 * and swaps the cursor meanwhile. The cursor entry captures this object, which must outlive the
 * map's use of it.
 */
#include "uikit/ui/SurfaceDrag.h"

using tamo::ui::Message;

void SurfaceDrag::Attach(tamo::ui::MessageMap& map)
{
    // Only the panel's own area reaches it: the buttons are child windows.
    map.OnMessage(WM_NCHITTEST, [](Message&) { return HTCAPTION; });
    map.OnMessage(WM_SETCURSOR, [this](Message& m) {
        if (LOWORD(m.lParam) == HTCAPTION) {
            // Only the first message saves the old cursor; saving again would store the move
            // cursor itself.
            if (!m_cursorSet) {
                m_previousCursor = SetCursor(m_moveCursor);
                m_cursorSet = true;
            } else {
                SetCursor(m_moveCursor);
            }
            return TRUE;
        }
        if (m_cursorSet) {
            SetCursor(m_previousCursor);
            m_cursorSet = false;
        }
        m.handled = false;
        return FALSE;
    });
}
