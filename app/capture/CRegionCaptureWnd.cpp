/*
 * Runs a two-phase mouse overlay on two memory DCs, one holding the screenshot and one an image of
 * the page. SetPage must fill both before painting shows anything, and Show takes the flag that
 * End sets. Pressing, moving and releasing the left button fixes the cut-out, which is moved to
 * the screenshot DC's top left corner. From then on m_placing steers painting and mouse handling,
 * and the next left press copies the cut-out into the page image and hands that bitmap to the
 * page.
 */
#include "app/capture/CRegionCaptureWnd.h"

#include <windowsx.h>

#include <algorithm>
#include <utility>

#include "platform/ui/AppModule.h"

using tamo::ui::Message;

namespace {

RECT ToRect(const CaptureRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

// Mouse positions are signed: left of or above the primary monitor they are
// negative.
POINT MousePosition(LPARAM lParam)
{
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

RECT Intersection(const RECT& a, const RECT& b)
{
    RECT both = {};
    if (!::IntersectRect(&both, &a, &b))
        return {};
    return both;
}

}  // namespace

CRegionCaptureWnd::CRegionCaptureWnd()
    : WindowImpl({L"TamoScrPartialCapWin", CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                  reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1))})
{
    auto& map = Messages();
    map.OnMessage(WM_CREATE, [this](Message& m) {
        OnCreate();
        m.handled = false;
        return 0;
    });
    // Claims the background is erased, so no brush fill flashes before OnPaint draws, even after
    // an invalidation that asks for erasing.
    map.OnMessage(WM_ERASEBKGND, [](Message&) { return 1; });
    map.OnMessage(WM_TIMER, [](Message&) { return 0; });
    map.OnMessage(WM_DESTROY, [](Message&) { return 0; });
    map.OnMessage(WM_PAINT, [this](Message&) {
        OnPaint();
        return 0;
    });
    map.OnMessage(WM_LBUTTONDOWN, [this](Message& m) {
        OnLeftButtonDown(MousePosition(m.lParam));
        return 0;
    });
    map.OnMessage(WM_MOUSEMOVE, [this](Message& m) {
        OnMouseMove(MousePosition(m.lParam));
        return 0;
    });
    map.OnMessage(WM_LBUTTONUP, [this](Message& m) {
        OnLeftButtonUp(MousePosition(m.lParam));
        return 0;
    });
    map.OnMessage(WM_RBUTTONDOWN, [this](Message&) {
        End(false);
        return 0;
    });
}

CRegionCaptureWnd::~CRegionCaptureWnd()
{
    if (m_hwnd && ::IsWindow(m_hwnd))
        ::DestroyWindow(m_hwnd);
    // GDI does not delete a bitmap that is still selected into a DC, so the old bitmap goes back
    // and the DC is deleted before the bitmap.
    if (m_screenDc) {
        ::SelectObject(m_screenDc, m_screenDcOldBitmap);
        ::DeleteDC(m_screenDc);
    }
    if (m_screenshot)
        ::DeleteObject(m_screenshot);
    m_page = nullptr;
    if (m_pageDc) {
        ::SelectObject(m_pageDc, m_pageDcOldBitmap);
        ::DeleteDC(m_pageDc);
    }
    if (m_pageBitmap)
        ::DeleteObject(m_pageBitmap);
}

