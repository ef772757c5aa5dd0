/*
 * Shows one board page in a popup window and turns mouse and pen input into drawing on it. The
 * page's pixels live in a back buffer selected into m_memoryDc; WM_PAINT copies from there,
 * doubled when magnified, and fills the surroundings black. Input runs from OnMouseMessage or
 * OnTabletPacket through DispatchMouse to the current tool, whose finished elements go to the page
 * and the recorder. m_idle is false while the tool or page works on the buffer. Display size,
 * scroll position and client rectangle link page and window coordinates, so SetDisplaySize has to
 * run before scroll bars are updated.
 */
#include "board/canvas/BoardCanvas.h"

#include <algorithm>
#include <cstdlib>

#include "uikit/system/ScreenRect.h"
#include "uikit/tablet/TabletInput.h"
#include "board/canvas/CanvasIds.h"
#include "board/canvas/PointerMessages.h"
#include "board/elements/IDrawElem.h"
#include "board/model/BoardEventWriter.h"
#include "board/pens/PenPressure.h"
#include "platform/hook/PixelHooks.h"

using tamo::ui::Message;

// While this is non-zero, OnTabletPacket drops every packet; mouse messages are not affected.
volatile uint8_t g_boardCovered = 0;

namespace {

bool RectsEqual(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

int Width(const RECT& r)
{
    return r.right - r.left;
}

int Height(const RECT& r)
{
    return r.bottom - r.top;
}

// Opaque text output with no text fills the rectangle with the background colour, so no brush is
// needed. Empty or inverted rectangles are skipped and the DC gets its old colour back.
void FillBlack(HDC dc, const RECT& area)
{
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    const COLORREF previous = SetBkColor(dc, 0);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    SetBkColor(dc, previous);
}

}  // namespace

CBoardCanvas::CBoardCanvas()
    : WindowImpl({L"TamoBoardCanvas", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) { return OnCreate(); });
    map.OnMessage(WM_DESTROY, [this](Message&) {
        OnDestroy();
        return 0;
    });
    // These cached rectangles feed all the coordinate and scroll bar arithmetic. A move without a
    // resize doesn't refresh them, so only the size of m_windowRect may be relied on, not its
    // position.
    map.OnMessage(WM_SIZE, [this](Message&) {
        ::GetWindowRect(Handle(), &m_windowRect);
        ::GetClientRect(Handle(), &m_clientRect);
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        // Must precede BeginPaint: rendering invalidates the whole window, and BeginPaint then
        // takes that area in. Done later, it would cause a second paint.
        RenderIfDue();
        PAINTSTRUCT ps;
        const HDC dc = BeginPaint(Handle(), &ps);
        Paint(dc, ps.rcPaint);
        EndPaint(Handle(), &ps);
        return 0;
    });
    map.OnMessage(WM_CLOSE, [this](Message&) {
        DestroyWindow();
        return 0;
    });
    for (UINT quiet : {WM_ACTIVATE, WM_WINDOWPOSCHANGING, WM_TIMER})
        map.OnMessage(quiet, [](Message&) { return 0; });
    // Painting covers every pixel from the back buffer: never erase.
    for (UINT noErase : {WM_ERASEBKGND, WM_SIZING})
        map.OnMessage(noErase, [](Message&) { return 1; });
    // The handler captures `this`, so OnDestroy has to remove it. Hiding the window leaves it
    // installed.
    map.OnMessage(WM_SHOWWINDOW, [this](Message& m) {
        if (m.wParam)
            SetTabletPacketHandler(
                [this](uint32_t position, uint32_t state) { OnTabletPacket(position, state); });
        return 0;
    });
    map.OnMessage(WM_SETCURSOR, [this](Message&) {
        // Compared as string_view, by content; a plain == on the name would compare addresses if
        // it is a char pointer.
        const bool pen = m_pen && std::string_view(m_pen->GetName()) != "pointer";
        SetCursor(pen && m_penCursor ? m_penCursor : LoadCursorW(nullptr, IDC_ARROW));
        return 1;
    });
    map.OnMessage(WM_HSCROLL, [this](Message& m) { return OnScroll(SB_HORZ, m.wParam); });
    map.OnMessage(WM_VSCROLL, [this](Message& m) { return OnScroll(SB_VERT, m.wParam); });
    for (UINT pointer : kPointerMessages)
        map.OnMessage(pointer, [this](Message& m) { return OnMouseMessage(m.id, m.wParam, m.lParam); });
}

