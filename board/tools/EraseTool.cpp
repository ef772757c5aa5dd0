/*
 * Erases the elements hit by a rectangle spanned by two releases. OnMouse sets the anchor at the
 * first, follows the cursor with an XOR band and, at the second, has EraseSpanned take the hit
 * elements off the page and redraw the area they covered. Drawing a band again removes it, so
 * m_bandCorner must keep its corner until then. No element is made, and OnMouse returns null
 * throughout.
 */
#include "board/tools/EraseTool.h"

#include <cstdlib>

#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardPage.h"
#include "board/tools/ToolGeometry.h"

RECT UnionElementBounds(const std::vector<RefPtr<IDrawElem>>& elements)
{
    RECT area = board::MakeRect(0, 0, 0, 0);
    for (const auto& element : elements) {
        RECT bounds;
        element->GetBounds(&bounds);
        board::UnionRect(area, area, bounds);
    }
    return area;
}

HitRegion EraseRegion(const BoardPoint& a, const BoardPoint& b)
{
    // In 64 bits: the sums of two page coordinates may pass the 32-bit range,
    // their halves never do.
    HitRegion region;
    // Halves drop the fraction: x values of 10 and 25 give centre 17 and half-width 7.
    region.cx = static_cast<int32_t>((int64_t{a.x} + b.x) / 2);
    region.cy = static_cast<int32_t>((int64_t{a.y} + b.y) / 2);
    region.halfWidth = static_cast<int32_t>(std::llabs(int64_t{a.x} - b.x) / 2);
    region.halfHeight = static_cast<int32_t>(std::llabs(int64_t{a.y} - b.y) / 2);
    return region;
}

void EraseTool::Reset()
{
    m_anchorSet = false;
    m_bandShown = false;
}

void EraseTool::InvertBand(IDrawCanvas* canvas)
{
    // Bands go at the page coordinates themselves: the canvases hand tools
    // a page-sized surface whose origin is (0, 0).
    m_painter.XorRect(canvas->GetDrawDC2(), m_anchor.x, m_anchor.y, m_bandCorner.x, m_bandCorner.y);
}

RefPtr<IDrawElem> EraseTool::OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty)
{
    if (!m_anchorSet) {
        if (event.kind == ToolEventKind::ButtonUp) {
            m_anchor = event.point;
            m_anchorSet = true;
        }
        return nullptr;
    }

    // Worked out before m_bandCorner changes, so it covers the old band as well as the new.
    dirty = board::RectFromCorners(m_anchor.x, m_anchor.y, event.point.x, event.point.y);
    if (m_bandShown) {
        dirty = board::SpanUnion(
            dirty, board::RectFromCorners(m_anchor.x, m_anchor.y, m_bandCorner.x, m_bandCorner.y));
    }
    board::InflateRect(dirty, 1, 1);

    switch (event.kind) {
        case ToolEventKind::Move:
            if (m_bandShown)
                InvertBand(canvas);
            m_bandCorner = event.point;
            InvertBand(canvas);
            m_bandShown = true;
            break;
        case ToolEventKind::Cancel:
            if (m_bandShown)
                InvertBand(canvas);
            // The anchor stays set, so the next release still completes the rectangle.
            m_bandShown = false;
            break;
        case ToolEventKind::ButtonUp: {
            if (m_bandShown)
                InvertBand(canvas);
            // Reset clears the flags but leaves m_anchor, which EraseSpanned reads next.
            Reset();
            const RECT erased = EraseSpanned(canvas, event.point);
            // Removed elements can reach beyond the band.
            board::UnionRect(dirty, dirty, erased);
            break;
        }
        case ToolEventKind::ButtonDown:
            break;
    }
    return nullptr;
}

RECT EraseTool::EraseSpanned(IDrawCanvas* canvas, const BoardPoint& corner)
{
    RefPtr<BoardPage> page = canvas->GetPage();
    if (!page)
        return board::MakeRect(0, 0, 0, 0);
    // These references keep the removed elements alive, so their bounds can be read after they
    // have left the page.
    std::vector<RefPtr<IDrawElem>> removed;
    page->RemoveHit(EraseRegion(m_anchor, corner), removed);
    const RECT area = UnionElementBounds(removed);
    if (!board::IsRectEmpty(area))
        m_painter.RedrawArea(canvas, *page, area);
    return area;
}
