#pragma once
// A small always-on-top window titled "Video Preview" that shows a
// DirectShow video window as its child: the camera preview, the camera
// branch of a recording, or a replayed camera stream. Its owner creates it
// once with Create and then attaches and detaches video windows.
#include <windows.h>

#include "platform/ui/WindowImpl.h"

struct IVideoWindow;

namespace morvu {

class CVideoPreviewWnd : public tamo::ui::WindowImpl {
public:
    // Private messages: put the wParam window directly below this one, and
    // make this one translucent.
    static constexpr UINT kMsgPlaceBelow = 0x800A;
    static constexpr UINT kMsgMakeTranslucent = 0x800B;
    static constexpr BYTE kTranslucentAlpha = 229;  // 90 %
    static constexpr int kIconResourceId = 207;
    static constexpr int kDefaultWidth = 320;
    static constexpr int kDefaultHeight = 240;

    CVideoPreviewWnd();
    ~CVideoPreviewWnd() override;

    // Creates the window owned by `owner` at (0, 0) in its default size; null on failure.
    HWND Create(HWND owner);
    // Shows `video` (null: hides and lets go of the one shown). A window of
    // our own GDI preview renderer makes this window translucent.
    void SetVideoWindow(IVideoWindow* video);

private:
    void FitToVideo();
    void SetIcons();

    IVideoWindow* m_video = nullptr;
    HICON m_smallIcon = nullptr;
    HICON m_largeIcon = nullptr;
};

}  // namespace morvu
