#pragma once
// A canvas that draws straight into a device context the benchmark owns (a
// memory surface as the page sees it): no window, no origin, no page.
#include <windows.h>

#include "board/canvas/IDrawCanvas.h"

namespace tamo::bench {

class DcCanvas final : public IDrawCanvas {
public:
    explicit DcCanvas(HDC dc) : m_dc(dc) {}
    const char* GetName() const override { return "memcanvas"; }
    void Show(int) override {}
    void Move(int, int, int, int) override {}
    void SetPen(IDrawPen*) override {}
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool*) override {}
    HWND GetHwnd() override { return nullptr; }
    HDC GetDrawDC() override { return m_dc; }
    HDC GetDrawDC2() override { return m_dc; }
    void GetOrigin(POINT&) override {}
    void Refresh(const RECT*) override {}
    RefPtr<BoardPage> GetPage() override { return {}; }

private:
    HDC m_dc;
};

}  // namespace tamo::bench
