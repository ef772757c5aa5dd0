/*
 * Reads a clock that ignores wall-time changes.
 */
#include "board/common/TickCount.h"

#ifdef _WIN32
#include <windows.h>

uint32_t BoardTickCountMs()
{
    return GetTickCount();
}

#else
#include <chrono>

uint32_t BoardTickCountMs()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, wrapping after about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

#endif
