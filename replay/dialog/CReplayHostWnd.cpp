#include "replay/dialog/CReplayHostWnd.h"

#include "uikit/resource/ResourceIds.h"

namespace morvu {

CReplayHostWnd::CReplayHostWnd()
{
    Messages().OnMessage(WM_REPLAY_RENDERED, [this](tamo::ui::Message&) {
        if (m_dialog)
            ::PostMessageW(m_dialog, WM_REPLAY_RENDERED, 0, 0);
        return 0;
    });
    Messages().OnMessage(WM_WINDOWPOSCHANGED, [this](tamo::ui::Message& m) {
        const auto* position = reinterpret_cast<const WINDOWPOS*>(m.lParam);
        if (m_dialog && position && !(position->flags & SWP_NOZORDER))
            ::PostMessageW(m_dialog, kMsgRestacked, 0, 0);
        m.handled = false;
        return 0;
    });
}

}  // namespace morvu