CBoardCanvas::~CBoardCanvas()
{
    // The window goes first, because its WM_DESTROY handler still uses members to release the
    // window DC. After that the page forgets this canvas, so that it can't call back into a dead
    // object.
    if (IsWindow())
        DestroyWindow();
    if (m_page)
        m_page->AttachCanvas(nullptr);
    if (m_memoryDc) {
        // A bitmap can't be deleted while selected into a DC, so the DC gets its original bitmap
        // back before the back buffer is freed.
        if (m_memoryDcBitmap)
            SelectObject(m_memoryDc, m_memoryDcBitmap);
        tamo::hook::ClearPixelTarget(m_memoryDc);
        DeleteDC(m_memoryDc);
    }
    if (m_backBuffer)
        DeleteObject(m_backBuffer);
}

HWND CBoardCanvas::CreateCanvas(HWND owner, const RECT& rect)
{
    return Create(owner, rect, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
}

LRESULT CBoardCanvas::OnCreate()
{
    // A DC must be released with the window it was taken from, which is why the owner is
    // remembered beside it.
    if (m_windowDc)
        ReleaseDC(m_windowDcOwner, m_windowDc);
    m_windowDc = GetWindowDC(Handle());
    m_windowDcOwner = Handle();
    m_tracking = false;
    m_penCursor = LoadCursorW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kPenCursorResource));
    if (!m_penCursor)
        m_penCursor = LoadCursorW(nullptr, IDC_CROSS);
    // Made once and kept when the window is destroyed, so the back buffer survives until a window
    // is created again.
    if (!m_memoryDc)
        m_memoryDc = CreateCompatibleDC(m_windowDc);
    return 0;
}

void CBoardCanvas::OnDestroy()
{
    SetTabletPacketHandler({});
    if (m_windowDc)
        ReleaseDC(m_windowDcOwner, m_windowDc);
    m_windowDc = nullptr;
    m_windowDcOwner = nullptr;
}

void CBoardCanvas::Show(int nCmdShow)
{
    if (IsWindow())
        ShowWindow(nCmdShow);
}

void CBoardCanvas::Move(int x, int y, int width, int height)
{
    RECT current{};
    ::GetWindowRect(Handle(), &current);
    const RECT wanted{x, y, x + width, y + height};
    if (RectsEqual(current, wanted))
        return;
    ::MoveWindow(Handle(), x, y, width, height, TRUE);
    // MoveWindow delivers WM_SIZE before it returns, so after a resize m_clientRect already holds
    // the new size here.
    g_screenRect = m_clientRect;
}

void CBoardCanvas::SetPen(IDrawPen* pen)
{
    m_pen = RefPtr<IDrawPen>(pen);
    if (m_tool)
        m_tool->SetPen(pen);
    // The pending ink on screen was drawn with the previous pen, so it is taken off.
    TakeOffPendingInk();
}

void CBoardCanvas::SetPenColor(COLORREF color)
{
    if (m_pen)
        m_pen->SetColor(color);
}

void CBoardCanvas::SetPenWidth(int width)
{
    if (m_pen)
        m_pen->SetWidth(width);
}

void CBoardCanvas::SetTool(IDrawTool* tool)
{
    // The old tool drops its half-made shape and its ink leaves the window before the reference to
    // it is replaced. The new tool then receives the zoom and pen it has missed; passing null
    // leaves the canvas without a tool.
    if (m_tool)
        m_tool->Reset();
    TakeOffPendingInk();
    m_tool = RefPtr<IDrawTool>(tool);
    if (!m_tool)
        return;
    if (m_magnified)
        m_tool->SetZoom(2);
    if (m_pen)
        m_tool->SetPen(m_pen.Get());
}

void CBoardCanvas::GetOrigin(POINT& origin)
{
    // While something draws, the target is the back buffer, whose coordinates are the page's own,
    // so the origin is 0,0. When idle, the point passed in is mapped to the window.
    origin = m_idle ? PageToWindow(origin) : POINT{0, 0};
}

void CBoardCanvas::SetBlendColor(COLORREF color)
{
    tamo::hook::SetPixelBlendColor(color);
}

// Works in display pixels, that is page pixels times the zoom. Each axis is either centred or
// scrolled: in a client width of 1000, a page 800 wide moves right by 100, and one 1600 wide with
// scroll 300 moves left by 300. At equal size nothing is added.
POINT CBoardCanvas::PageToWindow(POINT p) const
{
    const int clientWidth = Width(m_clientRect);
    const int clientHeight = Height(m_clientRect);
    if (m_displayWidth < clientWidth)
        p.x += (clientWidth - m_displayWidth) / 2;
    else if (m_displayWidth > clientWidth)
        p.x -= m_scrollX;
    if (m_displayHeight < clientHeight)
        p.y += (clientHeight - m_displayHeight) / 2;
    else if (m_displayHeight > clientHeight)
        p.y -= m_scrollY;
    return p;
}

