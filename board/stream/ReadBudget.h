#pragma once

#include <cstdint>

// How many elements and stroke records one read of a board may create. The
// readers of those records take from it before each one takes room, so a
// file of many small records cannot cost far more memory than its bytes.
// Exhausting it throws CApException 26005.
class ReadBudget {
public:
    ReadBudget(uint64_t maxElements, uint64_t maxStrokes);

    void TakeElement();
    void TakeStroke();

private:
    uint64_t m_elementsLeft;
    uint64_t m_strokesLeft;
};
