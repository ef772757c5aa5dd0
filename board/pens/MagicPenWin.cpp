// The magic pen's drawing: stamps alpha-blended along the segment.
#include "board/canvas/IDrawCanvas.h"
#include "board/pens/MagicPen.h"
#include "board/pens/MagicStamp.h"
#include "board/pens/StampCache.h"

void MagicPen::DrawSegment(IDrawCanvas* canvas, const HandwriteStroke& s)
{
    if (canvas == nullptr)
        return;
    POINT origin{0, 0};
    canvas->GetOrigin(origin);
    // Taken off both ends alike, so the walk yields stamp corners, not pen points: at width 3 and
    // origin (0, 0), a point at (100, 50) has its corner at (92, 42).
    const int h = StampOffset();
    StampCache& cache = StampCache::Instance();
    StampEntry* stamp = cache.Acquire(GetColor(), GetWidth());
    if (stamp == nullptr)
        return;
    const HDC target = canvas->GetDrawDC();
    // An entry can come without a bitmap: nothing is blended then, but it is still released below.
    if (stamp->bitmap != nullptr) {
        magic_stamp::WalkStamps(s.from.x + origin.x - h, s.from.y + origin.y - h, s.to.x + origin.x - h,
                                s.to.y + origin.y - h, [&](int x, int y) {
                                    AlphaBlend(target, x, y, stamp->width, stamp->height, stamp->dc, 0, 0,
                                               stamp->width, stamp->height, stamp->blend);
                                });
    }
    // Released only after the walk, since every blend reads from the entry's dc.
    cache.Release(stamp);
}
