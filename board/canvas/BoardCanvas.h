#pragma once
// The full-screen board: shows the current page from a back buffer of the
// page's size, scrolls a page larger than the window, magnifies two times on
// request and turns mouse and tablet input into tool events. Finished
// elements join the page; pointer, view, element and page-reset events go to
// the recorder. User-interface thread only.
#include <windows.h>

#include <cstdint>

#include "board/canvas/IDrawCanvas.h"
#include "board/canvas/OffscreenDC.h"
#include "board/model/BoardPage.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"
#include "platform/ui/WindowImpl.h"

// Set while something covers the board (the preview bar slid in, the main
// dialog's menu open): tablet packets are then ignored.
extern volatile uint8_t g_boardCovered;

class CBoardCanvas : public tamo::ui::WindowImpl, public IDrawCanvas {
public:
    CBoardCanvas();
    ~CBoardCanvas() override;
    CBoardCanvas(const CBoardCanvas&) = delete;
    CBoardCanvas& operator=(const CBoardCanvas&) = delete;

    // The popup window over the screen, owned by `owner`.
    HWND CreateCanvas(HWND owner, const RECT& rect);

    const char* GetName() const override { return "boardcanvas"; }
    void Show(int nCmdShow) override;
    void Move(int x, int y, int width, int height) override;
    void SetPen(IDrawPen* pen) override;
    void SetPenColor(COLORREF color) override;
    void SetPenWidth(int width) override;
    void SetTool(IDrawTool* tool) override;
    HWND GetHwnd() override { return Handle(); }
    HDC GetDrawDC() override
    {
        if (m_drawDc)
            return m_drawDc;
        RenderIfDue();
        return m_memoryDc;
    }
    HDC GetDrawDC2() override { return m_drawDc ? m_drawDc : m_windowDc; }
    void GetOrigin(POINT& origin) override;
    void Refresh(const RECT* rect) override;
    void NotifyChanged(PageResetReason reason) override;
    RefPtr<BoardPage> GetPage() override { return m_page; }
    void SetBlendColor(COLORREF color) override;

    // Shows another page; an empty page keeps the old pixels. The first
    // page without a snapshot is drawn when its pixels are first needed (a
    // paint, input, a drawing or a reader of the buffer), not here: the
    // program's first window shows before its full-screen buffer is made.
    void SetPage(RefPtr<BoardPage> page);
    // 2 magnifies, 1 returns to normal size.
    void SetZoom(int factor);
    int GetZoom() const { return m_magnified ? 2 : 1; }
    void GetScrollPos(int32_t& x, int32_t& y) const;
    void SetScrollPos(int32_t x, int32_t y);

    void SetNotifyWindow(HWND window) { m_notifyWindow = window; }

    // Display point <-> client point; the page is centred when it is smaller
    // than the client area and scrolled when larger.
    POINT PageToWindow(POINT display) const;
    POINT WindowToPage(POINT client) const;

    // The tablet handler the canvas installs when shown; public so that the
    // program's tablet and the tests feed it the same way.
    void OnTabletPacket(uint32_t position, uint32_t state);

    HBITMAP BackBuffer()
    {
        RenderIfDue();
        return m_backBuffer;
    }

private:
    LRESULT OnCreate();
    void OnDestroy();
    void Paint(HDC dc, const RECT& paint);
    void UpdateScrollBars();
    bool ScrollTo(POINT target);
    LRESULT OnScroll(int bar, WPARAM wParam);
    LRESULT OnMouseMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void DispatchMouse(UINT msg, int32_t keys, const BoardPoint& point);
    void InvalidatePageRect(const RECT& rect);
    void ReplaceBackBuffer(HBITMAP bitmap);
    // A new blank back buffer when the page's size is no longer the
    // buffer's (a picture loaded as its background sets a new size).
    void FitBackBufferToPage();
    void RenderIfDue();
    void KeepSnapshot();
    void Notify(WPARAM what) const;
    void SetDisplaySize();
    void FinishDraw();
    void ShowPendingInk();
    void TakeOffPendingInk();

    RefPtr<BoardPage> m_page;
    HDC m_windowDc = nullptr;
    HWND m_windowDcOwner = nullptr;
    HDC m_memoryDc = nullptr;
    HBITMAP m_backBuffer = nullptr;
    HGDIOBJ m_memoryDcBitmap = nullptr;  // what the memory DC held first
    HDC m_drawDc = nullptr;
    RefPtr<IDrawTool> m_tool;
    RefPtr<IDrawPen> m_pen;
    bool m_tracking = false;
    bool m_magnified = false;
    bool m_idle = true;
    // The page has no back buffer of its own yet: made and drawn on first need.
    bool m_renderDue = false;
    int32_t m_displayWidth = 0;
    int32_t m_displayHeight = 0;
    int32_t m_scrollX = 0;
    int32_t m_scrollY = 0;
    int32_t m_scrollLimitX = 0;
    int32_t m_scrollLimitY = 0;
    RECT m_windowRect{};
    RECT m_clientRect{};
    int32_t m_tabletButtons = 0;
    HWND m_notifyWindow = nullptr;
    HCURSOR m_penCursor = nullptr;
    // The ink a pen holds back until the next event is shown over the page:
    // painted into the back buffer, shown, and the buffer's pixels put back
    // from this copy. The page area the screen still shows it in.
    OffscreenDC m_pendingCopy;
    RECT m_pendingShown{};
};