void CRegionCaptureWnd::SetPage(BoardPage* page, HBITMAP& screenshot)
{
    m_page = page;
    if (m_screenDc) {
        ::SelectObject(m_screenDc, m_screenDcOldBitmap);
        ::DeleteDC(m_screenDc);
        m_screenDc = nullptr;
    }
    if (m_screenshot)
        ::DeleteObject(m_screenshot);
    // Ownership moves here: the caller's handle becomes null, so only this window deletes the
    // bitmap.
    m_screenshot = std::exchange(screenshot, nullptr);

    HDC display = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    if (m_pageDc) {
        ::SelectObject(m_pageDc, m_pageDcOldBitmap);
        ::DeleteDC(m_pageDc);
        m_pageDc = nullptr;
    }
    if (m_pageBitmap) {
        ::DeleteObject(m_pageBitmap);
        // Without a page no new DC or bitmap is made; the null handles then make OnPaint and the
        // paste do nothing.
        m_pageBitmap = nullptr;
    }
    m_pageWidth = m_pageHeight = 0;
    if (m_page) {
        const BackgroundPicture& picture = m_page->Picture();
        if (picture.IsEmpty()) {
            m_page->GetSize(m_pageWidth, m_pageHeight);
        } else {
            m_pageWidth = picture.GetWidth();
            m_pageHeight = picture.GetHeight();
        }
        m_pageDc = ::CreateCompatibleDC(display);
        // Made compatible with the display because a new memory DC holds a monochrome bitmap. A
        // page without a size still gets one pixel.
        m_pageBitmap = ::CreateCompatibleBitmap(display, std::max(m_pageWidth, 1), std::max(m_pageHeight, 1));
        m_pageDcOldBitmap = ::SelectObject(m_pageDc, m_pageBitmap);
        if (picture.IsEmpty()) {
            const RECT all = {0, 0, m_pageWidth, m_pageHeight};
            HBRUSH brush = ::CreateSolidBrush(m_page->GetBackgroundColor());
            ::FillRect(m_pageDc, &all, brush);
            ::DeleteObject(brush);
        } else {
            picture.Draw(m_pageDc, 0, 0, m_pageWidth, m_pageHeight, 0, 0);
        }
    }

    m_screenshotWidth = m_screenshotHeight = 0;
    BITMAP info = {};
    // Without a readable screenshot the size stays 0 by 0, so every intersection with it is empty
    // and nothing is drawn or cut out.
    if (m_screenshot && ::GetObjectW(m_screenshot, sizeof info, &info)) {
        m_screenshotWidth = info.bmWidth;
        m_screenshotHeight = info.bmHeight;
    }
    m_screenDc = ::CreateCompatibleDC(display);
    m_screenDcOldBitmap = m_screenshot ? ::SelectObject(m_screenDc, m_screenshot) : nullptr;
    ::DeleteDC(display);
}

// The pointer is kept and written by End, so the flag must outlive the overlay's run.
bool CRegionCaptureWnd::Show(bool* endFlag)
{
    if (!endFlag)
        return false;
    m_endFlag = endFlag;
    *m_endFlag = false;
    ::ShowWindow(m_hwnd, SW_SHOW);
    return true;
}

void CRegionCaptureWnd::OnCreate()
{
    SetCursorResource(kSelectingCursorId);
}

