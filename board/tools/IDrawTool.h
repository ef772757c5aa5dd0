#pragma once

#include <cstdint>

#include "board/common/Geometry.h"
#include "board/stream/BoardPoint.h"
#include "log/RefCounted.h"

class IDrawCanvas;
class IDrawElem;
class IDrawPen;

// What happened to the pointer. The numbers are those the canvases and the
// recorded tool events use.
enum class ToolEventKind : int32_t {
    ButtonDown = 1,
    Move = 2,
    ButtonUp = 3,
    // The pointer left the canvas or its page, or the right button went down
    // (then followed by IDrawTool::Reset).
    Cancel = 4,
};

// Bit of ToolEvent::keys that says the left button (or the tablet's tip) is
// held, as in the mouse messages' key-state word.
constexpr int32_t kToolKeyLeftButton = 0x0001;

// One pointer event from a canvas to its tool, in page coordinates; the
// point's third value is the pen pressure, 0 to 255.
struct ToolEvent {
    ToolEventKind kind = ToolEventKind::Move;
    BoardPoint point;
    int32_t keys = 0;
};

// Turns a canvas's pointer events into board changes. Every tool exists once
// (ToolRegistry) and is shared by the canvases that select it; a half-made
// shape belongs to whichever canvas feeds it events. A tool keeps the
// canvas's own pen (a counted reference, not a clone). User-interface thread
// only.
//
// The order of the operations is the order of the tools' table of virtual
// operations; keep it.
class IDrawTool : public RefCounted {
public:
    // "handwrite", "line", "rect", "circle", "arc", "underline" or "erase";
    // "text" for the text tool, which the registry does not hold.
    virtual const char* GetName() const = 0;

    // Keeps a counted reference to `pen`, releasing the previous one.
    virtual void SetPen(IDrawPen* pen) = 0;

    // The canvas's magnification, 1 or 2.
    virtual void SetZoom(int32_t factor) = 0;

    // Handles one event and returns the finished element, or empty. `dirty`
    // arrives as (0, 0, 0, 0); the tool replaces it with the page area the
    // canvas must repaint, or leaves it so.
    virtual RefPtr<IDrawElem> OnMouse(IDrawCanvas* canvas, const ToolEvent& event, RECT& dirty) = 0;

    // Forgets a half-made shape without drawing; a band left on the canvas
    // disappears with the canvas's next repaint.
    virtual void Reset() = 0;

    // The ink of a shape in progress that its pen holds back until later
    // events (IDrawPen::PendingArea and DrawPending): a canvas paints it
    // into its draw DC after an event, shows it and takes it off again.
    virtual RECT PendingArea(IDrawCanvas* canvas) const
    {
        (void)canvas;
        return board::MakeRect(0, 0, 0, 0);
    }
    virtual void DrawPending(IDrawCanvas* canvas) { (void)canvas; }

    // What the pen painted since the last call (IDrawPen::TakePaintedArea);
    // false when the tool cannot tell.
    virtual bool TakePaintedArea(RECT& area)
    {
        (void)area;
        return false;
    }
};
