#pragma once
// Numbers the screen canvases share with the main dialog: the message they
// send on pointer input, their timers and the pen cursor resource.
#include <windows.h>

// Sent to the canvas's notify window: wParam kCanvasPointerActive on a
// pointer move or left-button press, kCanvasRightButton on a right-button
// press or double-click; lParam 0.
constexpr UINT kCanvasNotifyMessage = 0x8320;
constexpr WPARAM kCanvasPointerActive = 0;
constexpr WPARAM kCanvasRightButton = 1;

// The board canvas's pen cursor.
constexpr int kPenCursorResource = 900;

// The annotation canvas's timers: the periodic full state of the window
// page for a recording, and the poll that notices the pointer leaving.
constexpr UINT_PTR kAnnotationResetTimer = 100;
constexpr UINT_PTR kLeaveTimer = 7765;
constexpr UINT kLeaveTimerMs = 80;

// Mouse messages a tablet packet stands for; removed from the queue after
// the packet has been handled.
constexpr UINT kPointerMessagesLast = 0x209;

// Tablet packets carry x | y << 16 and pressure | buttons << 16.
constexpr uint32_t kTabletButtonMaskMax = 1;