// The exact inverse of PageToWindow, and likewise in display pixels: callers halve the result
// themselves when magnified.
POINT CBoardCanvas::WindowToPage(POINT p) const
{
    const int clientWidth = Width(m_clientRect);
    const int clientHeight = Height(m_clientRect);
    if (m_displayWidth < clientWidth)
        p.x -= (clientWidth - m_displayWidth) / 2;
    else if (m_displayWidth > clientWidth)
        p.x += m_scrollX;
    if (m_displayHeight < clientHeight)
        p.y -= (clientHeight - m_displayHeight) / 2;
    else if (m_displayHeight > clientHeight)
        p.y += m_scrollY;
    return p;
}

void CBoardCanvas::GetScrollPos(int32_t& x, int32_t& y) const
{
    x = m_scrollX;
    y = m_scrollY;
}

void CBoardCanvas::SetScrollPos(int32_t x, int32_t y)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    // Each axis scrolls separately with the other at its current value, so the vertical step
    // starts from what the horizontal one left.
    ScrollTo(POINT{x, m_scrollY});
    info.nPos = x;
    ::SetScrollInfo(Handle(), SB_HORZ, &info, TRUE);
    ScrollTo(POINT{m_scrollX, y});
    info.nPos = y;
    ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

void CBoardCanvas::Paint(HDC dc, const RECT& paint)
{
    const POINT pageTopLeft = PageToWindow(POINT{0, 0});
    const POINT pageBottomRight = PageToWindow(POINT{m_displayWidth, m_displayHeight});
    const int clientWidth = Width(m_clientRect);
    const int clientHeight = Height(m_clientRect);
    // Black margins appear only where the page is smaller than the window or doesn't reach its
    // edge; each is filled only if the area to paint touches it. With a page 800 wide in 1000, the
    // strips are 0-100 and 900-1000.
    if (paint.left < pageTopLeft.x)
        FillBlack(dc, RECT{0, 0, pageTopLeft.x, clientHeight});
    if (paint.right > pageBottomRight.x)
        FillBlack(dc, RECT{pageBottomRight.x, 0, clientWidth, clientHeight});
    if (paint.top < pageTopLeft.y)
        FillBlack(dc, RECT{m_clientRect.left, m_clientRect.top, m_clientRect.right, pageTopLeft.y});
    if (paint.bottom > pageBottomRight.y)
        FillBlack(dc, RECT{m_clientRect.left, pageBottomRight.y, m_clientRect.right, m_clientRect.bottom});
    if (!m_page)
        return;
    // Only the page's own part comes from the back buffer: beyond the page
    // it holds nothing, or what an earlier, larger page left there.
    const RECT pageArea{pageTopLeft.x, pageTopLeft.y, pageBottomRight.x, pageBottomRight.y};
    RECT shown;
    if (!IntersectRect(&shown, &paint, &pageArea))
        return;
    if (!m_magnified) {
        const POINT source = WindowToPage(POINT{shown.left, shown.top});
        BitBlt(dc, shown.left, shown.top, Width(shown), Height(shown), m_memoryDc, source.x, source.y,
               SRCCOPY);
        return;
    }
    // Whole page pixels only: widen odd edges so that each source pixel maps
    // to two display pixels.
    const int top = shown.top - (shown.top & 1);
    // Rounded up to even for the halving below: 21 becomes 22, while 20 stays.
    const int right = shown.right + (shown.right & 1);
    const int bottom = shown.bottom + (shown.bottom & 1);
    const POINT source = WindowToPage(POINT{shown.left, top});
    // COLORONCOLOR repeats pixels without blending, so magnified ink keeps its exact colours.
    SetStretchBltMode(dc, COLORONCOLOR);
    // The source point is in display pixels while the buffer is in page pixels, hence the halves:
    // 12 display columns are read from 6 buffer columns.
    StretchBlt(dc, shown.left, top, right - shown.left, bottom - top, m_memoryDc, source.x / 2, source.y / 2,
               (right - shown.left) / 2, (bottom - top) / 2, SRCCOPY);
}

void CBoardCanvas::SetDisplaySize()
{
    int32_t width = 0;
    int32_t height = 0;
    // Needs a page; callers check first. A 640 x 480 page gives 1280 x 960 when magnified.
    m_page->GetSize(width, height);
    const int factor = m_magnified ? 2 : 1;
    m_displayWidth = width * factor;
    m_displayHeight = height * factor;
}

void CBoardCanvas::KeepSnapshot()
{
    if (m_page && m_backBuffer)
        m_page->SetThumbnail(m_backBuffer);
}

