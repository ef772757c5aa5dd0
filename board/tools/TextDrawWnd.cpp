/*
 * Shows text in a child window that sizes itself to the text and lets the board show through. The
 * setters store a value and, once the window exists, measure the text again with UpdateSize and
 * repaint through Refresh. Measuring is done at zoom 1 and kept in m_textRect; only the window
 * size and the final copy in Paint are multiplied by the zoom. The colour takes another path: a
 * timer compares the pen's colour with the one last used.
 */
#include "board/tools/TextDrawWnd.h"

#include <windowsx.h>

#include "board/elements/TextFont.h"
#include "board/tools/TextLineRule.h"

using tamo::ui::Message;

namespace {

// DrawTextA with the font, transparent background and colour, the DC's
// state restored afterwards.
class TextDcState {
public:
    TextDcState(HDC dc, HFONT font) : m_dc(dc)
    {
        if (font != nullptr)
            m_previousFont = SelectObject(dc, font);
        // In opaque mode GDI would fill a box behind the letters and hide the board.
        m_previousMode = SetBkMode(dc, TRANSPARENT);
    }
    ~TextDcState()
    {
        SetBkMode(m_dc, m_previousMode);
        if (m_previousFont != nullptr)
            SelectObject(m_dc, m_previousFont);
    }
    TextDcState(const TextDcState&) = delete;
    TextDcState& operator=(const TextDcState&) = delete;

private:
    HDC m_dc;
    // Stays null when no font was given, which tells the destructor that there is none to put
    // back.
    HGDIOBJ m_previousFont = nullptr;
    int m_previousMode = 0;
};

}  // namespace

// CS_DBLCLKS makes Windows send double-click messages, which the mouse range below then forwards
// like the others.
CTextDrawWnd::CTextDrawWnd()
    : WindowImpl({kClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) {
        StartTimer(kColorTimer, kColorTimerMs, [this] { OnColorTick(); });
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        Paint();
        return 0;
    });
    // The board beneath is the background: nothing is erased.
    for (UINT quiet : {WM_DESTROY, WM_ACTIVATE, WM_ERASEBKGND, WM_SHOWWINDOW})
        map.OnMessage(quiet, [](Message&) { return 0; });
    // Pointer actions on the text are the canvas's.
    map.OnMessageRange(WM_MOUSEMOVE, WM_MBUTTONDBLCLK, [this](Message& m) {
        POINT point{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        // The point arrives relative to this window. With the window at (100, 50) in its parent,
        // (5, 5) is sent on as (105, 55), and the parent's answer becomes this message's result.
        HWND parent = GetParent();
        ::MapWindowPoints(m_hwnd, parent, &point, 1);
        return ::SendMessageW(parent, m.id, m.wParam, MAKELPARAM(point.x, point.y));
    });
}

CTextDrawWnd::~CTextDrawWnd()
{
    // Destroyed here, while the members that the message handlers use still exist.
    if (IsWindow())
        DestroyWindow();
    if (m_font != nullptr)
        DeleteObject(m_font);
}

HWND CTextDrawWnd::Create(HWND parent)
{
    return WindowImpl::Create(parent, RECT{0, 0, 0, 0}, L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TRANSPARENT);
}

void CTextDrawWnd::SetText(const std::string& text)
{
    m_text = ApplyTextLineRule(text);
    if (IsWindow()) {
        UpdateSize(false);
        Refresh();
    }
}

void CTextDrawWnd::SetFont(const char* faceName, int32_t size, uint32_t style)
{
    if (m_font != nullptr) {
        // The old font can be deleted because TextDcState takes it out of the DC after each use.
        DeleteObject(m_font);
        m_font = nullptr;
    }
    m_font = CreateTextFont(faceName, size, style);
    if (IsWindow()) {
        UpdateSize(false);
        Refresh();
    }
}

void CTextDrawWnd::SetFormat(uint32_t format)
{
    m_format = format;
    if (IsWindow()) {
        UpdateSize(false);
        Refresh();
    }
}

