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
    void TakeStroke() { TakeStrokes(1); }
    // A count the file declares, taken before its records are read so that
    // their storage is sized once.
    void TakeStrokes(uint64_t count)
    {
        if (count > m_strokesLeft)
            ThrowStrokesExhausted();
        m_strokesLeft -= count;
    }

private:
    [[noreturn]] static void ThrowElementsExhausted();
    [[noreturn]] static void ThrowStrokesExhausted();

    uint64_t m_elementsLeft;
    uint64_t m_strokesLeft;
};
