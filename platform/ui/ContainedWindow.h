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
  ContainedWindow(WindowBase& owner, DWORD mapId) : owner_(owner), mapId_(mapId) {}
  ~ContainedWindow() override { UnsubclassWindow(); }

  bool ProcessWindowMessage(Message& message) override {
    message.mapId = mapId_;
    return owner_.ProcessWindowMessage(message);
  }

private:
  WindowBase& owner_;
  DWORD mapId_;
};

}  // namespace tamo::ui
