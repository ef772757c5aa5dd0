/*
 * Runs text entry as a small state machine fed by OnMouse: a button release starts the editing,
 * later events move, hide or show the two windows, and once a commit is requested the next event
 * of whatever kind yields the finished element. The input dialog reports through callbacks, which
 * pass its text, font and alignment on to the preview window; the preview in turn supplies the
 * measured size at commit. m_position holds the block's top left corner in page coordinates and
 * goes through the zoom and the canvas to place the preview.
 */
#include "board/tools/TextHandler.h"

#include <algorithm>

#include "uikit/system/ScreenRect.h"
#include "board/canvas/BoardCanvas.h"
#include "board/elements/TextElem.h"
#include "board/elements/TextFont.h"
#include "board/tools/TextLineRule.h"

namespace {

// The moves pass a zero size and no insert-after window, which these flags make the system ignore;
// activation stays where the user is typing.
constexpr UINT kMoveFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;

// Null for a missing canvas or one of another kind; the coordinate conversions then hand their
// points back unchanged.
CBoardCanvas* AsBoardCanvas(IDrawCanvas* canvas)
{
    if (canvas == nullptr || std::string(canvas->GetName()) != "boardcanvas")
        return nullptr;
    return dynamic_cast<CBoardCanvas*>(canvas);
}

bool ScreenRectContains(POINT point)
{
    return PtInRect(&g_screenRect, point) != FALSE;
}

}  // namespace

// The callbacks capture this, so the handler must stay at one address for as long as the dialog
// can call them.
CTextHandler::CTextHandler()
{
    m_dialog.SetCallbacks(TextInputCallbacks{
        [this] { OnTextChanged(); },
        [this] { OnFontChanged(); },
        [this] { OnAlignmentChanged(); },
        [this] { OnDone(); },
    });
}

// Both windows go while the member objects behind them still exist, since members are destroyed
// only after this body.
CTextHandler::~CTextHandler()
{
    if (m_drawWindow.IsWindow())
        m_drawWindow.DestroyWindow();
    if (m_dialog.IsWindow())
        m_dialog.DestroyWindow();
}

void CTextHandler::SetPen(IDrawPen* pen)
{
    m_pen = pen;
    m_drawWindow.SetPen(pen);
}

// The factor must not be 0, because WindowToPage divides by it.
void CTextHandler::SetZoom(int32_t factor)
{
    m_zoom = factor;
    m_drawWindow.SetZoom(factor);
    Reset();
}

void CTextHandler::Reset()
{
    m_editing = false;
    if (m_windowsShown) {
        ShowWindows(false);
        m_windowsShown = false;
    }
}

RefPtr<IDrawElem> CTextHandler::OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty)
{
    // Tested before m_editing, which is still set when Done is pressed; the event would otherwise
    // be handled as ordinary editing.
    if (m_commitRequested)
        return Commit(canvas, dirty);
    if (m_editing) {
        OnEditingEvent(canvas, event);
        return nullptr;
    }
    dirty = RECT{0, 0, 0, 0};
    if (event.kind == ToolEventKind::ButtonUp)
        StartEditing(canvas, event);
    return nullptr;
}

RefPtr<IDrawElem> CTextHandler::Commit(IDrawCanvas* canvas, RECT& dirty)
{
    // Both flags are cleared before the message loop below, so that a mouse event dispatched from
    // there does not commit the same text again.
    m_editing = false;
    m_commitRequested = false;
    // Text and size are read first, because the dialog and the preview are emptied a few lines
    // down.
    const std::wstring text = TextFromAnsi(ApplyTextLineRule(m_dialog.GetText()));
    const RECT measured = m_drawWindow.GetTextRect();
    const int32_t width = measured.right - measured.left;
    const int32_t height = measured.bottom - measured.top;

    m_dialog.ClearText();
    m_windowsShown = false;
    m_drawWindow.SetText(std::string());
    ShowWindows(false);
    // The canvas repaints where the windows were before the element is drawn.
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    const COLORREF color = m_pen ? m_pen->GetColor() : 0;
    RefPtr<TextElem> element =
        MakeRef<TextElem>(m_position, width, height, text, static_cast<uint32_t>(m_dialog.FontSize()),
                          TextFromAnsi(m_dialog.GetFontName()), m_dialog.Style(),
                          static_cast<uint32_t>(m_dialog.Alignment()), color);
    element->Draw(canvas);
    dirty = RECT{m_position.x, m_position.y, m_position.x + width, m_position.y + height};
    return element;
}

