#pragma once

#include <vector>

#include "board/pens/IDrawPen.h"

// Creates pens by kind name: "brushpen", "pencil", "pointer", "magicpen"
// and "speedpen", each a clone of a default prototype. One instance, built
// on first use and released at exit; user-interface thread only.
class DrawPenRegistry {
public:
    static DrawPenRegistry& Instance();

    // A clone of the prototype whose name equals `name` exactly (case-sensitive);
    // empty for a null name or a name no prototype has.
    RefPtr<IDrawPen> CreatePen(const char* name) const;

private:
    DrawPenRegistry();

    std::vector<RefPtr<IDrawPen>> m_prototypes;  // in registration order
};

// The pen record of files and events: kind name (tag 16), tag 42, pen body.
TaggedStream& WriteDrawPen(TaggedStream& stream, const IDrawPen& pen);

// Reads a pen record into a new pen. A kind name no prototype has throws
// 26005 "Failed to create drawing pen"; a tag other than 42 after it 26001.
RefPtr<IDrawPen> ReadDrawPen(TaggedStream& stream);