void CBoardCanvas::FinishDraw()
{
    // Ends the stretch opened by setting m_drawDc and clearing m_idle. Without it GetOrigin would
    // keep answering 0,0 for the window too.
    m_idle = true;
    m_drawDc = nullptr;
}

// Redraws the page into the back buffer, whole for a null rect, else only around `rect`, which is
// in page pixels. Then it stores the thumbnail and invalidates the matching part of the window.
// Without a window or page it does nothing.
void CBoardCanvas::Refresh(const RECT* rect)
{
    if (!IsWindow() || !m_page)
        return;
    if (m_renderDue) {
        // The whole page is drawn now, which covers any part asked for.
        RenderIfDue();
        return;
    }
    const HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    m_drawDc = m_memoryDc;
    m_idle = false;
    if (!rect) {
        // Buffer first, then display size, then drawing: the page may have changed size since the
        // buffer was made, and the scroll bars below depend on the display size.
        FitBackBufferToPage();
        SetDisplaySize();
        m_page->Draw(this);
        FinishDraw();
        KeepSnapshot();
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, TRUE);
    } else {
        // Turns the rectangle into centre and half extents: 10 to 30 becomes centre 20 with 10 on
        // either side.
        const HitRegion region{(rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2,
                               (rect->right - rect->left) / 2, (rect->bottom - rect->top) / 2};
        m_page->DrawAround(this, region);
        FinishDraw();
        KeepSnapshot();
        const int factor = m_magnified ? 2 : 1;
        // Page pixels are scaled to display pixels before the mapping, since PageToWindow expects
        // them that way.
        const POINT topLeft = PageToWindow(POINT{rect->left * factor, rect->top * factor});
        const POINT bottomRight = PageToWindow(POINT{rect->right * factor, rect->bottom * factor});
        const RECT area{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
        ::InvalidateRect(Handle(), &area, FALSE);
    }
    SetCursor(previous);
}

void CBoardCanvas::NotifyChanged(PageResetReason reason)
{
    // Without a recorder or page there is nothing to report. Otherwise the whole element list goes
    // out with background, scroll and zoom, and the flush follows at once.
    if (!HasCurrentRecorder() || !m_page)
        return;
    IBoardEventWriter& recorder = CurrentRecorder();
    const COLORREF background = m_page->GetBackgroundColor();
    const BackgroundPicture* picture = m_page->Picture().IsEmpty() ? nullptr : &m_page->Picture();
    recorder.WritePageReset(
        &m_page->Elements(), ResetPageKind::Board, m_scrollX, m_scrollY, GetZoom(), &background, picture,
        reason == PageResetReason::RecordingStarted ? ViewResend::Skip : ViewResend::First);
    recorder.FlushEvents();
}

void CBoardCanvas::ReplaceBackBuffer(HBITMAP bitmap)
{
    // The new bitmap is selected before the old one is deleted, as a selected bitmap can't be
    // deleted. On the first call SelectObject returns the DC's original bitmap, kept for the
    // destructor. The canvas owns `bitmap` from here on.
    const HGDIOBJ previous = SelectObject(m_memoryDc, bitmap);
    if (!m_memoryDcBitmap)
        m_memoryDcBitmap = previous;
    if (m_backBuffer)
        DeleteObject(m_backBuffer);
    m_backBuffer = bitmap;
}

void CBoardCanvas::FitBackBufferToPage()
{
    int32_t width = 0;
    int32_t height = 0;
    m_page->GetSize(width, height);
    BITMAP buffer{};
    // Nothing to fit before a first buffer exists, or when the size already matches. abs() is
    // there because a bitmap's height can be given as negative for top-down rows.
    if (!m_backBuffer || !GetObjectW(m_backBuffer, sizeof buffer, &buffer) ||
        (buffer.bmWidth == width && std::abs(buffer.bmHeight) == height))
        return;
    // If no new bitmap can be made, the old buffer stays in use.
    if (HBITMAP fitted = m_page->CreateBlankBitmap(m_memoryDc))
        ReplaceBackBuffer(fitted);
}

void CBoardCanvas::RenderIfDue()
{
    if (!m_renderDue || !m_page)
        return;
    // Cleared before Refresh, which calls back here while the flag is set; the other way round the
    // two would call each other without end.
    m_renderDue = false;
    ReplaceBackBuffer(m_page->CreateBlankBitmap(m_memoryDc));
    Refresh(nullptr);
}

// Stores the old page's scroll and thumbnail, detaches it, then shows the new one in one of three
// ways: from its snapshot at once, deferred to the first paint or input if there is a window but
// no buffer yet, or drawn now. A null page only detaches.
void CBoardCanvas::SetPage(RefPtr<BoardPage> page)
{
    if (m_page) {
        // The page keeps its scroll in unmagnified pixels. When magnified, m_scrollX and m_scrollY
        // are in doubled pixels, and SetZoom has already stored the values from before.
        if (!m_magnified)
            m_page->SetScroll(m_scrollX, m_scrollY);
        KeepSnapshot();
        m_page->AttachCanvas(nullptr);
    }
    m_page = std::move(page);
    m_renderDue = false;
    if (!m_page)
        return;
    m_scrollX = m_page->ScrollX();
    m_scrollY = m_page->ScrollY();

    // Made on the back buffer's device context, which becomes the pens'
    // pixel target with it: a window DC released here would be handed out
    // again and take the pens' writes.
    const HBITMAP snapshot = m_page->CreateSnapshotBitmap(m_memoryDc);
    if (snapshot) {
        ReplaceBackBuffer(snapshot);
        SetDisplaySize();
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, TRUE);
    } else if (!m_backBuffer && IsWindow()) {
        // Nothing shown yet: the buffer is made when first needed.
        m_renderDue = true;
        SetDisplaySize();
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, TRUE);
    } else {
        ReplaceBackBuffer(m_page->CreateBlankBitmap(m_memoryDc));
        SetDisplaySize();
        UpdateScrollBars();
        ::InvalidateRect(Handle(), nullptr, TRUE);
        Refresh(nullptr);
    }
    m_page->AttachCanvas(this);
}

