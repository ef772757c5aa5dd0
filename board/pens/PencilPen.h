#pragma once

#include "board/pens/InkingPen.h"

#ifdef _WIN32
#include <cstddef>
#include <vector>

namespace Gdiplus {
class Pen;
struct PointF;
}  // namespace Gdiplus
#endif

// The pencil: a smooth, anti-aliased line of constant width with round
// ends. It keeps the last four points of a stroke and, for every new point,
// draws the first half of the cubic Bezier curve through them, so the line
// is a chain of cubic arcs each starting where the last one ended.
class PencilPen : public InkingPen {
public:
    static constexpr const char* kKindName = "pencil";

    struct CurvePoint {
        float x = 0;
        float y = 0;
        bool operator==(const CurvePoint&) const = default;
    };
    // A whole curve is 9 points (t = 0, 1/8, ..., 1).
    static constexpr int kMaxCurvePoints = 9;
    struct Polyline {
        CurvePoint points[kMaxCurvePoints];
        int count = 0;
    };

    PencilPen();
    ~PencilPen() override;
    // The GDI+ pen has one owner: pens are cloned, never copied.
    PencilPen(const PencilPen&) = delete;
    PencilPen& operator=(const PencilPen&) = delete;

    const char* GetName() const override { return kKindName; }
    RefPtr<IDrawPen> Clone() const override;
    int32_t GetLineWidth() const override;
    bool UsesFixedSegments() const override { return false; }
    void ResetStroke() override { m_held = 0; }

#ifdef _WIN32
    // Create the GDI+ pen, or give it this run's colour and width.
    void BeginDraw() override;
    // Each stroke's arcs become one line drawn when the stroke ends: a GDI+
    // drawing call costs far more than its arc.
    void BeginWholeDraw() override;
    void EndDraw() override;
    void DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& segment) override;
    // Whether BeginDraw made the GDI+ pen and EndDraw has not yet deleted it.
    bool HasGdiplusPen() const
    {
        return m_gdiplusPen != nullptr;
    }
#endif

    // Takes segment s into the points held and gives the part of the curve
    // to draw for it: none while fewer than four points are held (unless the
    // stroke ends), the first half of the curve for a middle segment, all of
    // it for the last. Returns false when the segment draws nothing.
    bool NextPolyline(const HandwriteStroke& s, Polyline& line);

private:
    CurvePoint m_points[4];
    int m_held = 0;
    int32_t m_lastX = 0;
    int32_t m_lastY = 0;
#ifdef _WIN32
    // A turn sharper than this (45 degrees) ends a held line.
    static constexpr float kSharpTurnCosine = 0.7071f;
    static constexpr std::size_t kMaxHeldPoints = 4096;
    // GDI+ under Wine fills the whole bounding box of each line it draws, so
    // a held line is drawn in parts of at most this many box pixels.
    static constexpr float kMaxHeldBoxPixels = 4096;

    void HoldPoint(float x, float y);
    // Draws the line held for the stroke, if any, and forgets it.
    void DrawHeldLine();

    Gdiplus::Pen* m_gdiplusPen = nullptr;
    bool m_wholeStrokes = false;
    std::vector<float> m_heldLine;  // x, y pairs of the stroke's arcs so far
    float m_heldLeft = 0;           // the held line's bounding box
    float m_heldTop = 0;
    float m_heldRight = 0;
    float m_heldBottom = 0;
    IDrawCanvas* m_heldCanvas = nullptr;
#endif
};
