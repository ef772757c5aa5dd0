/*
 * Hands out one shared painter, created on the first call.
 */
#include "board/tools/NullToolPainter.h"

IToolPainter& DefaultToolPainter()
{
    static NullToolPainter painter;
    return painter;
}
