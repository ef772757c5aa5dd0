#pragma once
// The text tool: a click on the canvas places a text block there and opens
// the text input window, where the user types while a preview window on the
// canvas shows the text as it will look; Done turns it into a text element.
// Further clicks move the block; leaving the canvas hides both windows until
// the pointer comes back; Reset (tool change, right button, zoom) ends the
// editing and keeps the typed text in the input window.
//
// The tool is not in the tool registry: whoever offers it makes one and
// gives it the canvas window that its windows live on (SetOwnerWindow,
// WindowFromDC of the canvas's GetDrawDC2). User-interface thread only.
#include <windows.h>

#include <string>

#include "board/tools/CTextInputDlg.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"
#include "board/tools/TextDrawWnd.h"

class CTextHandler : public IDrawTool {
public:
    static constexpr const char* kToolName = "text";

    CTextHandler();
    ~CTextHandler() override;
    CTextHandler(const CTextHandler&) = delete;
    CTextHandler& operator=(const CTextHandler&) = delete;

    const char* GetName() const override { return kToolName; }
    void SetPen(IDrawPen* pen) override;
    void SetZoom(int32_t factor) override;
    RefPtr<IDrawElem> OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty) override;
    void Reset() override;

    void SetOwnerWindow(HWND owner) { m_owner = owner; }
    HWND OwnerWindow() const { return m_owner; }

    bool IsEditing() const { return m_editing; }
    bool WindowsShown() const { return m_windowsShown; }
    const BoardPoint& Position() const { return m_position; }
    CTextInputDlg& InputWindow() { return m_dialog; }
    CTextDrawWnd& DrawWindow() { return m_drawWindow; }

private:
    RefPtr<IDrawElem> Commit(IDrawCanvas* canvas, RECT& dirty);
    void OnEditingEvent(IDrawCanvas* canvas, const ToolEvent& event);
    void StartEditing(IDrawCanvas* canvas, const ToolEvent& event);
    void ShowWindows(bool show);
    POINT PageToWindow(IDrawCanvas* canvas, POINT page) const;
    POINT WindowToPage(IDrawCanvas* canvas, POINT window) const;
    void MoveDrawWindow(POINT window);
    bool CursorOverWindows() const;

    void OnTextChanged();
    void OnFontChanged();
    void OnAlignmentChanged();
    void OnDone();

    bool m_editing = false;
    BoardPoint m_position;
    std::string m_text;
    RefPtr<IDrawPen> m_pen;
    HWND m_owner = nullptr;
    CTextInputDlg m_dialog;
    CTextDrawWnd m_drawWindow;
    bool m_windowsShown = false;
    bool m_commitRequested = false;
    int32_t m_zoom = 1;
};
