#pragma once

#include <vector>

#include "board/elements/IDrawElem.h"
#include "board/tools/IDrawTool.h"
#include "board/tools/IToolPainter.h"

// Removes whole elements ("erase"): two releases span a rectangle, and every
// element of the canvas's page that the rectangle touches by its own hit test
// goes as one undoable step. The band shows the rectangle while it is
// spanned; the area the removed elements covered is redrawn. The eraser works
// whatever pen the canvas holds and never makes an element.
class EraseTool : public IDrawTool {
public:
    static constexpr const char* kToolName = "erase";

    explicit EraseTool(IToolPainter& painter = DefaultToolPainter()) : m_painter(painter) {}

    const char* GetName() const override { return kToolName; }
    // The eraser keeps no pen.
    void SetPen(IDrawPen*) override {}
    void SetZoom(int32_t) override {}
    RefPtr<IDrawElem> OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty) override;
    void Reset() override;

private:
    void InvertBand(IDrawCanvas* canvas);
    // Removes what the rectangle from the anchor to `corner` touches, redraws
    // the area the removed elements covered and returns that area.
    RECT EraseSpanned(IDrawCanvas* canvas, const BoardPoint& corner);

    IToolPainter& m_painter;
    bool m_anchorSet = false;
    bool m_bandShown = false;
    BoardPoint m_anchor;
    BoardPoint m_bandCorner;
};

// The union of the bounds of `elements`; (0, 0, 0, 0) for none.
RECT UnionElementBounds(const std::vector<RefPtr<IDrawElem>>& elements);

// The region that the rectangle spanned by two corners erases: centre and
// half sizes in whole pixels, so it may end up to one pixel short on the
// right and bottom.
HitRegion EraseRegion(const BoardPoint& a, const BoardPoint& b);
