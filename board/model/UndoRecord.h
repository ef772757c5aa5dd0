#pragma once

#include <cstdint>
#include <vector>

#include "board/elements/IDrawElem.h"

// One step of a page's undo history. Undo does the opposite of `action`.
enum class UndoAction : int32_t {
    Added = 0,    // the one element was added
    Removed = 1,  // the elements, in their former drawing order, were removed
};

struct UndoRecord {
    UndoAction action = UndoAction::Added;
    std::vector<RefPtr<IDrawElem>> elements;
};
