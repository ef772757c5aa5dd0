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
}

}  // namespace morvu
