// The line pens' drawing through Penstroke.dll.
#include "board/canvas/IDrawCanvas.h"
#include "board/pens/CLinePool.h"
#include "board/pens/LinePen.h"
#include "board/pens/PenPressure.h"
#include "linedraw/CPenstroke.h"

namespace {

// Pixels are device pixels: the pens never zoom.
constexpr float kNoZoom = 1.0f;
// White: on a coverage canvas the library's result is the coverage.
constexpr COLORREF kCoverageInk = 0xFFFFFF;

}  // namespace

LinePen::~LinePen()
{
    if (m_line != nullptr)
        CLinePool::Give(m_line);
}

void LinePen::BeginDraw()
{
    m_pending = false;
    if (m_line == nullptr)
        m_line = CLinePool::Take();
}

void LinePen::EndDraw()
{
    m_pending = false;
    if (m_line != nullptr) {
        CLinePool::Give(m_line);
        m_line = nullptr;
    }
}

void LinePen::DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& s)
{
    if (m_line == nullptr || canvas == nullptr)
        return;
    const int32_t fullPressure = FullPenPressure();
    const int32_t width = NextLineWidth(s, fullPressure);
    // The library ignores a segment whose points coincide: the last one of a
    // stroke is moved a pixel so that it is always drawn.
    const int32_t endX = s.position == kStrokeLast ? s.to.x + 1 : s.to.x;
    POINT origin{0, 0};
    canvas->GetOrigin(origin);

    const bool coverage = IsCoverageCanvas(canvas->GetName());
    if (coverage || m_blendColorRule == BlendColorRule::EveryCanvas)
        canvas->SetBlendColor(GetColor());
    const COLORREF colour = coverage ? kCoverageInk : GetColor();
    const int fromX = s.from.x + origin.x;
    const int fromY = s.from.y + origin.y;
    if (s.position == kStrokeFirst) {
        // Pooled line objects keep the last stroke's turn and stamp state,
        // which bends the start of the next one: a stroke starts from a new
        // object's state, so that every redraw of it gives the same pixels.
        *m_line = CPenstroke();
    }
    if (s.position == kStrokeFirst && (s.from.x != s.to.x || s.from.y != s.to.y)) {
        // The library starts a stroke at its first segment's end: begun at
        // the press point instead, the ink covers the first segment too.
        m_line->Line_Bezier(canvas->GetDrawDC(), fromX, fromY, fromX, fromY, width, colour, LINE_POS_FIRST,
                            fullPressure, kNoZoom);
        m_line->Line_Bezier(canvas->GetDrawDC(), fromX, fromY, endX + origin.x, s.to.y + origin.y, width,
                            colour, LINE_POS_MIDDLE, fullPressure, kNoZoom);
    } else {
        m_line->Line_Bezier(canvas->GetDrawDC(), fromX, fromY, endX + origin.x, s.to.y + origin.y, width,
                            colour, static_cast<LINE_POS>(s.position), fullPressure, kNoZoom);
    }
    const RECT painted = m_line->Line_TakePaintedBounds();
    board::UnionRect(m_painted, m_painted, painted);
    m_pending = s.position != kStrokeLast;
    m_pendingX = s.to.x;
    m_pendingY = s.to.y;
    m_pendingWidth = width;
}

RECT LinePen::PendingArea(IDrawCanvas* canvas) const
{
    if (!m_pending || m_line == nullptr || canvas == nullptr)
        return board::MakeRect(0, 0, 0, 0);
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    return m_line->Line_PendingBounds(m_pendingX + origin.x, m_pendingY + origin.y, kNoZoom);
}

void LinePen::DrawPending(IDrawCanvas* canvas)
{
    if (!m_pending || m_line == nullptr || canvas == nullptr)
        return;
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    const bool coverage = IsCoverageCanvas(canvas->GetName());
    if (coverage || m_blendColorRule == BlendColorRule::EveryCanvas)
        canvas->SetBlendColor(GetColor());
    m_line->Line_Pending(canvas->GetDrawDC(), m_pendingX + origin.x, m_pendingY + origin.y, m_pendingWidth,
                         coverage ? kCoverageInk : GetColor(), FullPenPressure(), kNoZoom);
}

bool LinePen::TakePaintedArea(RECT& area)
{
    area = m_painted;
    m_painted = RECT{};
    return true;
}
