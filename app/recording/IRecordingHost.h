#pragma once
// What the recording commands need of the main dialog: its windows, its
// mode, its clock and its current canvas. The dialog implements it.
#include <windows.h>

#include <string>

class IRecordingHost {
public:
    virtual HWND DialogWindow() = 0;
    // Null when the dialog has none.
    virtual HWND PreviewBarWindow() = 0;
    // The current canvas's window: owner of error boxes and file dialogs.
    virtual HWND CanvasWindow() = 0;
    virtual bool IsWindowMode() = 0;
    virtual bool IsReplayMode() = 0;
    // The current canvas writes its page as the recording's first board state.
    virtual void NotifyRecordingStarted() = 0;
    virtual void SetClock(const std::string& text, COLORREF colour) = 0;
    // Hides the dialog and replays the recording at `path` until the replay
    // returns to Board mode.
    virtual void StartReplay(const std::string& path) = 0;

protected:
    ~IRecordingHost() = default;
};
