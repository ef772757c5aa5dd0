// The pencil's drawing through GDI+.
#include <windows.h>
#include <gdiplus.h>

#include "board/canvas/IDrawCanvas.h"
#include "board/pens/PencilPen.h"

PencilPen::~PencilPen()
{
    delete m_gdiplusPen;
}

void PencilPen::BeginDraw()
{
    const COLORREF colour = GetColor();
    const Gdiplus::Color argb(0xFF, GetRValue(colour), GetGValue(colour), GetBValue(colour));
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
    delete m_gdiplusPen;
    m_gdiplusPen = nullptr;
}

void PencilPen::DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& s)
{
    Polyline line;
    if (!NextPolyline(s, line) || canvas == nullptr || m_gdiplusPen == nullptr)
        return;
    Gdiplus::Graphics graphics(canvas->GetDrawDC());
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    graphics.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHighQuality);
    Gdiplus::PointF points[kMaxCurvePoints];
    for (int i = 0; i < line.count; ++i)
        points[i] = Gdiplus::PointF(line.points[i].x, line.points[i].y);
    graphics.DrawLines(m_gdiplusPen, points, line.count);
}
