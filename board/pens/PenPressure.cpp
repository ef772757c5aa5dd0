/*
 * Keeps one process-wide function pointer and asks it afresh on every call, caching no value.
 */
#include "board/pens/PenPressure.h"

namespace {

FullPenPressureSource g_source = nullptr;

}  // namespace

void SetFullPenPressureSource(FullPenPressureSource source)
{
    g_source = source;
}

int32_t FullPenPressure()
{
    return g_source != nullptr ? g_source() : kDefaultFullPenPressure;
}