void CTextHandler::OnEditingEvent(IDrawCanvas* canvas, const ToolEvent& event)
{
    switch (event.kind) {
        case ToolEventKind::Move: {
            // A move acts only while the windows are hidden, when it brings them back; otherwise
            // the block stays where the last click put it.
            if (m_windowsShown)
                break;
            ShowWindows(true);
            m_windowsShown = true;
            POINT window = PageToWindow(canvas, POINT{m_position.x, m_position.y});
            if (!ScreenRectContains(window)) {
                window.x = std::clamp(window.x, g_screenRect.left, g_screenRect.right);
                window.y = std::clamp(window.y, g_screenRect.top, g_screenRect.bottom);
            }
            // The clamped point is converted back to the page so that the element is later created
            // where the preview now stands.
            const POINT page = WindowToPage(canvas, window);
            m_position.x = page.x;
            m_position.y = page.y;
            MoveDrawWindow(window);
            m_drawWindow.Refresh();
            break;
        }
        case ToolEventKind::Cancel:
            // The pointer may have left the canvas by moving onto one of these windows, and hiding
            // them then would take them from under it.
            if (m_windowsShown && !CursorOverWindows()) {
                ShowWindows(false);
                m_windowsShown = false;
            }
            break;
        case ToolEventKind::ButtonUp:
            m_position = event.point;
            MoveDrawWindow(PageToWindow(canvas, POINT{event.point.x, event.point.y}));
            m_drawWindow.Refresh();
            SetForegroundWindow(m_dialog.Handle());
            break;
        case ToolEventKind::ButtonDown:
            break;
    }
}

void CTextHandler::StartEditing(IDrawCanvas* canvas, const ToolEvent& event)
{
    // The windows are created on first use and kept, as Commit and Reset only hide them.
    if (!m_dialog.IsWindow())
        m_dialog.Create(m_owner);
    if (!m_drawWindow.IsWindow())
        m_drawWindow.Create(m_owner);
    ShowWindows(true);
    m_windowsShown = true;
    // Gives the preview the dialog's current font without waiting for the user to change it.
    OnFontChanged();
    m_commitRequested = false;
    m_editing = true;
    m_position = event.point;
    MoveDrawWindow(PageToWindow(canvas, POINT{event.point.x, event.point.y}));
}

void CTextHandler::ShowWindows(bool show)
{
    const int command = show ? SW_SHOW : SW_HIDE;
    if (m_dialog.IsWindow())
        m_dialog.ShowWindow(command);
    if (m_drawWindow.IsWindow())
        m_drawWindow.ShowWindow(command);
}

// The zoom is applied before the canvas conversion: page point (100, 50) at zoom 2 is passed on as
// (200, 100).
POINT CTextHandler::PageToWindow(IDrawCanvas* canvas, POINT page) const
{
    CBoardCanvas* board = AsBoardCanvas(canvas);
    if (board == nullptr)
        return page;
    return board->PageToWindow(POINT{page.x * m_zoom, page.y * m_zoom});
}

// Reverses PageToWindow, dividing last and dropping the remainder: a canvas result of 201 at zoom
// 2 gives 100.
POINT CTextHandler::WindowToPage(IDrawCanvas* canvas, POINT window) const
{
    CBoardCanvas* board = AsBoardCanvas(canvas);
    if (board == nullptr)
        return window;
    const POINT page = board->WindowToPage(window);
    return POINT{page.x / m_zoom, page.y / m_zoom};
}

void CTextHandler::MoveDrawWindow(POINT window)
{
    if (m_drawWindow.IsWindow())
        m_drawWindow.SetWindowPos(nullptr, window.x, window.y, 0, 0, kMoveFlags);
}

bool CTextHandler::CursorOverWindows() const
{
    POINT cursor{};
    GetCursorPos(&cursor);
    // A window that does not exist counts as an empty rectangle, which contains no point.
    const RECT dialog = m_dialog.IsWindow() ? m_dialog.GetWindowRect() : RECT{};
    const RECT draw = m_drawWindow.IsWindow() ? m_drawWindow.GetWindowRect() : RECT{};
    return PtInRect(&dialog, cursor) || PtInRect(&draw, cursor);
}

void CTextHandler::OnTextChanged()
{
    m_text = m_dialog.GetText();
    m_drawWindow.SetText(m_text);
}

void CTextHandler::OnFontChanged()
{
    m_drawWindow.SetFont(m_dialog.GetFontName().c_str(), m_dialog.FontSize(), m_dialog.Style());
}

void CTextHandler::OnAlignmentChanged()
{
    m_drawWindow.SetFormat(static_cast<uint32_t>(m_dialog.Alignment()));
}

// Only records the request, because building the element needs the canvas that OnMouse receives.
// The mouse move sent to the owner is there to bring that call about, and SendMessageW returns
// only once the owner has handled it.
void CTextHandler::OnDone()
{
    m_commitRequested = true;
    // Each coordinate is cut to 16 bits, so -1 travels as 0xFFFF; Commit places the element by
    // m_position, not by this point.
    const LPARAM point =
        MAKELPARAM(static_cast<WORD>(m_position.x & 0xFFFF), static_cast<WORD>(m_position.y & 0xFFFF));
    ::SendMessageW(m_owner, WM_MOUSEMOVE, 0, point);
}
