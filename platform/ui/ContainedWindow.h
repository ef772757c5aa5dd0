#pragma once
// A child window taken over on behalf of an owner object: its messages go to
// the owner's alternate message map `mapId`, and what that map leaves goes to
// the child's own procedure. Used for a control's inner window (the edit
// field of a combo box) whose messages the control wants to see.
#include <windows.h>

#include "platform/ui/WindowBase.h"

namespace tamo::ui {

class ContainedWindow : public WindowBase {
public:
    ContainedWindow(WindowBase& owner, DWORD mapId) : m_owner(owner), m_mapId(mapId) {}
    ~ContainedWindow() override { UnsubclassWindow(); }

    bool ProcessWindowMessage(Message& message) override
    {
        message.mapId = m_mapId;
        return m_owner.ProcessWindowMessage(message);
    }

private:
    WindowBase& m_owner;
    DWORD m_mapId;
};

}  // namespace tamo::ui
