// The pencil's drawing through GDI+.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "board/canvas/IDrawCanvas.h"
#include "board/pens/PencilPen.h"

PencilPen::~PencilPen()
{
    // Null once EndDraw has run, which delete accepts.
    delete m_gdiplusPen;
}

void PencilPen::BeginWholeDraw()
{
    // BeginDraw clears m_wholeStrokes, so the flag is set after it.
    BeginDraw();
    m_wholeStrokes = true;
}

void PencilPen::BeginDraw()
{
    // A line still held belongs to the previous run, so it is drawn before the pen takes the new
    // colour and width.
    DrawHeldLine();
    m_wholeStrokes = false;
    const COLORREF colour = GetColor();
    const Gdiplus::Color argb(0xFF, GetRValue(colour), GetGValue(colour), GetBValue(colour));
    // A reused pen keeps the round caps set when it was made.
    if (m_gdiplusPen != nullptr) {
        m_gdiplusPen->SetColor(argb);
        m_gdiplusPen->SetWidth(static_cast<Gdiplus::REAL>(GetWidth()));
        return;
    }
    m_gdiplusPen = new Gdiplus::Pen(argb, static_cast<Gdiplus::REAL>(GetWidth()));
    m_gdiplusPen->SetStartCap(Gdiplus::LineCapRound);
    m_gdiplusPen->SetEndCap(Gdiplus::LineCapRound);
}

void PencilPen::EndDraw()
{
    // Drawing the held line needs the pen, so it comes before the delete.
    DrawHeldLine();
    m_wholeStrokes = false;
    delete m_gdiplusPen;
    m_gdiplusPen = nullptr;
}

void PencilPen::DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& s)
{
    Polyline line;
    // NextPolyline runs first even with nothing to draw on, as it must see each segment to keep
    // its window in step.
    if (!NextPolyline(s, line) || canvas == nullptr || m_gdiplusPen == nullptr)
        return;
    if (m_wholeStrokes) {
        // An arc that does not go on from the held line starts a new one.
        const std::size_t held = m_heldLine.size();
        // Exact float comparison works here: NextPolyline stores each arc's end as the next arc's
        // start, and at t = 0 the curve gives that point back unchanged.
        const bool goesOn = held >= 2 && canvas == m_heldCanvas && m_heldLine[held - 2] == line.points[0].x &&
                            m_heldLine[held - 1] == line.points[0].y;
        if (!goesOn)
            DrawHeldLine();
        // Set after DrawHeldLine, which clears it.
        m_heldCanvas = canvas;
        // The shared point is already held, so an arc that goes on skips it.
        for (int i = goesOn ? 1 : 0; i < line.count; ++i)
            HoldPoint(line.points[i].x, line.points[i].y);
        if (s.position == kStrokeLast)
            DrawHeldLine();
        return;
    }
    Gdiplus::Graphics graphics(canvas->GetDrawDC());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    Gdiplus::PointF points[kMaxCurvePoints];
    for (int i = 0; i < line.count; ++i)
        points[i] = Gdiplus::PointF(line.points[i].x, line.points[i].y);
    graphics.DrawLines(m_gdiplusPen, points, line.count);
}

void PencilPen::HoldPoint(float x, float y)
{
    // The arcs drawn one by one met in their round ends; one line meets
    // itself in mitred joins, which differ from those only where it turns
    // sharply: there the line is drawn and goes on as a new one. So it does
    // once it is long, to bound what a stroke holds, and once its box is
    // large, to bound what one drawing call costs.
    const std::size_t held = m_heldLine.size();
    // The vector holds two floats a point, hence 8192 floats for 4096 points.
    bool restart = held >= 2 * kMaxHeldPoints;
    if (!restart && held >= 2) {
        // The 1 added to each side gives a level or upright line an area: 100 pixels across counts
        // as 101 x 1. A box of 64 x 64 = 4096 still passes; 65 x 64 = 4160 restarts.
        const float width = std::max(m_heldRight, x) - std::min(m_heldLeft, x) + 1;
        const float height = std::max(m_heldBottom, y) - std::min(m_heldTop, y) + 1;
        restart = width * height > kMaxHeldBoxPixels;
    }
    if (!restart && held >= 4) {
        const float inX = m_heldLine[held - 2] - m_heldLine[held - 4];
        const float inY = m_heldLine[held - 1] - m_heldLine[held - 3];
        const float outX = x - m_heldLine[held - 2];
        const float outY = y - m_heldLine[held - 1];
        const float dot = inX * outX + inY * outY;
        // Compares cosines without dividing, so a step of zero length gives 0 < 0 and the line
        // goes on. After a step of (1, 0), one of (0, 1) gives 0 < 0.7071 and restarts.
        restart = dot < kSharpTurnCosine * std::sqrt((inX * inX + inY * inY) * (outX * outX + outY * outY));
    }
    if (restart) {
        // DrawHeldLine clears the points and the canvas, so both are saved first. The new line
        // starts at the old one's end, which leaves no gap between them.
        const float fromX = m_heldLine[held - 2];
        const float fromY = m_heldLine[held - 1];
        IDrawCanvas* canvas = m_heldCanvas;
        DrawHeldLine();
        m_heldCanvas = canvas;
        m_heldLine.push_back(fromX);
        m_heldLine.push_back(fromY);
        m_heldLeft = m_heldRight = fromX;
        m_heldTop = m_heldBottom = fromY;
    }
    // The first point of a fresh line is its whole box; bounds left from an earlier line must not
    // widen it.
    if (m_heldLine.empty()) {
        m_heldLeft = m_heldRight = x;
        m_heldTop = m_heldBottom = y;
    }
    m_heldLeft = std::min(m_heldLeft, x);
    m_heldRight = std::max(m_heldRight, x);
    m_heldTop = std::min(m_heldTop, y);
    m_heldBottom = std::max(m_heldBottom, y);
    m_heldLine.push_back(x);
    m_heldLine.push_back(y);
}

void PencilPen::DrawHeldLine()
{
    const std::size_t count = m_heldLine.size() / 2;
    if (count > 0 && m_heldCanvas != nullptr && m_gdiplusPen != nullptr) {
        std::vector<Gdiplus::PointF> points(count);
        for (std::size_t i = 0; i < count; ++i)
            points[i] = Gdiplus::PointF(m_heldLine[2 * i], m_heldLine[2 * i + 1]);
        Gdiplus::Graphics graphics(m_heldCanvas->GetDrawDC());
        graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
        graphics.DrawLines(m_gdiplusPen, points.data(), static_cast<INT>(count));
    }
    // Cleared even when nothing could be drawn, so old points do not join a later line.
    m_heldLine.clear();
    m_heldCanvas = nullptr;
}
