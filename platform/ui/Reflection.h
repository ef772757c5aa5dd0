#pragma once
// Notification reflection: a parent hands a control's notification back to the
// control itself as an OCM_ message (OCM__BASE + the message), so that a
// control class can draw and answer for itself.
#include <windows.h>
#include <olectl.h>

#include "platform/ui/Message.h"

namespace tamo::ui {

// The control that a notification message comes from, or null when the
// message is not a control notification (menus, accelerators, other messages).
HWND NotificationSource(const Message& message);

// Sends the message back to its control when that control is a window object
// of this library; true (with the control's answer as result) when it was sent.
bool ReflectNotification(Message& message);

}  // namespace tamo::ui
