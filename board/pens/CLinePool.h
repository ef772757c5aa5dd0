#pragma once

#include <cstddef>

class CPenstroke;

// The program's line objects and the free list the line pens borrow them
// from. All of them exist from start-up to exit (the start-up unit builds
// them before WinMain); taking and giving back only moves a pointer, so
// drawing allocates nothing. User-interface thread only; not locked.
class CLinePool {
public:
    static constexpr size_t kLineObjectCount = 1000;

    // The line objects, built in index order on first use and destroyed in
    // reverse order at exit.
    static CPenstroke* LineObjects();

    // A free line object, or null when all are lent out (the pool never grows).
    static CPenstroke* Take();
    // Gives a line object back; the next Take returns it. Null, a pointer
    // that is not one of the line objects, and one that is not lent out are
    // ignored, so a line object is never lent twice.
    static void Give(CPenstroke* line);
};
