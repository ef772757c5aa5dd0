// Input: a run of samples, each a u16 little-endian length (cut to what is
// left) followed by that many payload bytes; bit 15 of the length marks a
// preroll sample. One player takes them all, so state carries from sample
// to sample as in a replay.
//
// Checks: no exception or crash escapes a sample, the player's holdings stay
// within their limits, and the surface is only handed what the player holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "board/pens/IDrawPen.h"
#include "replay/player/CBoardEventPlayer.h"

namespace {

using morvu::CBoardEventPlayer;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class StubSurface final : public morvu::IReplaySurface {
public:
    const CBoardEventPlayer* player = nullptr;

    void DrawStrokeSegment(IDrawPen* pen, const HandwriteStroke&, const RECT&, bool preroll) override
    {
        Require(pen == player->CurrentPen());
        Require(preroll == player->Preroll());
        Require(!player->PendingSegments().empty());
    }
    void DrawAddedElement(const IDrawElem& element, bool, bool) override
    {
        RECT bounds;
        element.GetBounds(&bounds);
        Require(player->Elements().back().Get() == &element);
    }
    void EndStroke() override {}
    void RepaintArea(const RECT&, const std::vector<RefPtr<IDrawElem>>& redrawn, bool) override
    {
        Require(redrawn.size() <= player->Elements().size());
    }
    void ApplyView(int, int, int) override { Require(!player->Preroll()); }
    void MovePointer(bool show) override { Require(!show || !player->Preroll()); }
    void ResetBoardPage(bool) override { Require(player->Elements().empty()); }
    void ResetWindowPage() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StubSurface surface;
    CBoardEventPlayer player(surface);
    surface.player = &player;
    while (size >= 2) {
        const unsigned header = data[0] | unsigned{data[1]} << 8;
        data += 2;
        size -= 2;
        const std::size_t length = std::min<std::size_t>(header & 0x7FFF, size);
        player.PlaySample(data, length, (header & 0x8000) != 0);
        Require(player.Elements().size() <= CBoardEventPlayer::kMaxElements);
        Require(player.PendingSegments().size() <= CBoardEventPlayer::kMaxPendingSegments);
        data += length;
        size -= length;
    }
    return 0;
}
