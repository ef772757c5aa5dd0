#pragma once
// A drop-down colour button: a push button of a dialog that shows its current
// colour as a swatch with a small arrow and opens a popup grid of 40 named
// colours plus "More Colors..." (the system colour dialog). The popup can also
// be run alone over any window (ShowPicker, PickOver).
//
// The owner reflects WM_DRAWITEM and WM_COMMAND back to the button; it hears
// of the popup through WM_NOTIFY (ColorPickerNotify, codes below).
//
// User-interface thread only. ShowPicker runs its own message loop until the
// popup closes.
#include <windows.h>
#include <commctrl.h>

#include <string>

#include "platform/ui/WindowBase.h"

// WM_NOTIFY codes sent to the button's parent.
enum ColorPickerCode : UINT {
    kCpnSelChange = 0x8000,     // the colour changed
    kCpnDropDown = 0x8001,      // the popup is about to open
    kCpnCloseUp = 0x8002,       // the popup closed
    kCpnSelEndOk = 0x8003,      // ... with a choice
    kCpnSelEndCancel = 0x8004,  // ... without one
};

struct ColorPickerNotify {
    NMHDR header;
    COLORREF color;
    BOOL valid;
};

class CColorPickerButton : public tamo::ui::WindowBase {
public:
    // Cells of the popup besides the 40 colours.
    static constexpr int kNoCell = -1;
    static constexpr int kCustomCell = -2;
    static constexpr int kDefaultCell = -3;
    static constexpr int kColorCount = 40;
    static constexpr int kColumns = 8;
    // A colour box: 14 core pixels, a highlight border of 2 and no margin on
    // each side.
    static constexpr int kColorBoxSide = 18;

    CColorPickerButton();
    ~CColorPickerButton() override;

    // Takes over a push button and makes it owner-drawn.
    bool SubclassWindow(HWND button);

    // CLR_DEFAULT shows the default colour.
    COLORREF GetColor() const { return m_currentColor; }
    void SetColor(COLORREF color) { m_currentColor = color; }
    COLORREF GetDefaultColor() const { return m_defaultColor; }

    // Opens the popup below this object's window (above it near the bottom of
    // the screen) and runs it until it closes; true when a colour was chosen,
    // which is then the current colour.
    bool ShowPicker();

    // The popup over `button`, as the main dialog's colour drop-down runs it:
    // a picker window made a child of `parent` over the button's screen
    // rectangle shows `color`, the popup runs, the window goes. Answers the
    // colour the picker ends with: `color` itself when nothing was chosen.
    static COLORREF PickOver(HWND parent, HWND button, COLORREF color);

    // The table colour of a cell 0..39 and its name.
    static COLORREF TableColor(int cell);
    static const char* TableName(int cell);

    // The popup window while ShowPicker runs; null otherwise.
    HWND Popup() const { return m_popup; }
    // A cell's rectangle in popup client coordinates (valid while the popup is
    // open).
    RECT CellRect(int cell) const;

private:
    void MapMessages();
    void OnClicked();
    void DrawFace(const DRAWITEMSTRUCT& item);
    void SendNotify(UINT code, COLORREF color, bool valid) const;

    // The popup.
    static LRESULT CALLBACK PopupProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void InitPopupState();
    bool CreatePopup();
    void LayoutPopup();
    void CreateTooltips();
    void RunPopupLoop();
    void OnPopupKey(WPARAM key);
    int HitTest(POINT client) const;
    int NextCell(int cell, int offset) const;
    void Highlight(int cell);
    void DrawCell(HDC dc, int cell) const;
    void PaintPopup(HDC dc) const;
    void RedrawCell(int cell) const;
    void FreePopupResources();

    COLORREF m_currentColor = CLR_DEFAULT;
    COLORREF m_defaultColor;
    std::wstring m_defaultText;  // none in this program
    std::wstring m_customText;
    bool m_popupOpen = false;
    bool m_trackSelection = false;
    bool m_mouseOver = false;

    HWND m_popup = nullptr;
    HWND m_tooltip = nullptr;
    HFONT m_font = nullptr;
    HPALETTE m_palette = nullptr;
    SIZE m_margins{};
    int m_rows = 0;
    SIZE m_box{kColorBoxSide, kColorBoxSide};
    RECT m_defaultBox{};
    RECT m_grid{};
    RECT m_customBox{};
    int m_highlighted = kNoCell;
    int m_chosen = kNoCell;
    COLORREF m_pickerColor = CLR_DEFAULT;
    bool m_result = false;

    COLORREF m_backgroundColor = 0;
    COLORREF m_highlightBorderColor = 0;
    COLORREF m_highlightColor = 0;
    COLORREF m_highlightTextColor = 0;
    COLORREF m_textColor = 0;
    COLORREF m_lowLightColor = 0;
};
