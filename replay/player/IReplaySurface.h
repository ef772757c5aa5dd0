#pragma once
// What the board-event player asks of the surface it replays on: the replay
// canvas on Windows, a recording stub in tests and fuzzing. The player keeps
// the board state (elements, picture, pen, pending segments, view, pointer)
// and calls these after each event has changed it; the surface draws and
// invalidates. `preroll` calls rebuild state but must not touch the window.
// User-interface thread only.
#include <vector>

#include "board/common/Geometry.h"
#include "board/elements/IDrawElem.h"
#include "board/pens/HandwriteStroke.h"
#include "log/RefCounted.h"

class IDrawPen;

namespace morvu {

class IReplaySurface {
public:
    // A segment was appended to the pending segments. `pen` is null when the
    // stroke has no current pen (stored, not drawn). `changed` is the page
    // rectangle the segment touches.
    virtual void DrawStrokeSegment(IDrawPen* pen, const HandwriteStroke& segment, const RECT& changed,
                                   bool preroll) = 0;
    // A finished element was appended. `strokePending`: its stroke is already
    // on the window, so nothing needs invalidating.
    virtual void DrawAddedElement(const IDrawElem& element, bool strokePending, bool preroll) = 0;
    // The stroke in progress is over: its copy of the board image goes.
    virtual void EndStroke() = 0;
    // Elements covering the page rectangle `area` were removed: the area is
    // cleared to the background and `redrawn` drawn again, in order.
    virtual void RepaintArea(const RECT& area, const std::vector<RefPtr<IDrawElem>>& redrawn,
                             bool preroll) = 0;
    // Scroll and zoom as recorded; never called for preroll samples.
    virtual void ApplyView(int x, int y, int zoom) = 0;
    // Hides the pointer, then shows it at the player's pointer position when
    // `show`.
    virtual void MovePointer(bool show) = 0;
    // A board page began: a new board image from the player's picture or
    // page colour.
    virtual void ResetBoardPage(bool preroll) = 0;
    // A Window-mode page began: the image follows the shown client area.
    virtual void ResetWindowPage() = 0;

protected:
    ~IReplaySurface() = default;
};

}  // namespace morvu
