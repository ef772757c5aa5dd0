#pragma once
// The text tool's preview: a transparent child window over the canvas that
// shows the typed text in the chosen font, colour and alignment as it will be
// stored. It takes no keyboard input; its mouse messages go on to the canvas
// beneath, in the canvas's coordinates. User-interface thread only.
#include <windows.h>

#include <string>

#include "board/pens/IDrawPen.h"
#include "platform/ui/WindowImpl.h"

class CTextDrawWnd : public tamo::ui::WindowImpl {
public:
    static constexpr const wchar_t* kClassName = L"TamoTextDrawWindow";
    // Follows the pen's colour at this pace.
    static constexpr UINT_PTR kColorTimer = 100;
    static constexpr UINT kColorTimerMs = 500;

    CTextDrawWnd();
    ~CTextDrawWnd() override;

    // A child of `parent` at (0, 0) without size; the size updates give it one.
    HWND Create(HWND parent);

    // The text after the text tool's line rule.
    void SetText(const std::string& text);
    void SetFont(const char* faceName, int32_t size, uint32_t style);
    // A DrawTextA format: DT_LEFT, DT_CENTER or DT_RIGHT.
    void SetFormat(uint32_t format);
    // 1 or 2: the canvas's magnification, which the text follows.
    void SetZoom(int32_t factor);
    // The source of the text colour, read at the next timer tick.
    void SetPen(IDrawPen* pen);

    // The extent of the text at zoom 1, measured by the last size update.
    RECT GetTextRect() const { return m_textRect; }
    const std::string& Text() const { return m_text; }
    uint32_t Format() const { return m_format; }
    COLORREF Color() const { return m_color; }

    // Repaints the board under the window, then the text over it.
    void Refresh();

private:
    void UpdateSize(bool force);
    void OnColorTick();
    void Paint();
    void DrawTextOn(HDC dc) const;

    std::string m_text;
    uint32_t m_format = 0;
    RECT m_textRect{};
    HFONT m_font = nullptr;
    RefPtr<IDrawPen> m_pen;
    // Near black but not black, so that the first pen colour always repaints.
    COLORREF m_color = RGB(2, 0, 0);
    int32_t m_zoom = 1;
};
