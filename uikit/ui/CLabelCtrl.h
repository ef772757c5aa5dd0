#pragma once
// A static text that the program draws itself, with its own colours and font,
// optionally transparent over its parent: the main dialog's clock and the
// replay toolbar's time values and captions.
//
// User-interface thread only.
#include <windows.h>

#include <string>

#include "platform/ui/WindowBase.h"

enum class Redraw { No, Now };

class CLabelCtrl : public tamo::ui::WindowBase {
public:
    CLabelCtrl();
    ~CLabelCtrl() override;

    // Takes over a static control: its font and its text become the label's
    // (the static's own text is emptied, so only the label draws it).
    bool SubclassWindow(HWND hwnd);

    virtual void SetText(const std::wstring& text, Redraw redraw);
    virtual void SetBackColor(COLORREF colour, Redraw redraw);
    virtual void SetTextColor(COLORREF colour, Redraw redraw);
    virtual void SetFontName(const std::wstring& faceName, Redraw redraw);
    // Ignored for points <= 0.
    virtual void SetFontSize(int points, Redraw redraw);
    virtual void SetFontBold(bool bold, Redraw redraw);
    virtual void SetFontUnderline(bool underline, Redraw redraw);
    virtual void SetFontItalic(bool italic, Redraw redraw);
    virtual void SetTransparent(bool transparent, Redraw redraw);
    // Replaces the font by one made from `font`; false when it cannot be made.
    bool SetFont(const LOGFONTW& font, Redraw redraw);

    const std::wstring& Text() const { return m_text; }
    COLORREF BackColor() const { return m_backColour; }
    COLORREF TextColor() const { return m_textColour; }
    bool IsTransparent() const { return m_transparent; }
    HFONT Font() const { return m_font; }
    LOGFONTW FontDescription() const;

private:
    void Paint(HDC dc);
    void RedrawLabel(Redraw redraw);
    template <typename Change>
    void ChangeFont(Change change, Redraw redraw);

    bool m_transparent = false;
    COLORREF m_textColour;
    COLORREF m_backColour;
    HFONT m_font = nullptr;
    std::wstring m_text;
};