// The class cursor makes the change last over later mouse moves, and SetCursor shows it at once. A
// cursor that cannot be loaded leaves the present one.
void CRegionCaptureWnd::SetCursorResource(UINT id)
{
    HINSTANCE module = tamo::ui::Module().FindResourceModule(MAKEINTRESOURCEW(id), RT_GROUP_CURSOR);
    HCURSOR cursor = module ? ::LoadCursorW(module, MAKEINTRESOURCEW(id)) : nullptr;
    if (!cursor)
        return;
    ::SetClassLongPtrW(m_hwnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
    ::SetCursor(cursor);
}

// Worked out afresh from the client area on each call: a client 1920 wide and a page 1000 wide
// give 460, a page 2400 wide gives 0.
POINT CRegionCaptureWnd::Centring() const
{
    RECT client = {};
    ::GetClientRect(m_hwnd, &client);
    return {CentringOffset(client.right - client.left, m_pageWidth),
            CentringOffset(client.bottom - client.top, m_pageHeight)};
}

CaptureRect CRegionCaptureWnd::CutOutAt(POINT at) const
{
    return {at.x, at.y, at.x + m_cutWidth, at.y + m_cutHeight};
}

void CRegionCaptureWnd::OnPaint()
{
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even without a page, because they validate the area; otherwise
    // WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hwnd, &paint);
    if (m_pageDc) {
        if (m_placing)
            PaintPlacing(dc, paint.rcPaint);
        else
            PaintSelecting(dc, paint.rcPaint);
    }
    ::EndPaint(m_hwnd, &paint);
}

void CRegionCaptureWnd::PaintSelecting(HDC dc, const RECT& area)
{
    // Copying the screenshot first also wipes the previous frame from the area, so the frame below
    // is always drawn onto clean pixels.
    const RECT shot = Intersection(area, {0, 0, m_screenshotWidth, m_screenshotHeight});
    if (!::IsRectEmpty(&shot))
        ::BitBlt(dc, shot.left, shot.top, shot.right - shot.left, shot.bottom - shot.top, m_screenDc,
                 shot.left, shot.top, SRCCOPY);
    if (!m_selecting)
        return;
    const CaptureRect drag = NormalizedRect(m_start.x, m_start.y, m_current.x, m_current.y);
    HPEN pen = ::CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = ::SelectObject(dc, pen);
    HGDIOBJ oldBrush = ::SelectObject(dc, ::GetStockObject(NULL_BRUSH));
    // XOR with the black dots changes nothing; the gaps are filled with the DC's default white
    // background and invert what lies under them, so the frame shows on dark and light pixels.
    const int oldMix = ::SetROP2(dc, R2_XORPEN);
    ::Rectangle(dc, drag.left, drag.top, drag.right, drag.bottom);
    ::SetROP2(dc, oldMix);
    ::SelectObject(dc, oldBrush);
    ::SelectObject(dc, oldPen);
    ::DeleteObject(pen);
}

void CRegionCaptureWnd::PaintPlacing(HDC dc, const RECT& area)
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0)
        return;
    // The page and cut-out are put together off screen and copied in one go, so the moving cut-out
    // does not flicker.
    HDC buffer = ::CreateCompatibleDC(dc);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBitmap = ::SelectObject(buffer, bitmap);
    // Buffer coordinates are window coordinates less the area's corner.
    ::SetViewportOrgEx(buffer, -area.left, -area.top, nullptr);
    ::FillRect(buffer, &area, ::GetSysColorBrush(COLOR_WINDOW));

    const POINT centring = Centring();
    // With centring 0 and a scroll of 150 the page starts at -150, and window column 0 shows page
    // column 150.
    const RECT pageInWindow = {centring.x - m_scrollX, centring.y - m_scrollY,
                               centring.x - m_scrollX + m_pageWidth, centring.y - m_scrollY + m_pageHeight};
    const RECT page = Intersection(area, pageInWindow);
    if (!::IsRectEmpty(&page))
        ::BitBlt(buffer, page.left, page.top, page.right - page.left, page.bottom - page.top, m_pageDc,
                 PagePosition(m_scrollX, page.left, centring.x),
                 PagePosition(m_scrollY, page.top, centring.y), SRCCOPY);
    // Drawn after the page so that it lies on top. The source offset skips what the area clips
    // off: a paste at 100 with the area starting at 120 reads from column 20.
    if (m_cutWidth > 0 && m_cutHeight > 0) {
        const RECT cut = Intersection(area, ToRect(CutOutAt(m_paste)));
        if (!::IsRectEmpty(&cut))
            ::BitBlt(buffer, cut.left, cut.top, cut.right - cut.left, cut.bottom - cut.top, m_screenDc,
                     cut.left - m_paste.x, cut.top - m_paste.y, SRCCOPY);
    }
    ::SetViewportOrgEx(buffer, 0, 0, nullptr);
    ::BitBlt(dc, area.left, area.top, width, height, buffer, 0, 0, SRCCOPY);
    ::SelectObject(buffer, oldBitmap);
    ::DeleteObject(bitmap);
    ::DeleteDC(buffer);
}

