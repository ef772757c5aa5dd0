#pragma once
// Helpers of the board model tests: byte buffers through the tagged stream
// and a pen that records what it is asked to draw.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/pens/IDrawPen.h"
#include "board/stream/CApException.h"
#include "board/stream/TaggedStream.h"

inline void PrintTo(const BoardPoint& p, std::ostream* os)
{
    *os << "(" << p.x << ", " << p.y << ", " << p.pressure << ")";
}

inline void PrintTo(const HandwriteStroke& s, std::ostream* os)
{
    *os << "{kind " << s.kind << ", \"" << s.text.Get() << "\", ";
    PrintTo(s.from, os);
    *os << " -> ";
    PrintTo(s.to, os);
    *os << ", position " << s.position << "}";
}

namespace boardtest {

// The bytes that `write` puts on a writing stream.
inline std::string Bytes(const std::function<void(TaggedStream&)>& write)
{
    std::ostringstream out;
    TaggedStream stream = TaggedStream::Writer(out);
    write(stream);
    return out.str();
}

// Bytes given as a list of numbers, for byte-exact expectations.
inline std::string Hex(std::initializer_list<int> bytes)
{
    std::string result;
    for (int b : bytes)
        result.push_back(static_cast<char>(b));
    return result;
}

// Runs `read` on a reading stream over `bytes`.
template <class Fn>
auto ReadFrom(const std::string& bytes, Fn read)
{
    std::istringstream in(bytes);
    TaggedStream stream = TaggedStream::Reader(in);
    return read(stream);
}

// Runs `action` and returns the CApException it throws; fails the test when
// it throws nothing.
template <class Fn>
CApException CatchAp(Fn action)
{
    try {
        action();
    } catch (const CApException& e) {
        return e;
    }
    ADD_FAILURE() << "no CApException thrown";
    return CApException(0, "");
}

// What a RecordingPen and its clones were asked to do.
struct PenLog {
    std::vector<HandwriteStroke> segments;
    int beginCount = 0;
    int endCount = 0;
};

// A pen that paints nothing and records every call; its clones share the
// log, so an element's own clone reports into the test's log.
class RecordingPen : public IDrawPen {
public:
    RecordingPen(int32_t lineWidth, bool fixedSegments, std::shared_ptr<PenLog> log)
        : m_lineWidth(lineWidth), m_fixedSegments(fixedSegments), m_log(std::move(log))
    {}

    const char* GetName() const override { return "recordingpen"; }
    RefPtr<IDrawPen> Clone() const override
    {
        return MakeRef<RecordingPen>(m_lineWidth, m_fixedSegments, m_log);
    }
    bool Equals(const IDrawPen& other) const override { return other.GetLineWidth() == m_lineWidth; }
    bool IsInking() const override { return true; }
    COLORREF GetColor() const override { return 0; }
    void SetColor(COLORREF) override {}
    int32_t GetWidth() const override { return m_lineWidth / 2; }
    void SetWidth(int32_t) override {}
    int32_t GetLineWidth() const override { return m_lineWidth; }
    bool UsesFixedSegments() const override { return m_fixedSegments; }
    void BeginDraw() override { ++m_log->beginCount; }
    void EndDraw() override { ++m_log->endCount; }
    void DrawSegment(IDrawCanvas*, const HandwriteStroke& segment) override
    {
        m_log->segments.push_back(segment);
    }
    void Write(TaggedStream& stream) const override { WriteTaggedInt(stream, m_lineWidth); }
    void Read(TaggedStream&) override {}
    void ResetStroke() override {}

private:
    int32_t m_lineWidth;
    bool m_fixedSegments;
    std::shared_ptr<PenLog> m_log;
};

}  // namespace boardtest
