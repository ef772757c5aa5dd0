/*
 * Turns a stroke's segments into short polylines along cubic Bezier curves. NextPolyline slides a
 * window of four points over the stroke and writes the end of each drawn curve back into it, so it
 * must see a stroke's segments in order, from first to last.
 */
#include "board/pens/PencilPen.h"

#include <cmath>

PencilPen::PencilPen() = default;

#ifndef _WIN32
PencilPen::~PencilPen() = default;
#endif

RefPtr<IDrawPen> PencilPen::Clone() const
{
    return CloneFrom(*this);
}

int32_t PencilPen::GetLineWidth() const
{
    return 2 * GetWidth();
}

bool PencilPen::NextPolyline(const HandwriteStroke& s, Polyline& line)
{
    line.count = 0;
    if (s.position == kStrokeFirst) {
        m_held = 1;
        m_points[0] = {static_cast<float>(s.from.x), static_cast<float>(s.from.y)};
        m_lastX = s.from.x;
        m_lastY = s.from.y;
    }
    const bool last = s.position == kStrokeLast;
    // A repeated point draws nothing, but the last segment must pass even so, as it draws the rest
    // of the curve.
    if (s.to.x == m_lastX && s.to.y == m_lastY && !last)
        return false;
    m_lastX = s.to.x;
    m_lastY = s.to.y;
    const CurvePoint to{static_cast<float>(s.to.x), static_cast<float>(s.to.y)};
    if (m_held == 4) {
        m_points[0] = m_points[1];
        m_points[1] = m_points[2];
        m_points[2] = m_points[3];
        m_points[3] = to;
    } else {
        m_points[m_held++] = to;
    }
    // A last point on top of the one before it still makes a visible dot.
    if (last && m_held >= 2 && m_points[m_held - 1] == m_points[m_held - 2]) {
        m_points[m_held - 1].x -= 0.5f;
        m_points[m_held - 1].y -= 0.5f;
    }

    int n = 0;
    if (m_held == 4) {
        n = last ? 4 : 2;
    } else if (last) {
        // A short stroke repeats its last point to fill the window: a click at (10, 10) gives 10,
        // 9.5, 9.5, 9.5 on each axis.
        for (; m_held < 4; ++m_held)
            m_points[m_held] = m_points[m_held - 1];
        n = 4;
    } else {
        return false;
    }

    const CurvePoint* p = m_points;
    CurvePoint point;
    CurvePoint kept;
    float t = 0;
    for (int k = 0; k <= 2 * n; ++k, t += 0.125f) {
        const float u = 1 - t;
        const auto bezier = [&](float p0, float p1, float p2, float p3) {
            return u * (u * (u * p0 + 3 * t * p1) + 3 * t * t * p2) + t * t * t * p3;
        };
        point = {bezier(p[0].x, p[1].x, p[2].x, p[3].x), bezier(p[0].y, p[1].y, p[2].y, p[3].y)};
        // Drops points within 1 pixel of the last kept one, but the first two and the end stay, so
        // a line has 3 to 9 points.
        if (k <= 1 || k == 2 * n || std::fabs(point.x - kept.x) + std::fabs(point.y - kept.y) > 1) {
            line.points[line.count++] = point;
            kept = point;
        }
    }
    // The next shift moves this slot to the front, so the next curve starts exactly where this one
    // ended.
    m_points[1] = point;
    return true;
}
