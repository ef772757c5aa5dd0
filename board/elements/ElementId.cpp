#include "board/common/TickCount.h"
#include "board/elements/IDrawElem.h"
#include "board/stream/ElementIdDigest.h"

uint32_t ComputeElementId(const IDrawElem& element)
{
    // The tick count is taken before the body is written.
    const uint32_t tickCountMs = BoardTickCountMs();
    return ComputeElementId(element, tickCountMs);
}

uint32_t ComputeElementId(const IDrawElem& element, uint32_t tickCountMs)
{
    return ComputeElementId([&element](TaggedStream& stream) { element.Write(stream); }, tickCountMs);
}
