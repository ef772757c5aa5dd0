#pragma once
// Board events as the recorder writes them: a CBoardEventStream whose
// samples are kept, and the board objects the tests put into them.
#include <cstdint>
#include <vector>

#include "board/elements/LineElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "recorder/events/CBoardEventStream.h"

namespace morvu::replaytest {

using Bytes = std::vector<std::uint8_t>;

class SampleCollector final : public IDataSampleTarget {
public:
    void WriteDataSample(const std::uint8_t* payload, std::size_t sizeBytes, DataSampleKey) override
    {
        samples.emplace_back(payload, payload + sizeBytes);
    }
    std::vector<Bytes> samples;
};

// Writes events and hands back each flushed sample's payload.
class EventWriter {
public:
    CBoardEventStream& operator->() { return stream; }
    // The events written since the last call, as one payload.
    Bytes Flush()
    {
        target.samples.clear();
        stream.FlushEvents();
        return target.samples.empty() ? Bytes{} : target.samples.back();
    }

    SampleCollector target;
    CBoardEventStream stream{target};
};

inline RefPtr<IDrawPen> Pen(const char* kind, COLORREF colour, int width)
{
    RefPtr<IDrawPen> pen = DrawPenRegistry::Instance().CreatePen(kind);
    pen->SetColor(colour);
    pen->SetWidth(width);
    return pen;
}

inline RefPtr<IDrawElem> Line(int x0, int y0, int x1, int y1, const IDrawPen& pen)
{
    RefPtr<LineElem> line(new LineElem);
    line->SetPen(&pen);
    line->Init({x0, y0, 0}, {x1, y1, 0});
    return line;
}

}  // namespace morvu::replaytest
