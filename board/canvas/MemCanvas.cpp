/*
 * Sets up an off-screen surface that belongs to no page.
 */
#include "board/canvas/MemCanvas.h"

#include "board/model/BoardPage.h"

MemCanvas::MemCanvas(HDC target, const RECT* rect) : m_offscreen(target, rect) {}

// Always empty, so callers must check before dereferencing.
RefPtr<BoardPage> MemCanvas::GetPage()
{
    return {};
}
