#pragma once
// The benchmarks draw through the tests' stub canvas: straight into a device
// context the benchmark owns (a memory surface as the page sees it), with no
// window, no origin and no page.
#include <windows.h>

#include "tests/board/canvas/StubCanvas.h"

namespace tamo::bench {

using DcCanvas = boardtest::StubCanvas;

}  // namespace tamo::bench
