#pragma once
// A window of a class of our own (registered on first creation) whose
// messages go to this object's message map.
//
//   class PreviewBar : public ui::WindowImpl {
//   public:
//     PreviewBar() : WindowImpl({L"TamoPreviewBar", CS_HREDRAW | CS_VREDRAW}) {
//       Messages().OnMessage(WM_PAINT, [this](ui::Message&) { Paint(); return 0; });
//     }
//   };
#include <windows.h>

#include "platform/ui/WindowBase.h"
#include "platform/ui/WindowClass.h"

namespace tamo::ui {

class WindowImpl : public WindowBase {
public:
    explicit WindowImpl(WindowClass windowClass);
    // Destroys a window that still exists.
    ~WindowImpl() override;

    // `idOrMenu` is the control id of a child window or the menu of a top-level one.
    // Returns null when the class cannot be registered or the window not created.
    HWND Create(HWND parent, const RECT& rect, const wchar_t* windowName, DWORD style, DWORD exStyle = 0,
                UINT_PTR idOrMenu = 0, void* createParam = nullptr);

    const WindowClass& GetWindowClass() const { return m_windowClass; }

private:
    WindowClass m_windowClass;
};

}  // namespace tamo::ui
