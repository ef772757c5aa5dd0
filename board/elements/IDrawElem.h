#pragma once

#include <cstdint>

#include "board/common/Geometry.h"
#include "log/RefCounted.h"
#include "board/stream/TaggedStream.h"

class IDrawCanvas;

// A closed box given by its centre and half sizes in page coordinates: from
// cx - halfWidth to cx + halfWidth and cy - halfHeight to cy + halfHeight.
// The eraser tests elements against it.
struct HitRegion {
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t halfWidth = 0;
    int32_t halfHeight = 0;
};

// Something drawn on a board page. Elements are counted and shared by the
// page's collection, its undo records and board events. A stored element is
// its kind name (tag 16), tag 151 and its body; ElementFactory reads one.
// User-interface thread only.
class IDrawElem : public RefCounted {
public:
    // The kind name: "line", "rect", "underline", "circle", "arc",
    // "handwrite" or "text".
    virtual const char* GetName() const = 0;

    // The identity digest (ComputeElementId) made when the element was made or
    // changed, or the one read with it. Board events name elements by it.
    virtual uint32_t GetId() const = 0;

    // Same kind, equal pens and equal shape values, pressures included; the
    // id takes no part (the text element compares ids instead).
    virtual bool Equals(const IDrawElem& other) const = 0;

    // A new element of the same kind; each kind says what it copies.
    virtual RefPtr<IDrawElem> Clone() const = 0;

    virtual void Draw(IDrawCanvas* canvas) const = 0;

    // Normalised bounding rectangle in page coordinates, with the pen's reach.
    virtual void GetBounds(RECT* out) const = 0;

    // Whether the region touches the element.
    virtual bool HitTest(const HitRegion* region) const = 0;

    // The body, without kind name and tag.
    virtual void Write(TaggedStream& stream) const = 0;
    // Reads a body, replacing everything the element held.
    virtual void Read(TaggedStream& stream) = 0;
};

// The id of `element`: Adler-32 from 0 over tag 151 and its body, continued
// over the tick count. The element's own id must be 0 while this runs.
uint32_t ComputeElementId(const IDrawElem& element);
uint32_t ComputeElementId(const IDrawElem& element, uint32_t tickCountMs);
