#pragma once
// A canvas with no window and no page of its own: it names a device context
// it is given (or none) and where the page origin lies in it, and ignores
// the rest. Tests and benchmarks that draw straight into a surface use it and
// override what they watch.
#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardPage.h"

namespace boardtest {

class StubCanvas : public IDrawCanvas {
public:
    // `name` is kept as a pointer: a literal or a string that outlives the
    // canvas.
    explicit StubCanvas(HDC dc = nullptr, POINT origin = POINT{0, 0}, const char* name = "memcanvas")
        : m_dc(dc), m_origin(origin), m_name(name)
    {}

    const char* GetName() const override { return m_name; }
    void Show(int) override {}
    void Move(int, int, int, int) override {}
    void SetPen(IDrawPen*) override {}
    void SetPenColor(COLORREF) override {}
    void SetPenWidth(int) override {}
    void SetTool(IDrawTool*) override {}
    HWND GetHwnd() override { return nullptr; }
    HDC GetDrawDC() override { return m_dc; }
    HDC GetDrawDC2() override { return m_dc; }
    void GetOrigin(POINT& origin) override
    {
        origin.x += m_origin.x;
        origin.y += m_origin.y;
    }
    void Refresh(const RECT*) override {}
    RefPtr<BoardPage> GetPage() override { return {}; }

private:
    HDC m_dc;
    POINT m_origin;
    const char* m_name;
};

}  // namespace boardtest
