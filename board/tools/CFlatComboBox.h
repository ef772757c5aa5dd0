#pragma once
// A drop-down combo box with a flat frame that comes alive (raised) while the
// cursor is over it or it has the focus, and that completes a typed entry
// from its list. Enter in its edit field chooses the completed entry: the
// parent gets CBN_SELCHANGE as if it had been picked from the list.
//
// It superclasses the system class "COMBOBOX"; its owner reflects
// notifications to it (MessageMap::ReflectNotifications), which it needs for
// focus and completion. User-interface thread only.
#include <windows.h>

#include <string>

#include "platform/ui/ContainedWindow.h"
#include "platform/ui/ThreadTimer.h"
#include "platform/ui/WindowImpl.h"

class CFlatComboBox : public tamo::ui::WindowImpl {
public:
    // How the frame is drawn over the system's painting.
    enum class FrameState { Flat = 1, Hot = 2, Pressed = 3 };
    enum class AutoComplete { Off = 1, On = 2 };

    // The pace at which a hovered box checks whether the cursor has left.
    static constexpr UINT kHoverTimerMs = 50;
    // The message-map number of the edit field's messages.
    static constexpr DWORD kEditMap = 1;

    CFlatComboBox();

    HWND Create(HWND parent, const RECT& rect, DWORD style, UINT id);

    void SetAutoComplete(AutoComplete mode) { m_autoComplete = mode == AutoComplete::On; }
    bool IsHot() const { return m_hot; }
    bool HasFocus() const { return m_focused; }
    // The frame drawn last, for tests.
    FrameState LastFrame() const { return m_lastFrame; }
    // The combo's own edit field; null until created.
    HWND EditField() const { return m_edit.Handle(); }

protected:
    explicit CFlatComboBox(tamo::ui::WindowClass windowClass);
    // Runs at the end of WM_CREATE, after the system made its children.
    virtual void OnCreated() {}

private:
    void MapMessages();
    void ReadColors();
    void DrawFrame(FrameState state);
    void OnPaint();
    void OnHoverTick();
    void OnReflectedCommand(WORD code);
    void CompleteTypedText();
    LRESULT OnEditChar(tamo::ui::Message& message);
    bool CursorInside() const;

    int m_thumbWidth = 0;
    bool m_buttonDown = false;
    bool m_hot = false;
    bool m_focused = false;
    bool m_autoComplete = true;
    COLORREF m_highlight = 0;
    COLORREF m_shadow = 0;
    COLORREF m_face = 0;
    tamo::ui::ThreadTimer m_hoverTimer;
    FrameState m_lastFrame = FrameState::Flat;
    tamo::ui::ContainedWindow m_edit;
};