void CTextDrawWnd::SetZoom(int32_t factor)
{
    m_zoom = factor;
    if (IsWindow()) {
        // The measured extent does not depend on the zoom. Going from 1 to 2 with 80 by 20 text,
        // it equals the client area, so without force the window would not grow to 160 by 40.
        UpdateSize(true);
        Refresh();
    }
}

void CTextDrawWnd::SetPen(IDrawPen* pen)
{
    m_pen = pen;
}

void CTextDrawWnd::UpdateSize(bool force)
{
    HDC dc = ::GetDC(m_hwnd);
    if (dc == nullptr)
        return;
    RECT measured = GetClientRect();
    const RECT client = measured;
    {
        // The inner scope puts the DC's font and mode back before the DC is released. DT_CALCRECT
        // makes the call measure without drawing.
        TextDcState state(dc, m_font);
        ::DrawTextA(dc, m_text.c_str(), static_cast<int>(m_text.size()), &measured, m_format | DT_CALCRECT);
    }
    ::ReleaseDC(m_hwnd, dc);
    m_textRect = measured;
    if (force || !::EqualRect(&measured, &client)) {
        SetWindowPos(nullptr, 0, 0, m_zoom * (measured.right - measured.left),
                     m_zoom * (measured.bottom - measured.top), SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE);
        Invalidate(false);
    }
}

void CTextDrawWnd::Refresh()
{
    if (!IsWindow())
        return;
    HWND parent = GetParent();
    // Screen coordinates, converted to the parent's so that its area under the window can be
    // invalidated. This window erases nothing itself, so old letters go only when the parent
    // repaints there.
    RECT area = GetWindowRect();
    ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&area), 2);
    ::InvalidateRect(parent, &area, TRUE);
    Invalidate(false);
}

void CTextDrawWnd::OnColorTick()
{
    // Repainting only on a change keeps the regular ticks from redrawing the board. Without a pen
    // the last colour stays.
    if (m_pen && m_pen->GetColor() != m_color) {
        m_color = m_pen->GetColor();
        Refresh();
    }
}

void CTextDrawWnd::DrawTextOn(HDC dc) const
{
    TextDcState state(dc, m_font);
    const COLORREF previousColor = SetTextColor(dc, m_color);
    RECT rect = m_textRect;
    ::DrawTextA(dc, m_text.c_str(), -1, &rect, m_format);
    SetTextColor(dc, previousColor);
}

void CTextDrawWnd::Paint()
{
    PAINTSTRUCT ps;
    // Paired with EndPaint even when there is no text; otherwise the area would stay invalid and
    // WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hwnd, &ps);
    if (dc != nullptr && !m_text.empty()) {
        if (m_zoom == 1) {
            DrawTextOn(dc);
        } else {
            // The magnified board under the window is shrunk into a buffer of
            // the text's size, written on there and enlarged again, so that
            // the letters grow like the board.
            const int width = m_textRect.right - m_textRect.left;
            const int height = m_textRect.bottom - m_textRect.top;
            HDC buffer = CreateCompatibleDC(dc);
            // Made from the window's DC, not from the buffer: a new memory DC holds a monochrome
            // bitmap, and a bitmap compatible with it would lose the colours.
            HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
            if (buffer != nullptr && bitmap != nullptr) {
                HGDIOBJ previous = SelectObject(buffer, bitmap);
                // For 80 by 20 text at zoom 2, 160 by 40 pixels are shrunk to 80 by 20 here and
                // stretched back after the text is drawn.
                StretchBlt(buffer, 0, 0, width, height, dc, 0, 0, m_zoom * width, m_zoom * height, SRCCOPY);
                DrawTextOn(buffer);
                StretchBlt(dc, 0, 0, m_zoom * width, m_zoom * height, buffer, 0, 0, width, height, SRCCOPY);
                // A bitmap cannot be deleted while it is selected into a DC, so the previous one
                // goes back first.
                SelectObject(buffer, previous);
            }
            if (bitmap != nullptr)
                DeleteObject(bitmap);
            if (buffer != nullptr)
                DeleteDC(buffer);
        }
    }
    ::EndPaint(m_hwnd, &ps);
}
