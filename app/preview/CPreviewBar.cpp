/*
 * Shows a document's pages as a strip of previews at the board's left edge, registered with the
 * shell as an application desktop toolbar. The constructor binds window messages to methods;
 * pointer moves, toggles and a timer slide the bar in and out when it hides itself. Document
 * callbacks rebuild, insert or mark items, after which content size, layout and scroll bars are
 * brought up to date. Clicks go out through the page callback, while menu commands change the
 * document directly and tell the notify window.
 */
#include "app/preview/CPreviewBar.h"

#include <algorithm>

#include "uikit/resource/ResourceIds.h"
#include "board/canvas/BoardCanvas.h"
#include "platform/ui/AppModule.h"
#include "platform/ui/DesktopToolbarRecord.h"

using tamo::ui::Message;

namespace {

int Width(const RECT& rect)
{
    return rect.right - rect.left;
}
int Height(const RECT& rect)
{
    return rect.bottom - rect.top;
}

constexpr DWORD kBarStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_DLGFRAME | WS_THICKFRAME;
constexpr DWORD kBarExStyle = WS_EX_TOOLWINDOW | WS_EX_CLIENTEDGE;

// The bar's entry in the record of the program's desktop toolbars.
const tamo::ui::DesktopToolbarRecord kPreviewBarRecord(L"Preview bar");

}  // namespace

CPreviewBar::CPreviewBar()
    : WindowImpl(tamo::ui::WindowClass(L"TamoPreviewBar", CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS,
                                       reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1))),
      m_screenWidth(GetSystemMetrics(SM_CXSCREEN)),
      m_screenHeight(GetSystemMetrics(SM_CYSCREEN))
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message&) {
        RegisterAppBar();
        return 1;
    });
    map.OnMessage(WM_DESTROY, [this](Message&) {
        UnregisterAppBar();
        return 0;
    });
    map.OnMessage(WM_ACTIVATE, [this](Message& m) {
        // Losing activation hides the bar at once instead of leaving it to the timer.
        if (LOWORD(m.wParam) == WA_INACTIVE && m_autoHide) {
            SlideOut();
            StopTimer(kHideTimerId);
        }
        // The shell expects a registered bar to report activation, and likewise position changes
        // further down, so that it can keep the bars in order.
        if (m_registered) {
            APPBARDATA data = AppBarData();
            SHAppBarMessage(ABM_ACTIVATE, &data);
        }
        return 0;
    });
    map.OnMessage(WM_PAINT, [this](Message&) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(Handle(), &paint);
        Paint(dc, paint.rcPaint);
        EndPaint(Handle(), &paint);
        return 0;
    });
    map.OnMessage(WM_CLOSE, [this](Message&) {
        ::DestroyWindow(Handle());
        return 0;
    });
    // Sizes are taken in WM_WINDOWPOSCHANGED instead of WM_SIZE. Erasing is suppressed because
    // Paint fills its whole area from a memory bitmap, and a separate erase would flicker.
    for (UINT quiet : {WM_SIZE, WM_ERASEBKGND, WM_SHOWWINDOW})
        map.OnMessage(quiet, [](Message&) { return 0; });
    map.OnMessage(WM_WINDOWPOSCHANGED, [this](Message& m) {
        (void)m;
        LRESULT result = 0;
        if (m_registered) {
            APPBARDATA data = AppBarData();
            SHAppBarMessage(ABM_WINDOWPOSCHANGED, &data);
            result = DefaultProcessing();
        }
        OnWindowPosChanged();
        return result;
    });
    map.OnMessage(WM_NCMOUSEMOVE, [this](Message&) {
        OnNcMouseMove();
        return 0;
    });
    for (UINT id : {ID_PREVIEW_MOVE_UP, ID_PREVIEW_MOVE_DOWN, ID_PREVIEW_REMOVE})
        map.OnCommand(id, [this](WORD, WORD command, HWND) { OnMenuCommand(command); });
    map.OnMessage(WM_TIMER, [this](Message& m) {
        if (m.wParam == kHideTimerId)
            OnHideTimer();
        return 0;
    });
    map.OnMessage(WM_HSCROLL, [this](Message& m) {
        OnScroll(SB_HORZ, m.wParam);
        return 0;
    });
    map.OnMessage(WM_VSCROLL, [this](Message& m) {
        OnScroll(SB_VERT, m.wParam);
        return 0;
    });
    map.OnMessage(WM_LBUTTONDOWN, [this](Message& m) {
        OnLeftButtonDown(m.lParam);
        return 0;
    });
    map.OnMessage(WM_RBUTTONUP, [this](Message& m) {
        OnRightButtonUp(m.lParam);
        return 0;
    });
    map.OnMessage(WM_SIZING, [this](Message& m) {
        OnSizing(m.wParam, reinterpret_cast<RECT*>(m.lParam));
        return 1;
    });
    map.OnMessage(kPreviewSlideMessage, [this](Message& m) {
        if (m.wParam)
            SlideOut();
        else
            SlideIn();
        return 0;
    });
    map.OnMessage(kPreviewToggleMessage, [this](Message&) {
        Toggle();
        return 0;
    });
    map.OnMessage(kPreviewAppBarMessage, [this](Message& m) {
        OnAppBarNotify(m.wParam, m.lParam);
        return 0;
    });
}

