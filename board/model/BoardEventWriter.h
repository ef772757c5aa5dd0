#pragma once
// What the board tells a running recording: every visible change becomes a
// board event in the recording's screen stream. The recording controller
// derives from IBoardEventWriter and registers itself as the current
// recorder; the board reaches it only through CurrentRecorder(), which hands
// back a writer that does nothing while no recorder exists.
//
// Every writer does nothing unless a recording with board events is running,
// swallows its own failures and never throws. None of them sends anything:
// the caller sends the buffered events with FlushEvents. User-interface
// thread only.

#include <cstdint>
#include <vector>

#include "board/common/Geometry.h"
#include "log/RefCounted.h"

class IDrawElem;
class IDrawPen;
class ElementCollection;
class BackgroundPicture;
struct HandwriteStroke;

// Whether a page reset describes a page of the board or the window page; the
// event stores the value as its board flag.
enum class ResetPageKind : uint8_t { Window = 0, Board = 1 };

// Whether a page reset first sends the remembered view as a key sample of
// its own.
enum class ViewResend { Skip = 1, First = 2 };

// Whether the pointer is on show.
enum class PointerVisibility { Hidden = 1, Shown = 2 };

class IBoardEventWriter {
public:
    virtual ~IBoardEventWriter() = default;

    // Board event 1: one segment of a stroke being drawn, with the pen that
    // draws it (or none) and the area it dirtied.
    virtual void WriteStrokeSegment(const HandwriteStroke& segment, RefPtr<IDrawPen> pen,
                                    const RECT* dirty) = 0;
    // Board event 2: an element became visible.
    virtual void WriteElementAdded(const RefPtr<IDrawElem>& element) = 0;
    // Board event 3: the elements with these ids disappeared (possibly none).
    virtual void WriteElementsRemoved(const std::vector<uint32_t>& ids) = 0;
    // Board event 32: the view scrolled or zoomed.
    virtual void WriteViewChange(int32_t scrollX, int32_t scrollY, int32_t zoom) = 0;
    // Board event 33: the pointer moved, in page coordinates.
    virtual void WritePointer(int32_t x, int32_t y, PointerVisibility visibility) = 0;
    // Board event 64: a complete description of the page on show. `background`
    // and `picture` may be null.
    virtual void WritePageReset(const ElementCollection* elements, ResetPageKind kind, int32_t scrollX,
                                int32_t scrollY, int32_t zoom, const COLORREF* background,
                                const BackgroundPicture* picture, ViewResend resend) = 0;
    // Sends what the writers buffered as one board-event sample.
    virtual void FlushEvents() = 0;
    // Asks the recording for a key point in the screen stream.
    virtual void MakeKeyPoint() = 0;
};

// The current recorder, or a writer that does nothing when none is set.
// Never null, so no caller needs to test it.
IBoardEventWriter& CurrentRecorder();

// Makes `recorder` the current one (null clears it). The recording
// controller sets itself when it is created and clears itself when it goes;
// the caller keeps the object alive while it is current.
void SetCurrentRecorder(IBoardEventWriter* recorder);

// Whether a recorder is set.
bool HasCurrentRecorder();
