#pragma once

#include "board/pens/InkingPen.h"

class CPenstroke;

// What the brush and speed pens share: both paint every segment through a
// line object of the line-drawing library, borrowed from the line pool from
// BeginDraw to EndDraw, and differ only in where the width comes from.
class LinePen : public InkingPen {
public:
    // On the two surfaces whose pixels are redirected into a buffer with
    // alpha ("windowcanvas" and "replaycanvas", exactly), the library paints
    // white: its result is read as coverage and the canvas blends its own
    // colour by it.
    static bool IsCoverageCanvas(const char* canvasName);

    // A borrowed line object has one holder: pens are cloned, never copied.
    LinePen(const LinePen&) = delete;
    LinePen& operator=(const LinePen&) = delete;

    // The width passed to the line library for segment s, carrying the
    // smoothed width on to the next segment. fullPressure is the settings'.
    virtual int32_t NextLineWidth(const HandwriteStroke& s, int32_t fullPressure) = 0;

    // True from a BeginDraw that found a line object to the EndDraw.
    bool HoldsLine() const { return m_line != nullptr; }

    // The library draws a stroke's curves a point behind: the ink from the
    // last curve's end to the newest point is held back until the next one.
    void ResetStroke() override { m_pending = false; }

#ifdef _WIN32
    ~LinePen() override;
    // Takes a line object unless one is held; without one (the pool is
    // empty) segments draw nothing until a later BeginDraw finds one.
    void BeginDraw() override;
    void EndDraw() override;
    void DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& segment) override;
    RECT PendingArea(IDrawCanvas* canvas) const override;
    void DrawPending(IDrawCanvas* canvas) override;
    bool TakePaintedArea(RECT& area) override;
#endif

protected:
    enum class BlendColorRule { EveryCanvas, CoverageCanvasOnly };
    explicit LinePen(BlendColorRule rule) : m_blendColorRule(rule) {}

    // The integer part of a smoothed width, kept within a range that any
    // int holds (the line library caps widths far below it).
    static int32_t WholeWidth(double smoothed);

private:
    [[maybe_unused]] const BlendColorRule m_blendColorRule;  // read by the drawing half
    CPenstroke* m_line = nullptr;
    // The newest point of the stroke in progress (page coordinates) and the
    // width it was drawn with, while the library holds ink back.
    bool m_pending = false;
#ifdef _WIN32
    int32_t m_pendingX = 0;
    int32_t m_pendingY = 0;
    int32_t m_pendingWidth = 0;
    // Device pixels painted since the last TakePaintedArea.
    RECT m_painted{};
#endif
};