void CBoardCanvas::UpdateScrollBars()
{
    if (!IsWindow())
        return;
    const DWORD current = static_cast<DWORD>(GetWindowLongPtrW(Handle(), GWL_STYLE));
    DWORD style = current & ~(WS_HSCROLL | WS_VSCROLL);
    // The window size needed to show the page whole without bars. AdjustWindowRect doesn't allow
    // for scroll bars, so the loop adds their thickness itself.
    RECT r{0, 0, m_displayWidth, m_displayHeight};
    AdjustWindowRect(&r, style, FALSE);
    // A horizontal bar takes height, which may call for a vertical bar, and
    // the other way round: repeat until nothing changes.
    for (DWORD before = ~style; before != style;) {
        // Styles are only ever added, so the loop ends. Example: a borderless 800 x 600 window, an
        // 810 x 590 page and 17-pixel bars. The width calls for a horizontal bar, the needed
        // height grows to 607, and that calls for a vertical one; the next pass changes nothing.
        before = style;
        if (!(style & WS_HSCROLL) && Width(r) > Width(m_windowRect)) {
            style |= WS_HSCROLL;
            r.bottom += GetSystemMetrics(SM_CXHSCROLL);
        }
        if (!(style & WS_VSCROLL) && Height(r) > Height(m_windowRect)) {
            style |= WS_VSCROLL;
            r.right += GetSystemMetrics(SM_CXVSCROLL);
        }
    }
    // Windows applies a changed frame style only with SWP_FRAMECHANGED; an unchanged style skips
    // the recalculation.
    if (style != current) {
        SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
        ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    if (style & WS_VSCROLL) {
        // The needed height less the page leaves borders and bars, and the window height less
        // those is what shows. In the example above: 600 - 607 + 590 = 583, so the limit is 7. A
        // scroll position beyond it is pulled back.
        const int visible = Height(m_windowRect) - Height(r) + m_displayHeight;
        m_scrollLimitY = std::max(m_displayHeight - visible, 0);
        m_scrollY = std::min(m_scrollY, m_scrollLimitY);
        const SCROLLINFO info{sizeof(info),
                              SIF_RANGE | SIF_PAGE | SIF_POS,
                              0,
                              m_displayHeight,
                              static_cast<UINT>(visible),
                              m_scrollY,
                              0};
        ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
    }
    if (style & WS_HSCROLL) {
        const int visible = Width(m_windowRect) - Width(r) + m_displayWidth;
        m_scrollLimitX = std::max(m_displayWidth - visible, 0);
        m_scrollX = std::min(m_scrollX, m_scrollLimitX);
        const SCROLLINFO info{sizeof(info),
                              SIF_RANGE | SIF_PAGE | SIF_POS,
                              0,
                              m_displayWidth,
                              static_cast<UINT>(visible),
                              m_scrollX,
                              0};
        ::SetScrollInfo(Handle(), SB_HORZ, &info, TRUE);
    }
}

bool CBoardCanvas::ScrollTo(POINT target)
{
    // The lower bound is applied last, so a page smaller than the window ends at 0: display 600 in
    // client 800 gives min(50, -200) = -200, then 0.
    int32_t x = std::max<int32_t>(std::min<int32_t>(target.x, m_displayWidth - Width(m_clientRect)), 0);
    int32_t y = std::max<int32_t>(std::min<int32_t>(target.y, m_displayHeight - Height(m_clientRect)), 0);
    if (m_magnified) {
        // Even positions only; an odd limit is rounded down so that the view
        // never shows a display pixel beyond the page.
        x += (x & 1) ? (x + 1 <= m_displayWidth - Width(m_clientRect) ? 1 : -1) : 0;
        // With a limit of 101, a target of 51 becomes 52, but 101 becomes 100, because 102 would
        // pass the limit.
        y += (y & 1) ? (y + 1 <= m_displayHeight - Height(m_clientRect) ? 1 : -1) : 0;
    }
    if (x == m_scrollX && y == m_scrollY)
        return false;
    // Shifts the pixels already shown and invalidates only the uncovered strip. The scroll fields
    // must change before the UpdateWindow below, because Paint maps that strip through them.
    ScrollWindowEx(Handle(), m_scrollX - x, m_scrollY - y, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    m_scrollX = x;
    m_scrollY = y;
    ::UpdateWindow(Handle());
    return true;
}

// One switch serves both bars, as the left/right codes have the same values as up/down. A line
// step is a tenth of the visible extent and a page step half of it: 80 and 400 for 800 pixels.
LRESULT CBoardCanvas::OnScroll(int bar, WPARAM wParam)
{
    const bool horizontal = bar == SB_HORZ;
    const int extent = horizontal ? Width(m_clientRect) : Height(m_clientRect);
    int pos = horizontal ? m_scrollX : m_scrollY;
    switch (LOWORD(wParam)) {
        case SB_LINEUP:
            pos -= extent / 10;
            break;
        case SB_LINEDOWN:
            pos += extent / 10;
            break;
        case SB_PAGEUP:
            pos -= extent / 2;
            break;
        case SB_PAGEDOWN:
            pos += extent / 2;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb position arrives in 16 bits, so dragging reaches 65535 at most.
            pos = HIWORD(wParam);
            break;
        default:
            break;
    }
    ScrollTo(horizontal ? POINT{pos, m_scrollY} : POINT{m_scrollX, pos});
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = pos;
    ::SetScrollInfo(Handle(), bar, &info, TRUE);
    IBoardEventWriter& recorder = CurrentRecorder();
    // Records the position ScrollTo settled on after its limits, not the one asked for.
    recorder.WriteViewChange(m_scrollX, m_scrollY, GetZoom());
    recorder.FlushEvents();
    return 0;
}

void CBoardCanvas::SetZoom(int factor)
{
    m_magnified = factor > 1;
    if (m_tool)
        m_tool->SetZoom(factor);
    if (m_magnified) {
        if (m_page)
            m_page->SetScroll(m_scrollX, m_scrollY);
        m_scrollX *= factor;
        m_scrollY *= factor;
    }
    // The limits below compare with the display size, so it has to follow the new zoom first.
    if (m_page)
        SetDisplaySize();
    if (!m_magnified) {
        m_scrollX /= 2;
        m_scrollY /= 2;
        // Keeps the halved position inside the page: a scroll of 700 becomes 350, and with display
        // 1000 and client 800 it is cut to 200.
        if (m_displayWidth < Width(m_clientRect) + m_scrollX)
            m_scrollX = m_displayWidth - Width(m_clientRect);
        if (m_displayHeight < Height(m_clientRect) + m_scrollY)
            m_scrollY = m_displayHeight - Height(m_clientRect);
        // A page smaller than the window has nothing to scroll.
        m_scrollX = std::max(m_scrollX, 0);
        m_scrollY = std::max(m_scrollY, 0);
        // The position is already within its limits, so ScrollTo finds nothing to move and this
        // only sets the bars.
        SetScrollPos(m_scrollX, m_scrollY);
    }
    UpdateScrollBars();
    ::InvalidateRect(Handle(), nullptr, TRUE);
    IBoardEventWriter& recorder = CurrentRecorder();
    recorder.WriteViewChange(m_scrollX, m_scrollY, GetZoom());
    recorder.FlushEvents();
}

LRESULT CBoardCanvas::OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (IsIconic(Handle()))
        return 0;
    const int x = std::min<int>(LOWORD(lParam), m_clientRect.right);
    const int y = std::min<int>(HIWORD(lParam), m_clientRect.bottom);
    POINT d = WindowToPage(POINT{x, y});
    // Beyond the page any message turns into a leave, which DispatchMouse passes to the tool as a
    // cancel.
    if (d.x < 0 || d.x >= m_displayWidth || d.y < 0 || d.y >= m_displayHeight)
        msg = WM_MOUSELEAVE;
    int32_t tabletX = 0;
    int32_t tabletY = 0;
    int32_t pressure = 0;
    // Only the pressure comes from the tablet; the position remains that of the mouse message.
    // Without a tablet point the mouse draws at full pressure.
    if (GetTabletPoint(tabletX, tabletY, pressure)) {
        d.x = static_cast<int16_t>(d.x);
        d.y = static_cast<int16_t>(d.y);
    } else {
        pressure = FullPenPressure();
    }
    if (m_magnified) {
        // From display pixels to page pixels, the unit the tools and the recorder receive.
        d.x /= 2;
        d.y /= 2;
    }
    DispatchMouse(msg, static_cast<int32_t>(wParam), BoardPoint{d.x, d.y, pressure});
    return 0;
}

// The low and high words of `position` are x and y; `state` carries pressure in the low word and
// buttons in the high one. Packets are ignored while the canvas is minimised, covered or not the
// active window.
void CBoardCanvas::OnTabletPacket(uint32_t position, uint32_t state)
{
    if (IsIconic(Handle()) || g_boardCovered || GetActiveWindow() != Handle())
        return;
    const int32_t buttons = HIWORD(state);
    if (buttons > static_cast<int32_t>(kTabletButtonMaskMax))
        return;
    UINT msg = WM_MOUSEMOVE;
    // Messages come from comparing button states: 0 to 1 is a press, 1 to 1 a move, 1 to 0 a
    // release.
    if (buttons != m_tabletButtons)
        msg = m_tabletButtons == 0 ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    // Stored before the position checks, so a packet outside the canvas still updates the state
    // the next one is compared with.
    m_tabletButtons = buttons;

    const POINT client{LOWORD(position), HIWORD(position)};
    if (!PtInRect(&m_clientRect, client) || WindowFromPoint(client) != Handle())
        return;
    POINT d = WindowToPage(client);
    if (d.x < 0 || d.x >= m_displayWidth || d.y < 0 || d.y >= m_displayHeight)
        msg = WM_MOUSELEAVE;
    const int32_t pressure = LOWORD(state);
    if (m_magnified) {
        d.x /= 2;
        d.y /= 2;
    }
    DispatchMouse(msg, buttons & 1, BoardPoint{d.x, d.y, pressure});
    DropPendingPointerMessages();
}

void CBoardCanvas::Notify(WPARAM what) const
{
    // SendMessage waits until the receiving window has handled the notification, so its handler
    // runs before the tool sees the event.
    if (m_notifyWindow)
        ::SendMessageW(m_notifyWindow, kCanvasNotifyMessage, what, 0);
}

void CBoardCanvas::DispatchMouse(UINT msg, int32_t keys, const BoardPoint& point)
{
    // The tool draws into the back buffer, so a render still due has to happen first, or it would
    // later replace the new ink's buffer.
    RenderIfDue();
    ToolEventKind kind = ToolEventKind::Move;
    switch (msg) {
        case WM_MOUSEMOVE:
            // TrackMouseEvent reports a single leave and then ends, so it is armed again by the
            // first move after each leave.
            if (!m_tracking) {
                TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, Handle(), HOVER_DEFAULT};
                m_tracking = TrackMouseEvent(&track) != FALSE;
            }
            if (HasCurrentRecorder()) {
                CurrentRecorder().WritePointer(point.x, point.y, PointerVisibility::Shown);
                CurrentRecorder().FlushEvents();
            }
            Notify(kCanvasPointerActive);
            kind = ToolEventKind::Move;
            break;
        case WM_MOUSELEAVE:
            m_tracking = false;
            if (HasCurrentRecorder()) {
                CurrentRecorder().WritePointer(0, 0, PointerVisibility::Hidden);
                CurrentRecorder().FlushEvents();
            }
            kind = ToolEventKind::Cancel;
            break;
        case WM_LBUTTONDOWN:
            // Capture brings the button release here even if the pointer has left the window by
            // then.
            SetCapture(Handle());
            Notify(kCanvasPointerActive);
            kind = ToolEventKind::ButtonDown;
            break;
        case WM_LBUTTONUP:
            ReleaseCapture();
            kind = ToolEventKind::ButtonUp;
            break;
        case WM_RBUTTONDOWN:
            if (m_tool) {
                // Cancels a half-made shape; whatever comes back is dropped.
                RECT ignored{};
                m_drawDc = m_memoryDc;
                m_idle = false;
                m_tool->OnMouse(this, ToolEvent{ToolEventKind::Cancel, point, keys}, ignored);
                FinishDraw();
                m_tool->Reset();
                TakeOffPendingInk();
            }
            Notify(kCanvasRightButton);
            // The right button ends here: the code below is only for move, leave and left button
            // events.
            return;
        case WM_RBUTTONDBLCLK:
            Notify(kCanvasRightButton);
            return;
        default:
            return;
    }
    if (!m_tool)
        return;
    RECT dirty{0, 0, 0, 0};
    // From here until m_idle is set again, GetOrigin answers with page coordinates, matching the
    // buffer the tool draws into.
    m_idle = false;
    m_drawDc = m_memoryDc;
    const RefPtr<IDrawElem> element = m_tool->OnMouse(this, ToolEvent{kind, point, keys}, dirty);
    m_drawDc = nullptr;
    if (m_windowDc)
        SelectClipRgn(m_windowDc, nullptr);
    m_idle = true;
    // An element comes back only when a shape is complete. It joins the page, its area is
    // repainted from the buffer and the recorder gets it; otherwise only the touched area is
    // repainted.
    if (element && m_page) {
        m_page->AddElement(element);
        InvalidatePageRect(dirty);
        CurrentRecorder().WriteElementAdded(element);
    } else {
        InvalidatePageRect(dirty);
    }
    ShowPendingInk();
    CurrentRecorder().FlushEvents();
}