// The callbacks given to the document capture this object, so they are withdrawn here. The
// document must therefore still exist, or have been detached with SetDocument(nullptr) before.
CPreviewBar::~CPreviewBar()
{
    m_items.clear();
    m_pageSelected = nullptr;
    SetDocument(nullptr);
}

HWND CPreviewBar::Create(HWND board)
{
    // The bar starts just left of the board's client area and without WS_VISIBLE, the same place
    // and state that SlideOut leaves it in.
    const RECT rect{-kBarWidthPixels, 0, 0, m_screenHeight - kBottomGapPixels};
    HWND bar = WindowImpl::Create(board, rect, L"", kBarStyle, kBarExStyle);
    // Creation moves no window, so the first sizes are taken here.
    if (bar) {
        ::GetWindowRect(bar, &m_windowRect);
        ::GetClientRect(bar, &m_clientRect);
        UpdateContentSize();
        Layout();
        UpdateScrollBars();
    }
    return bar;
}

APPBARDATA CPreviewBar::AppBarData() const
{
    // A fresh record for each shell message, so that an lParam or rectangle set for one call does
    // not carry over into the next.
    APPBARDATA data{};
    data.cbSize = sizeof data;
    data.hWnd = Handle();
    data.uCallbackMessage = kPreviewAppBarMessage;
    data.uEdge = ABE_LEFT;
    return data;
}

void CPreviewBar::RegisterAppBar()
{
    APPBARDATA data = AppBarData();
    // If the shell refuses the bar, m_registered is left unset and UnregisterAppBar has nothing to
    // undo.
    if (!SHAppBarMessage(ABM_NEW, &data))
        return;
    kPreviewBarRecord.Registered(Handle());
    m_registered = true;
    RECT window;
    ::GetWindowRect(Handle(), &window);
    const int width = Width(window);
    data = AppBarData();
    data.lParam = TRUE;
    // The shell grants an edge to one auto-hide bar at a time. When it refuses, the code below
    // docks the bar and reserves desktop space for it.
    if (SHAppBarMessage(ABM_SETAUTOHIDEBAR, &data))
        return;
    m_autoHide = false;
    data = AppBarData();
    data.rc = RECT{0, 0, m_screenWidth, m_screenHeight};
    SHAppBarMessage(ABM_QUERYPOS, &data);
    // The query may move the rectangle clear of other bars, so the right side is worked out again
    // from the left: left 60 and width 200 give 260.
    data.rc.right = data.rc.left + width;
    SHAppBarMessage(ABM_SETPOS, &data);
    ::MoveWindow(Handle(), data.rc.left, data.rc.top, width, Height(data.rc), TRUE);
}

void CPreviewBar::UnregisterAppBar()
{
    if (!m_registered)
        return;
    // The auto-hide claim on the edge is given up first, while the shell still knows this window
    // as a bar.
    APPBARDATA data = AppBarData();
    data.lParam = FALSE;
    SHAppBarMessage(ABM_SETAUTOHIDEBAR, &data);
    data = AppBarData();
    SHAppBarMessage(ABM_REMOVE, &data);
    kPreviewBarRecord.Removed();
    m_registered = false;
}

