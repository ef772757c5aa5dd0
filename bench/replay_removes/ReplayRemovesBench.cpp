// replay_removes_bench [ROUNDS] [ELEMENTS]: what a recording of removes on a
// full page costs the replay. Both recordings hold ELEMENTS adds (the page's
// limit by default) and as many removes, one id per event, in samples as
// the recorder writes them:
//   - lesson: each line is erased sixteen lines after it was drawn, so the
//     page never holds more than a few;
//   - forged: the page is filled to the limit first, then emptied from the
//     bottom, one line per event.
// The forged recording's replay time is printed beside the lesson's,
// measured the same way in the same run (median of ROUNDS after a warm-up).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/common/BenchTiming.h"
#include "board/elements/LineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "recorder/events/CBoardEventStream.h"
#include "replay/player/CBoardEventPlayer.h"

namespace {

using morvu::CBoardEventPlayer;
using Bytes = std::vector<std::uint8_t>;

class Collector final : public morvu::IDataSampleTarget {
public:
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, morvu::DataSampleKey) override
    {
        samples.emplace_back(payload, payload + sizeBytes);
    }
    std::vector<Bytes> samples;
};

// Counts what it is asked to draw, as a surface with nothing to show.
class CountingSurface final : public morvu::IReplaySurface {
public:
    void DrawStrokeSegment(IDrawPen*, const HandwriteStroke&, const RECT&, bool) override {}
    void DrawAddedElement(const IDrawElem&, bool, bool) override { ++added; }
    void EndStroke() override {}
    void RepaintArea(const RECT&, const std::vector<RefPtr<IDrawElem>>& redrawn, bool) override
    {
        ++repaints;
        redrawnElements += redrawn.size();
    }
    void ApplyView(int, int, int) override {}
    void MovePointer(bool) override {}
    void ResetBoardPage(bool) override {}
    void ResetWindowPage() override {}

    std::size_t added = 0;
    std::size_t repaints = 0;
    std::size_t redrawnElements = 0;
};

// Short lines on a grid, apart from each other (a remove redraws none of
// the others), the same for both recordings. Each has an id of its own: ids
// are checksums of the shape, and a remove takes every line of its id.
std::vector<RefPtr<IDrawElem>> Lines(std::size_t count)
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen("pencil");
    pen->SetColor(0x0000FF);
    pen->SetWidth(2);
    std::vector<RefPtr<IDrawElem>> lines;
    std::unordered_set<std::uint32_t> ids;
    lines.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int x = static_cast<int>(i % 256) * 64;
        const int y = static_cast<int>(i / 256) * 64;
        for (int length = 5;; ++length) {
            RefPtr<LineElem> line(new LineElem);
            line->SetPen(pen.Get());
            line->Init({x, y, 0}, {x + length, y + 3, 0});
            if (ids.insert(line->GetId()).second) {
                lines.push_back(line);
                break;
            }
        }
    }
    return lines;
}

template <typename Write>
std::vector<Bytes> Record(Write&& write)
{
    Collector target;
    morvu::CBoardEventStream stream(target);
    stream.WritePageReset(morvu::PageResetRecord{}, {});
    write(stream);
    stream.FlushEvents();
    return std::move(target.samples);
}

CountingSurface Replay(const std::vector<Bytes>& samples)
{
    CountingSurface surface;
    CBoardEventPlayer player(surface);
    for (const Bytes& sample : samples) {
        if (player.PlaySample(sample.data(), sample.size(), false) != morvu::SampleEnd::Played)
            throw std::runtime_error("a sample did not play whole");
    }
    if (!player.Elements().empty())
        throw std::runtime_error("the page is not empty at the end");
    return surface;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
        const std::size_t elements =
            argc > 2 ? static_cast<std::size_t>(std::atol(argv[2])) : CBoardEventPlayer::kMaxElements;
        if (rounds < 1 || elements < 32 || elements > CBoardEventPlayer::kMaxElements) {
            std::fprintf(stderr, "usage: replay_removes_bench [ROUNDS>=1] [ELEMENTS 32..%zu]\n",
                         CBoardEventPlayer::kMaxElements);
            return 2;
        }
        const std::vector<RefPtr<IDrawElem>> lines = Lines(elements);
        constexpr std::size_t kErasedAfter = 16;
        const std::vector<Bytes> lesson = Record([&](morvu::CBoardEventStream& stream) {
            for (std::size_t i = 0; i < lines.size(); ++i) {
                stream.WriteElementAdded(*lines[i]);
                if (i >= kErasedAfter)
                    stream.WriteElementsRemoved({lines[i - kErasedAfter]->GetId()});
            }
            for (std::size_t i = lines.size() - kErasedAfter; i < lines.size(); ++i)
                stream.WriteElementsRemoved({lines[i]->GetId()});
        });
        const std::vector<Bytes> forged = Record([&](morvu::CBoardEventStream& stream) {
            for (const RefPtr<IDrawElem>& line : lines)
                stream.WriteElementAdded(*line);
            for (const RefPtr<IDrawElem>& line : lines)
                stream.WriteElementsRemoved({line->GetId()});
        });

        const CountingSurface lessonDrawn = Replay(lesson);
        const CountingSurface forgedDrawn = Replay(forged);
        std::printf(
            "%zu lines added and removed; lesson: %zu samples, %zu repaints, %zu lines redrawn; "
            "forged: %zu samples, %zu repaints, %zu lines redrawn\n",
            elements, lesson.size(), lessonDrawn.repaints, lessonDrawn.redrawnElements, forged.size(),
            forgedDrawn.repaints, forgedDrawn.redrawnElements);
        const auto [forgedTime, lessonTime] = bench::MedianOfAlternatingRuns(
            rounds, [&] { Replay(forged); }, [&] { Replay(lesson); });
        bench::PrintAgainst("forged removes on a full page", forgedTime, "lesson", lessonTime);
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "replay_removes_bench: %s\n", failure.what());
        return 1;
    }
}