void CBoardCanvas::TakeOffPendingInk()
{
    // The buffer holds no pending ink once ShowPendingInk is done, so repainting from it is enough
    // to remove the ink. An empty rectangle is ignored, which makes repeated calls harmless.
    InvalidatePageRect(m_pendingShown);
    m_pendingShown = RECT{};
}

// Shows unfinished ink without leaving it in the back buffer: save the area's pixels, let the tool
// draw over them, paint the window, put the pixels back. The area shown is remembered for
// TakeOffPendingInk.
void CBoardCanvas::ShowPendingInk()
{
    TakeOffPendingInk();
    if (!m_tool || !m_page || !m_memoryDc)
        return;
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    m_page->GetSize(pageWidth, pageHeight);
    const RECT page{0, 0, pageWidth, pageHeight};
    // The pens draw into the back buffer at page coordinates while not idle.
    m_idle = false;
    RECT area = m_tool->PendingArea(this);
    m_idle = true;
    // Cut to the page, since the buffer has no pixels beyond it to save or restore; no pending ink
    // ends here.
    if (!IntersectRect(&area, &area, &page))
        return;
    const int width = Width(area);
    const int height = Height(area);
    // The copy only grows, each side by itself: after 100 x 20, a need for 40 x 50 makes it 100 x
    // 50. Strokes of similar size then reuse it.
    if (m_pendingCopy.Width() < width || m_pendingCopy.Height() < height) {
        const RECT size{0, 0, std::max(width, m_pendingCopy.Width()),
                        std::max(height, m_pendingCopy.Height())};
        m_pendingCopy.Create(m_memoryDc, &size);
    }
    // Without a saved copy the ink couldn't be removed from the buffer again, so in that case it
    // isn't drawn at all.
    if (!m_pendingCopy.GetDC() ||
        !BitBlt(m_pendingCopy.GetDC(), 0, 0, width, height, m_memoryDc, area.left, area.top, SRCCOPY))
        return;
    m_idle = false;
    m_drawDc = m_memoryDc;
    m_tool->DrawPending(this);
    FinishDraw();
    // Shown now, so that the buffer can have its pixels back at once.
    InvalidatePageRect(area);
    ::UpdateWindow(Handle());
    // Must follow the UpdateWindow above: restored earlier, the buffer would be painted without
    // the ink.
    BitBlt(m_memoryDc, area.left, area.top, width, height, m_pendingCopy.GetDC(), 0, 0, SRCCOPY);
    m_pendingShown = area;
}

void CBoardCanvas::InvalidatePageRect(const RECT& rect)
{
    // A tool that changed nothing leaves its rectangle empty, and then no repaint is asked for.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return;
    RECT area{};
    if (m_magnified) {
        // Page pixels 10 to 15 cover display pixels 20 to 30, so both the corner and the size are
        // doubled.
        const POINT topLeft = PageToWindow(POINT{2 * rect.left, 2 * rect.top});
        area = RECT{topLeft.x, topLeft.y, topLeft.x + 2 * Width(rect), topLeft.y + 2 * Height(rect)};
    } else {
        const POINT topLeft = PageToWindow(POINT{rect.left, rect.top});
        const POINT bottomRight = PageToWindow(POINT{rect.right, rect.bottom});
        area = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    ::InvalidateRect(Handle(), &area, FALSE);
}
