#pragma once
// Helpers of the tool tests: a pen, a canvas, a band painter and a recorder
// that record what the tools ask of them, and short names for events.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/canvas/IDrawCanvas.h"
#include "board/model/BoardEventWriter.h"
#include "board/model/BoardPage.h"
#include "board/pens/IDrawPen.h"
#include "board/tools/IDrawTool.h"
#include "board/tools/IToolPainter.h"
#include "tests/board/BoardTestSupport.h"
#include "tests/board/canvas/StubCanvas.h"

inline void PrintTo(const RECT& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// Found by argument lookup, so RECT is a global-namespace operand.
inline bool operator==(const RECT& a, const RECT& b)
{
    return board::SameRect(a, b);
}

namespace tooltest {

// What a FakePen and its clones were asked to do.
struct PenCalls {
    std::vector<HandwriteStroke> segments;
    int beginCount = 0;
    int endCount = 0;
    int resetStrokeCount = 0;
};

enum class Ink { Leaves, None };
enum class Segments { Fixed, ByWidth };

// A pen that paints nothing and records every call; its clones share the
// record. Ink::None behaves as the pointer pen.
class FakePen : public IDrawPen {
public:
    FakePen(int32_t lineWidth, Ink ink = Ink::Leaves, Segments segments = Segments::Fixed,
            std::shared_ptr<PenCalls> calls = std::make_shared<PenCalls>())
        : m_lineWidth(lineWidth), m_ink(ink), m_segments(segments), m_calls(std::move(calls))
    {}

    PenCalls& Calls() const { return *m_calls; }

    const char* GetName() const override { return m_ink == Ink::None ? "pointer" : "fakepen"; }
    RefPtr<IDrawPen> Clone() const override
    {
        return MakeRef<FakePen>(m_lineWidth, m_ink, m_segments, m_calls);
    }
    bool Equals(const IDrawPen& other) const override
    {
        return std::string(other.GetName()) == GetName() && other.GetLineWidth() == m_lineWidth;
    }
    bool IsInking() const override { return m_ink == Ink::Leaves; }
    COLORREF GetColor() const override { return 0x0000FF; }
    void SetColor(COLORREF) override {}
    int32_t GetWidth() const override { return m_lineWidth; }
    void SetWidth(int32_t) override {}
    int32_t GetLineWidth() const override { return m_lineWidth; }
    bool UsesFixedSegments() const override { return m_segments == Segments::Fixed; }
    void BeginDraw() override { ++m_calls->beginCount; }
    void EndDraw() override { ++m_calls->endCount; }
    void DrawSegment(IDrawCanvas*, const HandwriteStroke& segment) override
    {
        m_calls->segments.push_back(segment);
    }
    void Write(TaggedStream& stream) const override { WriteTaggedInt(stream, m_lineWidth); }
    void Read(TaggedStream&) override {}
    void ResetStroke() override { ++m_calls->resetStrokeCount; }

private:
    int32_t m_lineWidth;
    Ink m_ink;
    Segments m_segments;
    std::shared_ptr<PenCalls> m_calls;
};

// Records each band and redraw as a line of text, e.g. "line 1,2 3,4",
// "rect 1 2 3 4", "circle 5 6 r7", "arc 5 6 r7 90..180", "redraw 0 0 9 9".
class SpyPainter : public IToolPainter {
public:
    void XorLine(HDC, const POINT& from, const POINT& to) override { Add("line " + Xy(from) + " " + Xy(to)); }
    void XorRect(HDC, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override
    {
        Add("rect " + Ints({x1, y1, x2, y2}));
    }
    void XorCircle(HDC, int32_t x, int32_t y, int32_t radius) override
    {
        Add("circle " + Ints({x, y}) + " r" + std::to_string(radius));
    }
    void XorArc(HDC, int32_t x, int32_t y, int32_t radius, float start, float end) override
    {
        Add("arc " + Ints({x, y}) + " r" + std::to_string(radius) + " " + Degrees(start) + ".." +
            Degrees(end));
    }
    void RedrawArea(IDrawCanvas*, BoardPage&, const RECT& area) override
    {
        Add("redraw " + Ints({area.left, area.top, area.right, area.bottom}));
    }

    // What was drawn since the last call.
    std::vector<std::string> Take() { return std::exchange(m_calls, {}); }

private:
    void Add(std::string call) { m_calls.push_back(std::move(call)); }
    static std::string Xy(const POINT& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }
    static std::string Ints(std::initializer_list<int32_t> values)
    {
        std::string text;
        for (int32_t v : values)
            text += (text.empty() ? "" : " ") + std::to_string(v);
        return text;
    }
    static std::string Degrees(float degrees) { return std::to_string(static_cast<int>(degrees + 0.5f)); }

    std::vector<std::string> m_calls;
};

// A canvas without a window system: no device contexts, an origin the test
// chooses, and optionally a page.
class FakeCanvas : public boardtest::StubCanvas {
public:
    explicit FakeCanvas(RefPtr<BoardPage> page = nullptr, POINT origin = POINT{0, 0})
        : StubCanvas(nullptr, origin, "fakecanvas"), m_page(std::move(page))
    {}

    RefPtr<BoardPage> GetPage() override { return m_page; }

private:
    RefPtr<BoardPage> m_page;
};

// One stroke board event as the recorder received it.
struct StrokeEvent {
    HandwriteStroke segment;
    bool withPen = false;
    RECT dirty{};
};

// Records the board events the tools send and is the current recorder while
// it lives.
class RecorderSpy : public IBoardEventWriter {
public:
    RecorderSpy() { SetCurrentRecorder(this); }
    ~RecorderSpy() override { SetCurrentRecorder(nullptr); }

    void WriteStrokeSegment(const HandwriteStroke& segment, RefPtr<IDrawPen> pen, const RECT* dirty) override
    {
        strokes.push_back({segment, pen != nullptr, dirty ? *dirty : RECT{}});
    }
    void WriteElementAdded(const RefPtr<IDrawElem>&) override { ++otherEvents; }
    void WriteElementsRemoved(const std::vector<uint32_t>& ids) override { removed.push_back(ids); }
    void WriteViewChange(int32_t, int32_t, int32_t) override { ++otherEvents; }
    void WritePointer(int32_t, int32_t, PointerVisibility) override { ++otherEvents; }
    void WritePageReset(const ElementCollection*, ResetPageKind, int32_t, int32_t, int32_t, const COLORREF*,
                        const BackgroundPicture*, ViewResend) override
    {
        ++otherEvents;
    }
    void FlushEvents() override {}
    void MakeKeyPoint() override {}

    std::vector<StrokeEvent> strokes;
    std::vector<std::vector<uint32_t>> removed;
    int otherEvents = 0;
};

inline ToolEvent Down(int32_t x, int32_t y, int32_t pressure = 0)
{
    return ToolEvent{ToolEventKind::ButtonDown, {x, y, pressure}, kToolKeyLeftButton};
}
// A move with the left button held.
inline ToolEvent Drag(int32_t x, int32_t y, int32_t pressure = 0)
{
    return ToolEvent{ToolEventKind::Move, {x, y, pressure}, kToolKeyLeftButton};
}
// A move with no button held.
inline ToolEvent Hover(int32_t x, int32_t y, int32_t pressure = 0)
{
    return ToolEvent{ToolEventKind::Move, {x, y, pressure}, 0};
}
inline ToolEvent Up(int32_t x, int32_t y, int32_t pressure = 0)
{
    return ToolEvent{ToolEventKind::ButtonUp, {x, y, pressure}, 0};
}
inline ToolEvent Cancel(int32_t x, int32_t y)
{
    return ToolEvent{ToolEventKind::Cancel, {x, y, 0}, 0};
}

// Feeds one event the way a canvas does (the dirty area starting empty).
struct Outcome {
    RefPtr<IDrawElem> element;
    RECT dirty{};
};

inline Outcome Feed(IDrawTool& tool, IDrawCanvas& canvas, const ToolEvent& event)
{
    Outcome out;
    out.element = tool.OnMouse(&canvas, event, out.dirty);
    return out;
}

// Feeds every event and returns what the last one gave; earlier events must
// not hand out an element.
inline Outcome FeedAll(IDrawTool& tool, IDrawCanvas& canvas, std::initializer_list<ToolEvent> events)
{
    Outcome last;
    size_t index = 0;
    for (const ToolEvent& event : events) {
        last = Feed(tool, canvas, event);
        if (++index < events.size()) {
            EXPECT_FALSE(last.element) << "an element came back before the last event";
        }
    }
    return last;
}

}  // namespace tooltest
