#pragma once

#include <cstdint>

// How many elements and stroke records one read of a board may create. The
// readers of those records take from it before each one takes room, so a
// file of many small records cannot cost far more memory than its bytes.
// Exhausting it throws CApException 26005.
class ReadBudget {
public:
    ReadBudget(uint64_t maxElements, uint64_t maxStrokes);

    void TakeElement()
    {
        if (m_elementsLeft == 0)
            ThrowElementsExhausted();
        --m_elementsLeft;
    }
    void TakeStroke()
    {
        if (m_strokesLeft == 0)
            ThrowStrokesExhausted();
        --m_strokesLeft;
    }

private:
    [[noreturn]] static void ThrowElementsExhausted();
    [[noreturn]] static void ThrowStrokesExhausted();

    uint64_t m_elementsLeft;
    uint64_t m_strokesLeft;
};