// Follows the taskbar's always-on-top state: to the top of the window order when it is set, to the
// bottom when not, without activating the bar.
void CPreviewBar::RaiseOrLower()
{
    APPBARDATA data = AppBarData();
    const bool onTop = (SHAppBarMessage(ABM_GETSTATE, &data) & ABS_ALWAYSONTOP) != 0;
    ::SetWindowPos(Handle(), onTop ? HWND_TOP : HWND_BOTTOM, 0, 0, 0, 0,
                   SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CPreviewBar::OnAppBarNotify(WPARAM notification, LPARAM lParam)
{
    switch (notification) {
        case ABN_STATECHANGE:
            RaiseOrLower();
            break;
        case ABN_POSCHANGED:
            SetAppBarPos();
            break;
        case ABN_FULLSCREENAPP:
            // A nonzero lParam means a full-screen program has opened, zero that the last one has
            // closed. On closing, the bar is raised if the taskbar is on top and otherwise keeps
            // its place.
            if (lParam) {
                RaiseOrLower();
            } else {
                APPBARDATA data = AppBarData();
                if (SHAppBarMessage(ABM_GETSTATE, &data) & ABS_ALWAYSONTOP)
                    ::SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
            }
            break;
        default:
            break;
    }
}

void CPreviewBar::SetAppBarPos()
{
    RECT window;
    ::GetWindowRect(Handle(), &window);
    const int width = Width(window);
    APPBARDATA data = AppBarData();
    data.rc = RECT{0, 0, width, m_screenHeight};
    SHAppBarMessage(ABM_QUERYPOS, &data);
    data.rc.right = data.rc.left + width;
    // A bar that hides itself reserves no desktop space, so it asks for a position without
    // claiming it.
    if (!m_autoHide)
        SHAppBarMessage(ABM_SETPOS, &data);
    // A docked or open bar stands at the left edge; a hidden one lies a full width outside it, so
    // left 0 and width 200 give -200.
    const int x = !m_autoHide || m_slidIn ? data.rc.left : data.rc.left - width;
    ::MoveWindow(Handle(), x, data.rc.top, width, Height(data.rc), TRUE);
}

void CPreviewBar::MoveTo(int x, UINT showOrHide)
{
    // Shown above whatever else lies in the board's window.
    const UINT order = showOrHide == SWP_SHOWWINDOW ? 0 : SWP_NOZORDER;
    ::SetWindowPos(Handle(), HWND_TOP, x, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | order | showOrHide);
}

void CPreviewBar::SlideIn()
{
    // Set before the early return, so a repeated call still marks the board as covered.
    g_boardCovered = 1;
    if (m_slidIn)
        return;
    for (auto& item : m_items)
        item->InvalidateIfStale();
    // Changed before the move, because the move can bring a position notice from the shell and
    // SetAppBarPos reads this flag to choose the place.
    m_slidIn = true;
    MoveTo(0, SWP_SHOWWINDOW);
}

void CPreviewBar::SlideOut()
{
    g_boardCovered = 0;
    m_slidIn = false;
    RECT window;
    ::GetWindowRect(Handle(), &window);
    // Hidden as well as moved off the board: nothing of it shows at the edge.
    MoveTo(-Width(window), SWP_HIDEWINDOW);
}

void CPreviewBar::Toggle()
{
    if (m_slidIn) {
        SlideOut();
        return;
    }
    SlideIn();
    // The pointer may be nowhere near a bar opened this way, so the hide timer is started here and
    // not left to a pointer move.
    StartTimer(kHideTimerId, kToggleHideMs, [this] { OnHideTimer(); });
}

void CPreviewBar::OnNcMouseMove()
{
    if (!m_autoHide)
        return;
    if (!m_slidIn) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // A pointer in the rightmost tenth of the screen does not open the bar: at 1920 wide, the
        // limit is 1920 - 192 = 1728.
        if (cursor.x < m_screenWidth - m_screenWidth / 10)
            SlideIn();
    }
    // Each move restarts the countdown, so the first check comes a full interval after the last
    // movement.
    StopTimer(kHideTimerId);
    StartTimer(kHideTimerId, kPointerCheckMs, [this] { OnHideTimer(); });
}

void CPreviewBar::OnBoardPointerMove(WPARAM keys, LPARAM clientPoint)
{
    // A stroke drawn onto the edge does not open the bar.
    if (m_slidIn || (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != 0)
        return;
    // The coordinate is signed: with the mouse captured, a point 5 pixels left of the client area
    // arrives as 65531 unless it is read as a short.
    if (static_cast<short>(LOWORD(clientPoint)) < kHoverEdgePixels)
        OnNcMouseMove();
}

// Hides the bar once the pointer has left it. While the bar is active or the pointer is over it,
// the early returns leave the timer running, so the next tick looks again.
void CPreviewBar::OnHideTimer()
{
    if (!m_autoHide)
        return;
    if (::GetActiveWindow() == Handle())
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    RECT window;
    ::GetWindowRect(Handle(), &window);
    if (PtInRect(&window, cursor))
        return;
    StopTimer(kHideTimerId);
    SlideOut();
}

void CPreviewBar::OnWindowPosChanged()
{
    RECT window;
    ::GetWindowRect(Handle(), &window);
    // Changes of order or visibility alone need no new layout. This test also ends the recursion
    // when UpdateScrollBars calls SetWindowPos for a new frame, which sends the same message again
    // with an unchanged rectangle; m_windowRect must therefore be stored before the updates below.
    if (EqualRect(&window, &m_windowRect))
        return;
    m_windowRect = window;
    ::GetClientRect(Handle(), &m_clientRect);
    UpdateContentSize();
    Layout();
    UpdateScrollBars();
}

void CPreviewBar::OnSizing(WPARAM edge, RECT* sizing)
{
    // The bar can be widened from the right side only. For the other edges and corners, the left,
    // top and bottom are put back to where the window has them now.
    if (edge == WMSZ_RIGHT || !sizing)
        return;
    RECT window;
    ::GetWindowRect(Handle(), &window);
    sizing->left = window.left;
    sizing->top = window.top;
    sizing->bottom = window.bottom;
}

void CPreviewBar::SetDocument(BoardDocument* document)
{
    // The old document must stop calling into this bar before the pointer to it is replaced.
    if (m_document) {
        m_document->SetPageListCallback(nullptr);
        m_document->SetCurrentPageCallback(nullptr);
    }
    m_document = document;
    if (!m_document)
        return;
    m_document->SetPageListCallback(
        [this](PageListChange change, int32_t index) { OnPageListChanged(change, index); });
    m_document->SetCurrentPageCallback([this](int32_t index) { SelectItem(index); });
    Rebuild();
    SelectItem(0);
}

// An index that matches no item, such as -1, clears the mark from the whole strip.
void CPreviewBar::SelectItem(int32_t index)
{
    for (size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->SetSelected(static_cast<int32_t>(i) == index);
    if (Handle())
        ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CPreviewBar::Reload()
{
    Rebuild();
    SelectItem(m_document ? m_document->GetCurrentIndex() : 0);
}

void CPreviewBar::OnPageListChanged(PageListChange change, int32_t index)
{
    switch (change) {
        case PageListChange::Replaced:
            Reload();
            break;
        case PageListChange::Inserted:
            InsertItem(index);
            break;
        default:
            // Other changes get new items without a mark; it returns with the next SelectItem
            // call.
            Rebuild();
            break;
    }
}

// Drops the items and makes a new one for each page, which also loses their selected state;
// callers that need a mark must call SelectItem afterwards.
void CPreviewBar::Rebuild()
{
    m_items.clear();
    if (m_document) {
        for (int32_t i = 0; i < m_document->GetPageCount(); ++i) {
            auto item = std::make_unique<CPreviewItemWnd>(Handle());
            item->SetPage(m_document->GetPage(i));
            m_items.push_back(std::move(item));
        }
    }
    // The order counts: the content size depends on the number of items, and the scroll bars
    // depend on the content size. UpdateScrollBars lays out again if the bars it adds or removes
    // change the client area.
    UpdateContentSize();
    Layout();
    UpdateScrollBars();
    if (Handle())
        ::InvalidateRect(Handle(), nullptr, TRUE);
}

void CPreviewBar::InsertItem(int32_t index)
{
    // An index equal to the item count appends: with three items, 3 is accepted and 4 is not. The
    // document must already hold the new page, as it is fetched by this index.
    if (!m_document || index < 0 || index > static_cast<int32_t>(m_items.size()))
        return;
    auto item = std::make_unique<CPreviewItemWnd>(Handle());
    item->SetPage(m_document->GetPage(index));
    m_items.insert(m_items.begin() + index, std::move(item));
    UpdateContentSize();
    Layout();
    UpdateScrollBars();
    if (Handle())
        ::InvalidateRect(Handle(), nullptr, TRUE);
}

void CPreviewBar::UpdateContentSize()
{
    m_content = PreviewLayout::ContentSize(ClientWidth(), static_cast<int32_t>(m_items.size()));
}

void CPreviewBar::Layout()
{
    for (size_t i = 0; i < m_items.size(); ++i) {
        const PreviewItemRect r = PreviewLayout::ItemRect(ClientWidth(), static_cast<int32_t>(i), m_scroll);
        m_items[i]->SetRect(r.x, r.y, r.width, r.height);
    }
}

void CPreviewBar::UpdateScrollBars()
{
    if (!Handle())
        return;
    const DWORD current = static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(::GetWindowLongPtrW(Handle(), GWL_EXSTYLE));
    // Starts as if there were no bars, so a bar that is no longer needed goes away.
    DWORD style = current & ~(WS_HSCROLL | WS_VSCROLL);
    // Becomes the outer window size that would show the whole content, frame included, for
    // comparison with the real window.
    RECT r{0, 0, m_content.width, m_content.height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // A horizontal bar takes height, which may call for a vertical bar, and
    // the other way round: repeat until nothing changes.
    for (DWORD before = ~style; before != style;) {
        before = style;
        // For a window of 200 x 600 and a need of 190 x 700, the first pass adds the vertical bar.
        // With 17 pixels for it the need becomes 207 wide, so the second pass adds the horizontal
        // bar, and the third changes nothing.
        if (!(style & WS_HSCROLL) && Width(r) > Width(m_windowRect)) {
            style |= WS_HSCROLL;
            r.bottom += GetSystemMetrics(SM_CXHSCROLL);
        }
        if (!(style & WS_VSCROLL) && Height(r) > Height(m_windowRect)) {
            style |= WS_VSCROLL;
            r.right += GetSystemMetrics(SM_CXVSCROLL);
        }
    }
    // Windows caches the frame, so a changed style takes effect only after a SetWindowPos with
    // SWP_FRAMECHANGED.
    if (style != current) {
        ::SetWindowLongPtrW(Handle(), GWL_STYLE, static_cast<LONG_PTR>(style));
        ::SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
        ::InvalidateRect(Handle(), nullptr, TRUE);
    }
    // One axis: its limit, its position kept within it, and its bar.
    const auto updateAxis = [this](int bar, bool shown, int content, int visible, int32_t& scroll,
                                   int32_t& limit) {
        // Without a bar the content fits on this axis, so the position returns to 0.
        if (!shown) {
            scroll = 0;
            return;
        }
        // Content 1000 with 600 visible gives a limit of 400, and a position of 450 left from a
        // larger content is pulled back to it.
        limit = std::max(content - visible, 0);
        scroll = std::min(scroll, limit);
        const SCROLLINFO info{sizeof(info),
                              SIF_RANGE | SIF_PAGE | SIF_POS,
                              0,
                              content,
                              static_cast<UINT>(std::max(visible, 0)),
                              static_cast<int>(scroll),
                              0};
        ::SetScrollInfo(Handle(), bar, &info, TRUE);
    };
    // The visible part is the window less what frame and bars add to the content: window 600,
    // content 700 and a need of 720 leave 600 - 720 + 700 = 580.
    updateAxis(SB_VERT, (style & WS_VSCROLL) != 0, m_content.height,
               Height(m_windowRect) - Height(r) + m_content.height, m_scroll.y, m_scrollLimit.y);
    updateAxis(SB_HORZ, (style & WS_HSCROLL) != 0, m_content.width,
               Width(m_windowRect) - Width(r) + m_content.width, m_scroll.x, m_scrollLimit.x);
    // New or removed bars change the client width, on which the item rectangles depend.
    if (style != current) {
        ::GetClientRect(Handle(), &m_clientRect);
        Layout();
    }
}

// Answers false when the clamped position is the current one, in which case nothing moves.
// Otherwise the picture shifts against the scroll: going from 100 to 130 moves it by -30.
bool CPreviewBar::ScrollTo(PreviewScroll wanted)
{
    const PreviewScroll next = PreviewLayout::ClampScroll(wanted, m_content, ClientWidth(), ClientHeight());
    if (next.x == m_scroll.x && next.y == m_scroll.y)
        return false;
    ::ScrollWindowEx(Handle(), m_scroll.x - next.x, m_scroll.y - next.y, nullptr, nullptr, nullptr, nullptr,
                     SW_INVALIDATE);
    // The position and item rectangles must be updated before UpdateWindow, which paints the
    // uncovered strip at once from them.
    m_scroll = next;
    Layout();
    ::UpdateWindow(Handle());
    return true;
}

void CPreviewBar::OnScroll(int bar, WPARAM wParam)
{
    PreviewScroll wanted = m_scroll;
    // The reference picks the axis to step; the other one keeps its position.
    int32_t& axis = bar == SB_VERT ? wanted.y : wanted.x;
    axis = PreviewLayout::ScrollStep(axis, LOWORD(wParam), HIWORD(wParam));
    ScrollTo(wanted);
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    // The position is written back even if nothing moved, so the thumb shows where the clamped
    // scroll really ended.
    info.nPos = bar == SB_VERT ? m_scroll.y : m_scroll.x;
    ::SetScrollInfo(Handle(), bar, &info, TRUE);
}

void CPreviewBar::Paint(HDC dc, const RECT& area)
{
    if (IsRectEmpty(&area))
        return;
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, Width(area), Height(area));
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // The bitmap is only as large as the area, yet items draw in client coordinates. Moving the
    // origin makes both fit: with area.left at 40, x = 40 lands in column 0. For the same reason,
    // the final copy reads from area.left and area.top.
    SetWindowOrgEx(memory, area.left, area.top, nullptr);
    SetBkColor(memory, RGB(0, 0, 0));
    // With no text, ETO_OPAQUE simply fills the rectangle with the background colour.
    ExtTextOutW(memory, 0, 0, ETO_OPAQUE, &area, nullptr, 0, nullptr);
    for (auto& item : m_items)
        item->Draw(memory, &area);
    BitBlt(dc, area.left, area.top, Width(area), Height(area), memory, area.left, area.top, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the previous one goes
    // back first.
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

// Finds the first item under a client point, or -1 between items. Coordinates are read as signed,
// as in OnBoardPointerMove.
int32_t CPreviewBar::ItemAt(LPARAM lParam) const
{
    const POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->HitTest(point))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void CPreviewBar::OnLeftButtonDown(LPARAM lParam)
{
    const int32_t index = ItemAt(lParam);
    if (index >= 0 && m_pageSelected)
        m_pageSelected(index);
    ::InvalidateRect(Handle(), nullptr, FALSE);
}

void CPreviewBar::OnRightButtonUp(LPARAM lParam)
{
    const int32_t index = ItemAt(lParam);
    if (index < 0 || !m_pageSelected)
        return;
    // The choice arrives as a separate WM_COMMAND that carries no page, so the index is kept for
    // OnMenuCommand.
    m_menuIndex = index;
    HMENU menu = tamo::ui::Module().LoadMenu(IDM_PREVIEW_MENU);
    if (!menu)
        return;
    POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    ::ClientToScreen(Handle(), &point);
    ::TrackPopupMenu(GetSubMenu(menu, 0), TPM_LEFTBUTTON, point.x, point.y, 0, Handle(), nullptr);
    // Destroying the loaded menu destroys the submenu shown from it as well.
    DestroyMenu(menu);
}

void CPreviewBar::OnMenuCommand(UINT id)
{
    if (!m_document)
        return;
    // The index of a page that the menu was opened for may be gone by now.
    if (m_menuIndex < 0 || m_menuIndex >= m_document->GetPageCount())
        return;
    switch (id) {
        case ID_PREVIEW_MOVE_UP:
            if (m_menuIndex <= 0)
                return;
            // MovePageUp takes no index and works on the current page, so the page the menu was
            // opened for is selected first.
            m_document->SelectPage(m_menuIndex);
            m_document->MovePageUp();
            ::SendMessageW(m_notifyWindow, WM_COMMAND, IDC_PAGES_CHANGED, 0);
            ::InvalidateRect(Handle(), nullptr, FALSE);
            break;
        case ID_PREVIEW_MOVE_DOWN:
            m_document->SelectPage(m_menuIndex);
            m_document->MovePageDown();
            ::SendMessageW(m_notifyWindow, WM_COMMAND, IDC_PAGES_CHANGED, 0);
            break;
        case ID_PREVIEW_REMOVE: {
            // Remembered because selecting the page to delete changes the current one.
            int32_t current = m_document->GetCurrentIndex();
            m_document->SelectPage(m_menuIndex);
            m_document->DeleteCurrentPage();
            // Keeps the index within the shorter list: with five pages and the last one current
            // (4), a removal leaves four, and 4 becomes 3.
            if (current >= m_document->GetPageCount())
                current = m_document->GetPageCount() - 1;
            m_document->SelectPage(current);
            ::SendMessageW(m_notifyWindow, WM_COMMAND, IDC_PAGES_CHANGED, 0);
            Rebuild();
            // Rebuild has made new, unmarked items, so the mark is set after it.
            SelectItem(current);
            break;
        }
        default:
            break;
    }
}
