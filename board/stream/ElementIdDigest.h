#pragma once

#include <cstdint>
#include <functional>

#include "board/stream/TaggedStream.h"

// The identity digest of a drawing element: Adler-32 started from 0 (not
// zlib's usual 1) over tag 151 and the element body that `writeBody` writes,
// continued over the 4 little-endian bytes of `tickCountMs`. The element
// classes pass the tick count they took first (GetTickCount on Windows), so
// equal bodies made at different milliseconds get different ids.
uint32_t ComputeElementId(const std::function<void(TaggedStream&)>& writeBody, uint32_t tickCountMs);
