// Input: one control byte (bit 0 set: a pen record follows, else a stored
// element), then the bytes the reader sees; the last 16 bytes also make a
// hit region.
//
// Checks: nothing but CApException escapes a read; whatever was read writes
// back to bytes that read and write again identically and compare Equal;
// bounds, hit tests and outlines run without overflow, and every outline is
// one run of first, middle and last records.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "board/elements/ElementFactory.h"
#include "board/elements/HandwriteElem.h"
#include "board/elements/ShapeElem.h"
#include "board/pens/DrawPenRegistry.h"
#include "board/stream/CApException.h"

namespace {

constexpr uint8_t kControlPen = 0x01;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Whether a pen checks the records themselves or only the bracketing: a
// handwriting element replays whatever strokes it holds.
enum class RunCheck { Outline, BracketsOnly };

// Checks that every Draw is bracketed and, for outlines, one well-formed run.
class CheckingPen : public IDrawPen {
public:
    CheckingPen(int32_t lineWidth, bool fixedSegments, RunCheck check)
        : m_lineWidth(lineWidth), m_fixedSegments(fixedSegments), m_check(check)
    {}

    const char* GetName() const override { return "checkingpen"; }
    RefPtr<IDrawPen> Clone() const override
    {
        return MakeRef<CheckingPen>(m_lineWidth, m_fixedSegments, m_check);
    }
    bool Equals(const IDrawPen& other) const override { return other.GetLineWidth() == m_lineWidth; }
    bool IsInking() const override { return true; }
    COLORREF GetColor() const override { return 0; }
    void SetColor(COLORREF) override {}
    int32_t GetWidth() const override { return m_lineWidth; }
    void SetWidth(int32_t) override {}
    int32_t GetLineWidth() const override { return m_lineWidth; }
    bool UsesFixedSegments() const override { return m_fixedSegments; }
    void BeginDraw() override
    {
        Require(!m_drawing);
        m_drawing = true;
        m_last = -1;
    }
    void EndDraw() override
    {
        Require(m_drawing);
        m_drawing = false;
    }
    void DrawSegment(IDrawCanvas*, const HandwriteStroke& s) override
    {
        Require(m_drawing);
        if (m_check == RunCheck::BracketsOnly)
            return;
        Require(s.kind == kStrokeKindSegment && s.text.IsEmpty());
        if (s.position == kStrokeFirst) {
            Require(m_last == -1 || m_last == kStrokeLast);
            Require(s.from == s.to);
        } else if (s.position == kStrokeMiddle) {
            Require(m_last == kStrokeFirst || m_last == kStrokeMiddle);
        } else {
            Require(s.position == kStrokeLast && m_last != -1 && m_last != kStrokeLast && s.from == s.to);
        }
        m_last = s.position;
    }
    void Write(TaggedStream& stream) const override { WriteTaggedInt(stream, m_lineWidth); }
    void Read(TaggedStream&) override {}
    void ResetStroke() override {}

private:
    int32_t m_lineWidth;
    bool m_fixedSegments;
    RunCheck m_check;
    bool m_drawing = false;
    int32_t m_last = -1;
};

template <class Write>
std::string Bytes(Write write)
{
    std::ostringstream out;
    TaggedStream stream = TaggedStream::Writer(out);
    write(stream);
    return out.str();
}

template <class Read>
auto ReadBack(const std::string& bytes, Read read)
{
    std::istringstream in(bytes);
    TaggedStream stream = TaggedStream::Reader(in);
    return read(stream);
}

RefPtr<IDrawElem> ReadElement(TaggedStream& stream)
{
    return ElementFactory::Instance().ReadElement(stream);
}

HitRegion RegionFrom(const uint8_t* data, size_t size)
{
    HitRegion region;
    if (size >= sizeof(int32_t) * 4)
        std::memcpy(&region, data + size - sizeof(int32_t) * 4, sizeof(int32_t) * 4);
    return region;
}

void CheckElement(const IDrawElem& element, const HitRegion& region)
{
    const std::string bytes = Bytes([&](TaggedStream& s) { WriteStoredElement(s, element); });
    RefPtr<IDrawElem> again = ReadBack(bytes, ReadElement);
    Require(again->Equals(element) && element.Equals(*again));
    Require(Bytes([&](TaggedStream& s) { WriteStoredElement(s, *again); }) == bytes);

    RECT bounds;
    element.GetBounds(&bounds);
    element.HitTest(&region);

    // Draw the copy through a pen that checks the run, with the reach and
    // segment rule of the element's own pen.
    const IDrawPen* ownPen = nullptr;
    if (auto* shape = dynamic_cast<ShapeElem*>(again.Get()))
        ownPen = shape->GetPen().Get();
    if (auto* handwrite = dynamic_cast<HandwriteElem*>(again.Get()))
        ownPen = handwrite->GetPen().Get();
    if (ownPen == nullptr)
        return;
    if (auto* shape = dynamic_cast<ShapeElem*>(again.Get())) {
        CheckingPen checking(ownPen->GetLineWidth(), ownPen->UsesFixedSegments(), RunCheck::Outline);
        shape->SetPen(&checking);
    }
    if (auto* handwrite = dynamic_cast<HandwriteElem*>(again.Get())) {
        CheckingPen checking(ownPen->GetLineWidth(), ownPen->UsesFixedSegments(), RunCheck::BracketsOnly);
        handwrite->SetPen(&checking);
    }
    again->Draw(nullptr);
}

void CheckPen(const IDrawPen& pen)
{
    const std::string bytes = Bytes([&](TaggedStream& s) { WriteDrawPen(s, pen); });
    RefPtr<IDrawPen> again = ReadBack(bytes, ReadDrawPen);
    Require(again->Equals(pen) && pen.Equals(*again));
    Require(Bytes([&](TaggedStream& s) { WriteDrawPen(s, *again); }) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    RefPtr<IDrawPen> pen;
    RefPtr<IDrawElem> element;
    try {
        if (data[0] & kControlPen) {
            pen = ReadBack(input, ReadDrawPen);
        } else {
            element = ReadBack(input, ReadElement);
        }
    } catch (const CApException&) {
        return 0;  // refused input: the expected outcome for most bytes
    }
    // What was read must write and read back without any error.
    try {
        if (pen)
            CheckPen(*pen);
        if (element)
            CheckElement(*element, RegionFrom(data, size));
    } catch (const CApException&) {
        std::abort();
    }
    return 0;
}