void CRegionCaptureWnd::OnLeftButtonDown(POINT at)
{
    if (m_placing) {
        // The click lands where the mouse is, whatever moves came before it.
        m_paste = at;
        if (m_pageDc && m_pageBitmap && m_page) {
            const POINT centring = Centring();
            // The same mapping as in PaintPlacing, so the cut-out lands where it was shown. BitBlt
            // drops whatever hangs over the page bitmap's edges.
            if (m_cutWidth > 0 && m_cutHeight > 0)
                ::BitBlt(m_pageDc, PagePosition(m_scrollX, m_paste.x, centring.x),
                         PagePosition(m_scrollY, m_paste.y, centring.y), m_cutWidth, m_cutHeight, m_screenDc,
                         0, 0, SRCCOPY);
            // The page reads the bitmap, which must not be selected into a DC then.
            ::SelectObject(m_pageDc, m_pageDcOldBitmap);
            // An exception is kept for Failure instead of leaving the message handler, and
            // m_changed is then not set.
            try {
                m_page->SetBackgroundBitmap(m_pageBitmap);
                m_changed = true;
            } catch (...) {
                m_failure = std::current_exception();
            }
            // Selected again whether or not the page threw, since painting and the destructor
            // expect the bitmap in the DC.
            m_pageDcOldBitmap = ::SelectObject(m_pageDc, m_pageBitmap);
        }
        End(m_changed);
        return;
    }
    if (m_selecting)
        return;
    m_start = m_current = at;
    m_selecting = true;
}

void CRegionCaptureWnd::OnMouseMove(POINT at)
{
    if (m_placing) {
        // Covers the old and new places, so it must come before m_paste changes. A 40 by 30
        // cut-out moving from (100, 50) to (110, 60) invalidates {100, 50, 150, 90}.
        const RECT both = ToRect(UnionRect(CutOutAt(m_paste), CutOutAt(at)));
        ::InvalidateRect(m_hwnd, &both, FALSE);
        m_paste = m_current = at;
        return;
    }
    if (!m_selecting)
        return;
    const CaptureRect before = NormalizedRect(m_start.x, m_start.y, m_current.x, m_current.y);
    const CaptureRect after = NormalizedRect(m_start.x, m_start.y, at.x, at.y);
    // The frame is one pixel wide on the rectangle's last row and column too.
    CaptureRect both = UnionRect(before, after);
    both.right += 1;
    both.bottom += 1;
    const RECT dirty = ToRect(both);
    ::InvalidateRect(m_hwnd, &dirty, FALSE);
    m_current = at;
}

void CRegionCaptureWnd::OnLeftButtonUp(POINT at)
{
    // Ignores a release with no press before it, and any release once placing has begun.
    if (!m_selecting || m_placing)
        return;
    // Only what the screenshot holds can be cut out.
    const RECT dragged = ToRect(NormalizedRect(m_start.x, m_start.y, at.x, at.y));
    // A drag from (50, 40) to (-20, 10) is clipped to {0, 10, 50, 40}, a cut-out of 50 by 30.
    const RECT cut = Intersection(dragged, {0, 0, m_screenshotWidth, m_screenshotHeight});
    m_cutWidth = cut.right - cut.left;
    m_cutHeight = cut.bottom - cut.top;
    // Overwrites the screenshot's corner, which is no longer shown once placing begins. Painting
    // and pasting can then read the cut-out from (0, 0).
    if (m_cutWidth > 0 && m_cutHeight > 0)
        ::BitBlt(m_screenDc, 0, 0, m_cutWidth, m_cutHeight, m_screenDc, cut.left, cut.top, SRCCOPY);
    // m_selecting stays set, which is why the handlers test m_placing first.
    m_placing = true;
    m_start = m_current = m_paste = at;
    SetCursorResource(kPlacingCursorId);
    ::InvalidateRect(m_hwnd, nullptr, TRUE);
}

// Only records the result and raises the flag; the window stays until its owner destroys it.
void CRegionCaptureWnd::End(bool changed)
{
    m_changed = changed;
    if (m_endFlag)
        *m_endFlag = true;
}
