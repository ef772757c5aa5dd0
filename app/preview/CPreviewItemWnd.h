#pragma once
// One thumbnail of the preview bar. It has no window of its own: it draws
// into the bar's window and keeps the rendered thumbnail until its page
// reports a change. While a thumbnail is made the page draws itself on this
// object, which is why it is a canvas. User-interface thread only.
#include <windows.h>

#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardPage.h"
#include "platform/image/Image.h"

class CPreviewItemWnd : public IDrawCanvas {
public:
    explicit CPreviewItemWnd(HWND barWindow);
    // Leaves the page's callbacks empty.
    ~CPreviewItemWnd() override;

    CPreviewItemWnd(const CPreviewItemWnd&) = delete;
    CPreviewItemWnd& operator=(const CPreviewItemWnd&) = delete;

    const char* GetName() const override { return "previewitemwndcanvas"; }
    void Show(int) override {}
    void Move(int, int, int, int) override {}
    void SetPen(IDrawPen*) override {}
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool*) override {}
    HWND GetHwnd() override { return m_barWindow; }
    HDC GetDrawDC() override { return m_drawDc; }
    HDC GetDrawDC2() override { return m_drawDc; }
    void GetOrigin(POINT& origin) override { origin = POINT{0, 0}; }
    void Refresh(const RECT*) override {}
    RefPtr<BoardPage> GetPage() override { return {}; }

    // Follows the page's changes and size from now on.
    void SetPage(RefPtr<BoardPage> page);
    void OnPageChanged();
    void OnPageSizeChanged(int32_t width, int32_t height);

    // Draws the thumbnail and its frame when `paintArea` meets it; renders
    // the thumbnail first when it is stale.
    void Draw(HDC dc, const RECT* paintArea);

    void SetRect(int x, int y, int width, int height);
    const RECT& Rect() const { return m_rect; }
    bool HitTest(POINT clientPoint) const;
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }
    bool IsStale() const { return m_stale; }
    void InvalidateIfStale();

private:
    void Render();
    void Invalidate();

    HWND m_barWindow;
    int32_t m_pageWidth = 0;
    int32_t m_pageHeight = 0;
    RECT m_rect{};
    RefPtr<BoardPage> m_page;
    bool m_stale = true;
    bool m_selected = false;
    HDC m_drawDc = nullptr;
    tamo::image::Image m_image;
};
