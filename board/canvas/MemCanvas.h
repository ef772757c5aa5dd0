#pragma once

#include "board/canvas/IDrawCanvas.h"
#include "board/canvas/OffscreenDC.h"

// A canvas without a window: a memory bitmap of a given size that a page
// draws itself on, for example to be saved as a picture. It lives for one
// drawing; the caller reads the bitmap afterwards. It keeps no pen or tool
// and shows no page.
class MemCanvas : public IDrawCanvas {
public:
    // A bitmap compatible with target, of rect's size (target's clip box
    // when rect is null).
    MemCanvas(HDC target, const RECT* rect);

    MemCanvas(const MemCanvas&) = delete;
    MemCanvas& operator=(const MemCanvas&) = delete;

    const char* GetName() const override { return "memcanvas"; }
    void Show(int) override {}
    void Move(int, int, int, int) override {}
    void SetPen(IDrawPen*) override {}
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool*) override {}
    HWND GetHwnd() override { return nullptr; }
    HDC GetDrawDC() override { return m_offscreen.GetDC(); }
    HDC GetDrawDC2() override { return m_offscreen.GetDC(); }
    void GetOrigin(POINT& origin) override { origin = POINT{0, 0}; }
    void Refresh(const RECT*) override {}
    RefPtr<BoardPage> GetPage() override;

    // What was drawn; owned by the canvas until it goes.
    HBITMAP GetBitmap() const { return m_offscreen.GetBitmap(); }
    const OffscreenDC& Offscreen() const { return m_offscreen; }

private:
    OffscreenDC m_offscreen;
};
