#pragma once

#include <cstdint>

#include "board/common/Geometry.h"
#include "log/RefCounted.h"
#include "board/pens/HandwriteStroke.h"
#include "board/stream/TaggedStream.h"

class IDrawCanvas;

// A pen: colour, width and the way a stroke segment is painted. Pens are
// counted and shared (registry, tools, canvases, events); every element owns
// a clone of its own. User-interface thread only.
class IDrawPen : public RefCounted {
public:
    // The kind name under which the registry creates it and files store it.
    virtual const char* GetName() const = 0;

    // A new pen of the same kind, colour and width, without drawing state.
    virtual RefPtr<IDrawPen> Clone() const = 0;

    // Same kind name (case-sensitive), colour and, where the kind has one, width.
    virtual bool Equals(const IDrawPen& other) const = 0;

    // False for the pen that leaves no ink; tools then do nothing.
    virtual bool IsInking() const = 0;

    virtual COLORREF GetColor() const = 0;
    virtual void SetColor(COLORREF color) = 0;

    virtual int32_t GetWidth() const = 0;
    // Values above 10 become 10, values below 1 become 1.
    virtual void SetWidth(int32_t width) = 0;

    // How far in pixels the pen may paint beyond a segment: dirty and bounding
    // rectangles grow by it, and circles without fixed segments divide by it.
    virtual int32_t GetLineWidth() const = 0;

    // True when circles and arcs are drawn with 64 segments per turn.
    virtual bool UsesFixedSegments() const = 0;

    // A run of DrawSegment calls is bracketed by BeginDraw and EndDraw.
    virtual void BeginDraw() = 0;
    // As BeginDraw, for a run whose ink nobody sees before EndDraw (a
    // stored element drawn whole): the pen may draw each stroke in one go.
    virtual void BeginWholeDraw() { BeginDraw(); }
    virtual void EndDraw() = 0;
    virtual void DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& segment) = 0;

    // The pen body, without kind name and tag (see WriteDrawPen).
    virtual void Write(TaggedStream& stream) const = 0;
    virtual void Read(TaggedStream& stream) = 0;

    // Forgets a half-drawn stroke.
    virtual void ResetStroke() = 0;

    // Ink held back: a pen that draws a point of a stroke only once later
    // points have come gives the area of the canvas's draw DC that the rest
    // may cover (empty when it holds nothing back), and DrawPending paints
    // that rest there as if the stroke ended at its newest point. Nothing in
    // the stroke changes: the canvas shows the pixels and takes them off
    // again before the next segment.
    virtual RECT PendingArea(IDrawCanvas* canvas) const
    {
        (void)canvas;
        return board::MakeRect(0, 0, 0, 0);
    }
    virtual void DrawPending(IDrawCanvas* canvas) { (void)canvas; }

    // Where the segments painted in the canvas's draw DC since the last call,
    // for a canvas that shows only what changed; false when the pen keeps no
    // such account (the canvas then shows the area the tool names).
    virtual bool TakePaintedArea(RECT& area)
    {
        (void)area;
        return false;
    }
};

// The widths that SetWidth keeps.
constexpr int32_t kMinPenWidth = 1;
constexpr int32_t kMaxPenWidth = 10;

// Default colour of the inking pens: red.
constexpr COLORREF kDefaultPenColor = 0x0000FF;
